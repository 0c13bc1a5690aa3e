#pragma once
// The kernel's time base, start and stop: the tick rate, the millisecond
// clock kept in step with the real-time clock, conversions, waits, and the
// time of day.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "kernel/calendar.h"

namespace quorin {

// The tick rates KernelInit accepts.
constexpr uint16_t kMinTimerHz = 20;
constexpr uint16_t kMaxTimerHz = 1000;

// Starts the kernel in Mode (0 Pseudo, 1 Real, 2 Force, else Pseudo) at Hz
// (0: the speed figure; clamped to 20..1000; 18 under Windows). Returns at
// once: NowMs reads 0, and the kernel clock passes its seconds with the
// real-time clock's.
void KernelInit(uint8_t mode, uint16_t hz);
// Restores the timer and the vectors, destroys every process and sets the
// DOS clock from the real-time clock. Call in the UI context. Returns at
// once; no process runs in it.
void KernelDone();
bool KernelRunning();

// 32-bit clock arithmetic that wraps instead of overflowing.
inline int32_t WrappingSum(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrappingDifference(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// The tick rate in force (0 before KernelInit), and conversions at it.
uint16_t GetTimerHz();
int16_t MsToTicks(int16_t ms);
int32_t TicksToMs(int32_t ticks);
// Milliseconds since KernelInit. After about 24.8 days the clock passes
// the top of its 32-bit range and goes on from the bottom: compare stamps
// by their difference (WrappingDifference), never by their order.
int32_t NowMs();
// The time of day at the start (NowMs 0), in milliseconds since midnight:
// GetStartTime() + NowMs() is the time of day, whose seconds change with
// the real-time clock's.
int32_t GetStartTime();

// --- Waits. Every wait, sleep and time-out takes 16-bit milliseconds, with
// the meaning each call gives to 0 and to negative values (sleeps: until
// resumed; time-outs: without limit). The same calls take any other integer
// type and std::chrono durations too:
//   - an integer beyond the 16-bit range is clamped, never wrapped: a
//     positive one to the longest finite wait, kMaxWaitMs (32.767 s), a
//     negative one to -32768, so Sleep(40000) sleeps 32.767 s, not for ever;
//   - a duration is rounded up to whole milliseconds (a wait never ends
//     early) and clamped to 0..kMaxWaitMs: a duration is a length of time,
//     so zero or a negative one waits as little as the call can (a sleep
//     for one tick, a time-out of one attempt), never for ever. ---

constexpr int16_t kMaxWaitMs = INT16_MAX;

// An integer wait as the 16-bit milliseconds the calls take.
template <std::integral T>
constexpr int16_t WaitMs(T ms) {
  if constexpr (std::is_signed_v<T>) {
    const intmax_t v = ms;
    return v < INT16_MIN ? int16_t(INT16_MIN) : v > kMaxWaitMs ? kMaxWaitMs : int16_t(v);
  } else {
    const uintmax_t v = ms;
    return v > uintmax_t(kMaxWaitMs) ? kMaxWaitMs : int16_t(v);
  }
}

// A duration as the 16-bit milliseconds the calls take: rounded up, 0 to
// kMaxWaitMs.
template <class Rep, class Period>
constexpr int16_t WaitMs(std::chrono::duration<Rep, Period> d) {
  // Compared as a floating-point count: no duration overflows it.
  const long double ms = std::chrono::duration<long double, std::milli>(d).count();
  if (!(ms > 0)) return 0;
  if (ms >= kMaxWaitMs) return kMaxWaitMs;
  const auto whole = int16_t(ms);
  return static_cast<long double>(whole) < ms ? int16_t(whole + 1) : whole;
}

// The wider forms of a call whose 16-bit form takes int16_t: any other
// integer type.
template <class T>
concept WideWaitMs = std::integral<T> && !std::same_as<T, int16_t> && !std::same_as<T, bool>;

// In a process: its Suspend(ms) (ms <= 0 sleeps until resumed). In the UI
// context: BusyDelay(ms).
void Sleep(int16_t ms);
template <WideWaitMs T>
void Sleep(T ms) {
  Sleep(WaitMs(ms));
}
// A duration of zero or less sleeps for one tick.
template <class Rep, class Period>
void Sleep(std::chrono::duration<Rep, Period> d) {
  const int16_t ms = WaitMs(d);
  Sleep(ms > 0 ? ms : int16_t(1));
}
// Waits about ms milliseconds while yielding (at least one yield; ms <= 0
// yields once).
void BusyDelay(int16_t ms);
template <WideWaitMs T>
void BusyDelay(T ms) {
  BusyDelay(WaitMs(ms));
}
template <class Rep, class Period>
void BusyDelay(std::chrono::duration<Rep, Period> d) {
  BusyDelay(WaitMs(d));
}

// The real-time clock's time of day and date.
TClockTime ReadClockTime();
TClockDate ReadClockDate();

}  // namespace quorin
