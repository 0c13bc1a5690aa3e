#pragma once
// The kernel's time base, start and stop: the tick rate, the millisecond
// clock kept in step with the real-time clock, conversions, waits, and the
// time of day.
#include <cstdint>

#include "kernel/calendar.h"
#include "kernel/machine/machine.h"

namespace quorin {

constexpr uint16_t kMinTimerHz = 20;
constexpr uint16_t kMaxTimerHz = 1000;
constexpr uint16_t kWindowsTimerHz = 18;
constexpr uint16_t kWindowsDivisor = 0xFFFF;
constexpr int32_t kMaxScanTimesLen = 8000;

extern uint16_t TimerHz;         // 0 before KernelInit
extern uint16_t TimerDivisor;    // base divisor for TimerHz; never corrected
extern int32_t SecondMs;         // kernel clock at the last clock-second boundary
extern int16_t TicksThisSecond;  // ticks since then, less TimerHz per boundary
extern uint8_t LastClockSecond;
extern int64_t LastClockStamp;   // the real-time clock at the last boundary (ReadClockStamp)
extern bool ClockResync;         // ticks were lost: the next boundary drops a shortfall too
extern int32_t StartTimeOfDay;   // ms since midnight at the start, whole seconds
extern uint16_t SpeedFigure;
// The timer handler found at the start, which every tick calls first.
extern THandler SavedTimerHandler;

// Starts the kernel in Mode (0 Pseudo, 1 Real, 2 Force, else Pseudo) at Hz
// (0: the speed figure; clamped to 20..1000; 18 under Windows).
void KernelInit(uint8_t mode, uint16_t hz);
// Sets the DOS clock from the real-time clock, restores the timer and the
// vectors and destroys every process. Call in the UI context.
void KernelDone();
bool KernelRunning();

uint16_t CalibrateSpeed();
void SyncSecond();
// Re-bases the kernel clock at each second of the real-time clock and
// corrects the timer for the ticks counted too many or too few. Ticks lost
// while the program did not run are dropped, not made up: the clock then
// follows the real-time clock at once.
void TrackSecond();
// The divisor TrackSecond programs for a tick error (ticks too many > 0).
uint16_t CorrectedDivisor(uint16_t divisor, int16_t tickError);

// 32-bit clock arithmetic that wraps instead of overflowing.
inline int32_t WrappingSum(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrappingDifference(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

uint16_t GetTimerHz();
int16_t MsToTicks(int16_t ms);
int32_t TicksToMs(int32_t ticks);
// Milliseconds since KernelInit. After about 24.8 days the clock passes
// the top of its 32-bit range and goes on from the bottom: compare stamps
// by their difference (WrappingDifference), never by their order.
int32_t NowMs();
// NowMs for callers that have interrupts off already (the dispatcher).
int32_t NowMsInterruptsOff();
int32_t GetStartTime();

// In a process: its Suspend(ms) (ms <= 0 sleeps until resumed). In the UI
// context: BusyDelay(ms).
void Sleep(int16_t ms);
// Waits about ms milliseconds while yielding (at least one yield; ms <= 0
// yields once).
void BusyDelay(int16_t ms);

TClockTime ReadClockTime();
TClockDate ReadClockDate();
// The real-time clock as seconds since the calendar's day 0 (local time),
// with the time of day it was read at in `time`.
int64_t ReadClockStamp(TClockTime& time);
void RestoreDosClock();

}  // namespace quorin
