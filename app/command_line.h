#pragma once
// The program's command line: the switching mode and the tick rate the
// kernel is started with, and the two informational options. Parsing is a
// pure function so that main can answer before the terminal is touched.
#include <cstdint>
#include <string>

#include "kernel/clock.h"
#include "kernel/dispatcher.h"

namespace quorin {

// What the kernel is started with; the defaults are the program's usual
// start (the Real mode at 100 Hz).
struct TKernelChoice {
  uint16_t Mode = smReal;
  uint16_t Hz = 100;
};

enum class TCommandAction : uint8_t { Run, Help, Version, Error };

struct TCommandLine {
  TCommandAction Action = TCommandAction::Run;
  TKernelChoice Kernel;
  // For Error: one line (no newline) naming what was wrong and what is
  // accepted.
  std::string Error;
  // --trace: the file the schedule's trace is written to at exit; empty:
  // no trace.
  std::string TracePath;
};

// Reads argv[1..argc-1]. Options: --mode real|pseudo|force, --hz N
// (the kernel's kMinTimerHz..kMaxTimerHz), --trace FILE, each also as
// --mode=VALUE; --help, --version. Read from left
// to right: a repeated option's last value counts, and the first --help,
// --version or fault ends the reading.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The text --help prints (several lines, ending in a newline).
std::string UsageText();

}  // namespace quorin
