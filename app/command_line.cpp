#include "app/command_line.h"

#include <cstring>
#include <string>

namespace quorin {

namespace {

constexpr char kModeValues[] = "real, pseudo or force";

// The tick rates accepted: the kernel's own limits.
std::string RateRange(const char* between) {
  return std::to_string(kMinTimerHz) + between + std::to_string(kMaxTimerHz);
}

struct TModeName {
  const char* Name;
  uint16_t Mode;
};
constexpr TModeName kModeNames[] = {{"real", smReal}, {"pseudo", smPseudo}, {"force", smForce}};

TCommandLine Fault(std::string text) {
  TCommandLine result;
  result.Action = TCommandAction::Error;
  result.Error = "quorin: " + std::move(text);
  return result;
}

// A whole decimal number in lowest..highest, without sign, blanks or a
// leading "+"; false otherwise (also for digits that would overflow).
bool ReadRate(const char* text, uint16_t& hz) {
  if (*text == '\0') return false;
  uint32_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + uint32_t(*c - '0');
    if (value > kMaxTimerHz) return false;
  }
  if (value < kMinTimerHz) return false;
  hz = uint16_t(value);
  return true;
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine result;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      result.Action = TCommandAction::Help;
      return result;
    }
    if (arg == "--version") {
      result.Action = TCommandAction::Version;
      return result;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (name != "--mode" && name != "--hz" && name != "--trace")
      return Fault("unknown argument \"" + arg + "\" (options: --mode real|pseudo|force, --hz " + RateRange("..") +
                   ", --trace FILE, --help, --version)");
    const char* value = nullptr;
    if (equals != std::string::npos) {
      value = argv[i] + equals + 1;
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    if (name == "--mode") {
      if (value == nullptr) return Fault(std::string("--mode needs a value: ") + kModeValues);
      bool known = false;
      for (const TModeName& m : kModeNames) {
        if (std::strcmp(value, m.Name) == 0) {
          result.Kernel.Mode = m.Mode;
          known = true;
        }
      }
      if (!known) return Fault(std::string("--mode takes ") + kModeValues + ", not \"" + value + "\"");
    } else if (name == "--trace") {
      if (value == nullptr || *value == '\0') return Fault("--trace needs a value: the file to write the trace to");
      result.TracePath = value;
    } else {
      if (value == nullptr) return Fault("--hz needs a value: a whole number from " + RateRange(" to "));
      if (!ReadRate(value, result.Kernel.Hz))
        return Fault("--hz takes a whole number from " + RateRange(" to ") + ", not \"" + std::string(value) + "\"");
    }
  }
  return result;
}

std::string UsageText() {
  const std::string head =
      "Usage: quorin [--mode real|pseudo|force] [--hz N] [--trace FILE]\n"
      "Runs the multitasking demonstration program in this terminal.\n"
      "\n"
      "  --mode MODE  how the kernel switches between processes:\n"
      "               real   pre-emptive on every tick; the idle desktop keeps the\n"
      "                      processor (the default)\n"
      "               pseudo only where a process gives up the processor; ticks\n"
      "                      are counted by polling\n"
      "               force  pre-emptive, and the idle desktop gives its turns away\n";
  return head + "  --hz N       the tick rate, " + RateRange(" to ") + " (default " +
         std::to_string(TKernelChoice().Hz) +
         ")\n"
         "  --trace FILE write a trace of every switch, tick and message to FILE at\n"
         "               exit (trace-event JSON, for the Perfetto UI or chrome://tracing)\n"
         "  --help       print this text and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "Alt-X quits. A bad option ends the program with status 2.\n";
}

}  // namespace quorin
