#pragma once
// Where the processor goes: every tick is charged to the flow it
// interrupted, a process or the UI context, whatever that flow was running
// at that moment (its own code or foreign code, its switch lock held or
// not). A process's count lives in its record, so it survives priority
// changes, punishment and restarts, and ends with the process. Counts are
// 64-bit: at 1000 Hz they would wrap after some 584 million years, so no
// reader ever sees one go backwards.
//
// A reader takes two snapshots some time apart; the differences of the
// counts are the ticks each flow got in between. Match processes by Id, not
// by name or place: a process built since has no earlier count, and a new
// process of an old name is another process.
#include <array>
#include <cstdint>

#include "kernel/process.h"
#include "kernel/system_table.h"

namespace quorin {

struct TProcessLoad {
  uint32_t Id = 0;        // the process's serial
  uint64_t Ticks = 0;     // ticks charged to it since it was built
  uint16_t Priority = 0;  // at the moment of the snapshot
  char Name[kMaxNameLength + 1] = {};
};

// Every count at one moment.
struct TLoadSnapshot {
  uint64_t TotalTicks = 0;  // every tick charged since KernelInit, to processes gone since too
  uint64_t MainTicks = 0;   // ticks charged to the UI context
  int16_t Count = 0;        // processes, in table order
  std::array<TProcessLoad, kSystemTableLimit> Processes{};
};

// Fills snapshot with every count at one moment: interrupts are off while
// it copies, so no tick falls between two counts. Allocates nothing (a
// snapshot is some 70 KB: keep it on the heap, not on a process's stack).
// Without a running kernel: all counts 0 and no process.
void TakeLoadSnapshot(TLoadSnapshot& snapshot);

}  // namespace quorin
