#include "kernel/machine/machine_sim.h"

namespace quorin {

void TSimMachine::SetClock(TClockTime t, uint16_t ms) { ClockMsOfDay = MsOfDay(t) + ms; }

void TSimMachine::SetDate(TClockDate d) { ClockDay = DaysFromCivil(d); }

TRtcTime TSimMachine::ReadRtcTime() {
  if (UpdateReadings > 0) {
    --UpdateReadings;
    return TRtcTime{TClockTime{}, true};
  }
  const TRtcTime r{TimeFromMs(ClockMsOfDay), false, uint32_t(ClockMsOfDay % 1000) * 1000u};
  ClockMsOfDay += StepMs;
  if (ClockMsOfDay >= kMsPerDay) {
    ClockMsOfDay -= kMsPerDay;
    ++ClockDay;
  }
  return r;
}

TRtcDate TSimMachine::ReadRtcDate() { return TRtcDate{CivilFromDays(ClockDay), false}; }

}  // namespace quorin
