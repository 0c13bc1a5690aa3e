#pragma once
// The inside of the system table: the set of choosable positions kept
// beside its entries, and the sleep clock the sleepers' wake-up counts
// refer to.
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

// The earliest wake-up among the sleepers the last rebuild of the choosable
// set saw (none when WakeKnown is false).
extern bool WakeKnown;
extern uint32_t NextWake;

// One tick counted against every sleep: advances DelayClock, and marks the
// choosable set out of date when the earliest wake-up it knows comes due.
// Interrupts off.
inline void CountDelayTick() {
  const uint32_t now = DelayClock + 1;
  DelayClock = now;
  if (WakeKnown && int32_t(now - NextWake) >= 0) MarkRunSetStale();
}

// The set of the table's choosable positions (active, unlocked and awake,
// or waiting to be started), one bit each: the first of them from a given
// index on is the scan's answer without visiting the others.
struct TChoosableSet {
  // Rebuilds the set from the entries and clears RunSetStale.
  static void Rebuild(TSystemTable& table);

  // The first choosable index from `from` on, for a caller that found the
  // set up to date itself; Count() when there is none. No position at or
  // beyond Count() is ever in the set: the table's changes mark it out of
  // date, and a rebuild sets only entries.
  static int16_t FirstUpToDate(const TSystemTable& table, int16_t from) {
    const unsigned first = from < 0 ? 0u : unsigned(from);
    if (first >= unsigned(table.Count())) return table.Count();
    unsigned word = first >> 6;
    uint64_t bits = table.Choosable_[word] >> (first & 63);
    if (bits != 0) return int16_t(first + unsigned(__builtin_ctzll(bits)));
    while (++word < unsigned(TSystemTable::kWords))
      if (table.Choosable_[word] != 0) return int16_t(word * 64 + unsigned(__builtin_ctzll(table.Choosable_[word])));
    return table.Count();
  }
};

// The first choosable index from `from` on (Count() when none), the set
// rebuilt first when it is out of date. Interrupts off.
inline int16_t FirstChoosable(TSystemTable& table, int16_t from) {
  if (RunSetStale) TChoosableSet::Rebuild(table);
  return TChoosableSet::FirstUpToDate(table, from);
}

}  // namespace quorin
