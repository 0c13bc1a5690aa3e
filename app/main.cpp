// The demonstration program: one TDemoApp on the terminal, run until the
// user quits. The command line is read before the terminal is touched, so
// a bad option leaves the terminal as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "kernel/machine/machine.h"
#include "kernel/trace.h"
#include "app/command_line.h"
#include "app/demo_app.h"
#include "tv/platform/input.h"
#include "tv/platform/terminal_driver.h"

namespace {

// The mouse reset asks the terminal.
bool TerminalHasMouse() {
  const tv::TScreenDriver* driver = tv::InstalledScreenDriver();
  return driver != nullptr && driver->MousePresent();
}

// The trace's ring: about a minute of the program at 1000 Hz (some 4000
// events a second), 8 MiB.
constexpr uint32_t kTraceEvents = uint32_t(1) << 18;

// Whether the trace file can be written, asked before the terminal is
// touched (the file is made if it is missing; the trace replaces it at exit).
bool TraceFileWritable(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const quorin::TCommandLine options = quorin::ParseCommandLine(argc, argv);
  switch (options.Action) {
    case quorin::TCommandAction::Help:
      std::fputs(quorin::UsageText().c_str(), stdout);
      return 0;
    case quorin::TCommandAction::Version:
      std::puts("quorin " QUORIN_VERSION);
      return 0;
    case quorin::TCommandAction::Error:
      std::fprintf(stderr, "%s\n", options.Error.c_str());
      return 2;
    case quorin::TCommandAction::Run:
      break;
  }
  const char* tracePath = options.TracePath.empty() ? nullptr : options.TracePath.c_str();
  if (tracePath != nullptr && !TraceFileWritable(tracePath)) {
    std::fprintf(stderr, "quorin: cannot write the trace to \"%s\": %s\n", tracePath, std::strerror(errno));
    return 2;
  }
  if (tracePath != nullptr && !quorin::KernelTraceStart(kTraceEvents)) {
    std::fputs("quorin: no memory for the trace\n", stderr);
    return 1;
  }
  std::srand(unsigned(std::time(nullptr)));
  std::string why;
  std::unique_ptr<tv::TScreenDriver> terminal = tv::OpenTerminal(&why);
  if (terminal == nullptr) {
    std::fprintf(stderr, "quorin: %s\n", why.c_str());
    return 1;
  }
  tv::SetScreenDriver(terminal.get());
  quorin::SetMouseProbe(&TerminalHasMouse);
  {
    std::unique_ptr<quorin::TDemoApp> app = quorin::NewApp<quorin::TDemoApp>(options.Kernel);
    if (app != nullptr) app->Run();
  }
  tv::SetScreenDriver(nullptr);
  terminal.reset();
  if (tracePath != nullptr && !quorin::KernelTraceWrite(tracePath)) {
    std::fprintf(stderr, "quorin: cannot write the trace to \"%s\": %s\n", tracePath, std::strerror(errno));
    return 1;
  }
  return 0;
}
