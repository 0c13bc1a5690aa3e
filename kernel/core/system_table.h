#pragma once
// The inside of the system table: the sleep clock the sleepers' wake-up
// counts refer to, and the set of choosable positions kept beside the
// entries.
#include <array>
#include <atomic>
#include <cstdint>

#include "kernel/system_table.h"

namespace quorin {

// Advanced by one wherever a tick counts the delays down (the tick in the
// pre-emptive modes, PollTick in the Pseudo mode); a sleeping process wakes
// when it reaches the count kept in its Delay.
extern volatile uint32_t DelayClock;
// True when some entry may have become choosable or stopped being so since
// the set was built.
extern volatile bool RunSetStale;

// Marks the set out of date (after the change of a run field or of the
// table).
inline void MarkRunSetStale() {
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the field first, then the mark
  RunSetStale = true;
}

// --- The choice's index over the table, kept by the dispatcher
// (kernel/core/dispatcher.cpp), which uses it at every tick and Yield. ---

// One tick counted against every sleep: advances DelayClock, and marks the
// choosable set out of date when the earliest wake-up it knows comes due.
// Interrupts off.
void CountDelayTick();

// The set of the table's choosable positions (active, unlocked and awake,
// or waiting to be started), one bit each: the first of them from a given
// index on is the scan's answer without visiting the others.
struct TChoosableSet {
  // Rebuilds the set from the entries and clears RunSetStale; learns the
  // earliest wake-up among the sleepers.
  static void Rebuild(TSystemTable& table);
  // The first choosable index from `from` on, for a caller that found the
  // set up to date itself; Count() when there is none.
  static int16_t FirstUpToDate(const TSystemTable& table, int16_t from);

  // The set's words, 64 positions each.
  static constexpr int kWords = TSystemTable::kWords;
  static std::array<uint64_t, kWords>& Bits(TSystemTable& table) { return table.Choosable_; }
  static const std::array<uint64_t, kWords>& Bits(const TSystemTable& table) { return table.Choosable_; }
};

// The first choosable index from `from` on (Count() when none), the set
// rebuilt first when it is out of date. Interrupts off.
int16_t FirstChoosable(TSystemTable& table, int16_t from);

}  // namespace quorin
