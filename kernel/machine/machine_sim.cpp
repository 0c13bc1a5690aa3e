/*
 * Keeps the simulated clock as a day number and milliseconds within it; time readings advance it,
 * date readings only convert.
 */
#include "kernel/machine/machine_sim.h"

namespace quorin {

void TSimMachine::SetClock(TClockTime t, uint16_t ms) { ClockMsOfDay_ = MsOfDay(t) + ms; }

void TSimMachine::SetDate(TClockDate d) { ClockDay_ = DaysFromCivil(d); }

TRtcTime TSimMachine::ReadRtcTime() {
  if (UpdateReadings_ > 0) {
    --UpdateReadings_;
    return TRtcTime{TClockTime{}, true};
  }
  const TRtcTime r{TimeFromMs(ClockMsOfDay_), false, uint32_t(ClockMsOfDay_ % 1000) * 1000u};
  ClockMsOfDay_ += StepMs_;
  // One subtraction is enough: a 16-bit step adds at most 65535 ms, far less than a day.
  if (ClockMsOfDay_ >= kMsPerDay) {
    ClockMsOfDay_ -= kMsPerDay;
    ++ClockDay_;
  }
  return r;
}

TRtcDate TSimMachine::ReadRtcDate() { return TRtcDate{CivilFromDays(ClockDay_), false}; }

}  // namespace quorin
