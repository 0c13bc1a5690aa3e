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
int32_t StartTimeOfDay = 0;
uint16_t SpeedFigure = 0;

namespace {

// Beyond this many ticks of error in one second the correction stops
// growing.
constexpr int64_t kMaxTickError = 256;
// The divisor moves by 1/512 of itself per tick of error, or by less at
// the rates where that would correct more than half the error within the
// next second (above 256 Hz): at 1000 Hz 1/512 would correct nearly twice
// the error, so that it changed sign every second and died away by only
// 5 % a second, and any disturbance (a second seen late, a tick delivered
// late) kept the clock wandering for minutes.
constexpr int64_t kCorrectionDivisor = 512;

// a / b rounded to the nearest, halves away from zero (b > 0).
int64_t RoundDiv(int64_t a, int64_t b) { return (a >= 0 ? a + b / 2 : a - b / 2) / b; }

}  // namespace

uint16_t CorrectedDivisor(uint16_t divisor, int32_t milliTickError, uint16_t hz) {
  // The divisor is read as the unsigned count it is (divisors above 32767
  // belong to the slow rates), so the correction always moves the rate
  // against the error.
  const int64_t d = divisor;
  const int64_t error = std::clamp<int64_t>(milliTickError, -kMaxTickError * 1000, kMaxTickError * 1000);
  const int64_t perTick = std::max<int64_t>(kCorrectionDivisor, 2 * int64_t(hz));
  const int64_t corrected = d + RoundDiv(d * error, perTick * 1000);
  return uint16_t(std::clamp<int64_t>(corrected, 1, 0xFFFF));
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
  uint32_t microsecond = 0;
  const int64_t stamp = ReadClockStamp(now, microsecond);
  TInterruptsOff off;
  // Every second the clock moved on counts, not only one: the program may
  // have stood still (stopped, suspended, descheduled) across several. A
  // clock set back counts as one second.
  const int64_t seconds = std::max<int64_t>(stamp - LastClockStamp, 1);
  LastClockSecond = now.Second;
  LastClockStamp = stamp;
  SecondMs = WrappingSum(SecondMs, int32_t(uint32_t(uint64_t(seconds) * 1000u)));
  const int64_t ticks = int64_t(TicksThisSecond) - seconds * TimerHz;
  // The second is seen when the clock is next looked at, some way into it:
  // the ticks of that part are due already, and only what lies beyond or
  // short of them is the timer's error. In thousandths of a tick.
  const int64_t due = int64_t(microsecond) * TimerHz / 1000;
  const int64_t error = ticks * 1000 - due;
  // More than a second of ticks missing: they were lost while the program
  // did not run for longer than the tick counts its missed ticks for.
  // Making them up would be a storm of fast ticks for many seconds; the
  // clock takes the real-time clock's word instead, at the base rate.
  if (error < -int64_t(TimerHz) * 1000) {
    TicksThisSecond = int16_t(due / 1000);
    if (Machine().TimerDivisor() != TimerDivisor) Machine().SetTimerDivisor(TimerDivisor);
    return;
  }
  TicksThisSecond = int16_t(std::min<int64_t>(ticks, INT16_MAX));
  // Every second's correction starts again from the base divisor; a second
  // without error puts the base divisor back.
  const uint16_t divisor =
      CorrectedDivisor(TimerDivisor, int32_t(std::clamp<int64_t>(error, INT32_MIN, INT32_MAX)), TimerHz);
  if (divisor != Machine().TimerDivisor()) Machine().SetTimerDivisor(divisor);
}

uint16_t GetTimerHz() { return TimerHz; }

int16_t MsToTicks(int16_t ms) { return int16_t(int32_t(ms) * TimerHz / 1000); }

// The product is formed in 64 bits: in 32 it overflows beyond 2147483 ticks.
int32_t TicksToMs(int32_t ticks) { return TimerHz == 0 ? 0 : int32_t(int64_t(ticks) * 1000 / TimerHz); }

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
