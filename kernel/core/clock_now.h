#pragma once
// The cache behind NowMsInterruptsOff, for the dispatcher's yield, which
// records a scan pass at every yield of the UI context and takes the
// cached reading inline when it is fresh. Internal to the kernel (not
// installed).
#include <cstdint>

#include "kernel/core/clock.h"

namespace quorin::clock_now {

// The last reading of NowMs and what it was computed from: every scheduler
// pass reads the clock, and between two ticks it reads the same value, so
// the division is made once per change.
struct TNowCache {
  int32_t Second = 0;
  int16_t Ticks = 0;
  uint16_t Hz = 0;
  int32_t Now = 0;
};
extern TNowCache NowCache;

// Whether NowCache.Now is what NowMsInterruptsOff answers now (the clock
// runs, and nothing it is computed from changed). Interrupts off.
inline bool Fresh() {
  const TNowCache& c = NowCache;
  return TimerHz != 0 && c.Ticks == TicksThisSecond && c.Second == SecondMs && c.Hz == TimerHz;
}

}  // namespace quorin::clock_now
