#include "kernel/core/clock.h"

#include <algorithm>

#include "kernel/core/dispatcher.h"
#include "kernel/machine/machine.h"

namespace quorin {

uint16_t TimerHz = 0;
uint16_t TimerDivisor = 0;
int32_t SecondMs = 0;
int16_t TicksThisSecond = 0;
uint8_t LastClockSecond = 0;
int64_t LastClockStamp = 0;
bool ClockResync = false;
int32_t StartTimeOfDay = 0;
uint16_t SpeedFigure = 0;

namespace {

// Beyond this many ticks of error in one second the correction stops
// growing: it moves the divisor by half of itself at most.
constexpr int32_t kMaxTickError = 256;
constexpr int32_t kCorrectionDivisor = 512;

int32_t FloorDiv(int32_t a, int32_t b) {
  int32_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

}  // namespace

uint16_t CorrectedDivisor(uint16_t divisor, int16_t tickError) {
  // The divisor is read as the unsigned count it is (divisors above 32767
  // belong to the slow rates), so the correction always moves the rate
  // against the error.
  const int32_t d = divisor;
  const int32_t error = std::clamp<int32_t>(tickError, -kMaxTickError, kMaxTickError);
  const int32_t corrected = d + FloorDiv(d * error, kCorrectionDivisor);
  return uint16_t(std::clamp<int32_t>(corrected, 1, 0xFFFF));
}

int64_t ReadClockStamp(TClockTime& time) {
  uint32_t microsecond = 0;
  return ReadClockStamp(time, microsecond);
}

int64_t ReadClockStamp(TClockTime& time, uint32_t& microsecond) {
  for (;;) {
    const TClockDate before = ReadClockDate();
    time = ReadClockTime(microsecond);
    const TClockDate after = ReadClockDate();
    if (DaysFromCivil(before) == DaysFromCivil(after))
      return int64_t(DaysFromCivil(after)) * 86400 + MsOfDay(time) / 1000;
  }
}

void TrackSecond() {
  TClockTime now = ReadClockTime();
  const int64_t lastSecondOfDay = (LastClockStamp % 86400 + 86400) % 86400;
  if (now.Second == LastClockSecond && MsOfDay(now) / 1000 == lastSecondOfDay) return;
  const int64_t stamp = ReadClockStamp(now);
  TInterruptsOff off;
  // Every second the clock moved on counts, not only one: the program may
  // have stood still (stopped, suspended, descheduled) across several. A
  // clock set back counts as one second.
  const int64_t seconds = std::max<int64_t>(stamp - LastClockStamp, 1);
  LastClockSecond = now.Second;
  LastClockStamp = stamp;
  SecondMs = WrappingSum(SecondMs, int32_t(uint32_t(uint64_t(seconds) * 1000u)));
  const int64_t ticks = int64_t(TicksThisSecond) - seconds * TimerHz;
  // More than a second of ticks missing: they were lost while the program
  // did not run (the interval timer does not deliver the ticks it could not
  // deliver then). Making them up would be a storm of fast ticks for many
  // seconds; the clock takes the real-time clock's word instead, at the
  // base rate. The boundary seen just now may itself have been seen late,
  // so the next one also drops what is missing then.
  if (ticks < -int64_t(TimerHz) || (ClockResync && ticks < 0)) {
    ClockResync = ticks < -int64_t(TimerHz);
    TicksThisSecond = 0;
    Machine().SetTimerDivisor(TimerDivisor);
    return;
  }
  ClockResync = false;
  TicksThisSecond = int16_t(std::min<int64_t>(ticks, INT16_MAX));
  if (TicksThisSecond != 0) Machine().SetTimerDivisor(CorrectedDivisor(TimerDivisor, TicksThisSecond));
}

uint16_t GetTimerHz() { return TimerHz; }

int16_t MsToTicks(int16_t ms) { return int16_t(int32_t(ms) * TimerHz / 1000); }

// The product is formed in 64 bits: in 32 it overflows beyond 2147483 ticks.
int32_t TicksToMs(int32_t ticks) { return TimerHz == 0 ? 0 : int32_t(int64_t(ticks) * 1000 / TimerHz); }

int32_t NowMs() {
  TInterruptsOff off;
  return NowMsInterruptsOff();
}

int32_t GetStartTime() { return StartTimeOfDay; }

void Sleep(int16_t ms) {
  if (CurrentProcess != nullptr)
    CurrentProcess->Suspend(ms);
  else
    BusyDelay(ms);
}

void BusyDelay(int16_t ms) {
  // A negative wait is none: taken as an unsigned count it would be a wait
  // of up to 65535 ticks.
  uint16_t n = ms > 0 ? uint16_t(int32_t(ms) * TimerHz / 1000) : uint16_t(0);
  uint8_t last = uint8_t(Machine().BiosTicks());
  do {
    Yield();
    const uint8_t now = uint8_t(Machine().BiosTicks());
    if (n != 0) {
      const uint16_t elapsed = now >= last ? uint16_t(now - last) : uint16_t(256 - (last - now));
      n = elapsed > n ? uint16_t(0) : uint16_t(n - elapsed);
      last = now;
    }
  } while (n != 0);
}

TClockTime ReadClockTime() {
  uint32_t microsecond = 0;
  return ReadClockTime(microsecond);
}

TClockTime ReadClockTime(uint32_t& microsecond) {
  TInterruptsOff off;
  TRtcTime r = Machine().ReadRtcTime();
  while (r.UpdateInProgress) r = Machine().ReadRtcTime();
  microsecond = r.Microsecond;
  return r.Time;
}

TClockDate ReadClockDate() {
  TInterruptsOff off;
  TRtcDate r = Machine().ReadRtcDate();
  while (r.UpdateInProgress) r = Machine().ReadRtcDate();
  return r.Date;
}

}  // namespace quorin
