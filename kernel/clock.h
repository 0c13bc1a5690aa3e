#pragma once
// The kernel's time base, start and stop: the tick rate, the millisecond
// clock kept in step with the real-time clock, conversions, waits, and the
// time of day.
#include <cstdint>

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

// In a process: its Suspend(ms) (ms <= 0 sleeps until resumed). In the UI
// context: BusyDelay(ms).
void Sleep(int16_t ms);
// Waits about ms milliseconds while yielding (at least one yield; ms <= 0
// yields once).
void BusyDelay(int16_t ms);

// The real-time clock's time of day and date.
TClockTime ReadClockTime();
TClockDate ReadClockDate();

}  // namespace quorin
