#pragma once
// A busy wait measured against the processor time of the calling process.
#include <cstdint>

namespace quorin {

// Holds the processor, without ever yielding, until the calling flow has
// itself run for ms milliseconds of processor time by the machine's
// processor clock. The clock is the program's thread's; all processes run
// on that thread, so a gap between two consecutive readings longer than
// kForeignGapNs is taken for time in which the timer passed the processor
// to another process (or served a long interrupt) and is not counted. The
// wait therefore lasts its ms of the caller's own running time whether or
// not others run in between (in the Real and Force modes the timer may pass
// the processor to processes of higher priority), and a slow machine or a
// loaded host does not shorten it the way a calibrated loop count would.
void ProcessorDelay(int16_t ms);

// Readings closer than this are counted as the caller's own time. The loop
// reads the clock about every microsecond; a switch away and back costs
// far more than this, a tick that switches nothing somewhat less.
inline constexpr uint64_t kForeignGapNs = 50'000;

}  // namespace quorin
