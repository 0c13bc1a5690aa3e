#pragma once
// The inside of the clock: the state that keeps the kernel clock in step
// with the real-time clock, and the steps of the start.
#include <cstdint>

#include "kernel/calendar.h"
#include "kernel/clock.h"
#include "kernel/machine/machine.h"

namespace quorin {

// The rate and divisor used under Windows, and the longest scan ring.
constexpr uint16_t kWindowsTimerHz = 18;
constexpr uint16_t kWindowsDivisor = 0xFFFF;
constexpr int32_t kMaxScanTimesLen = 8000;

// The clock's state, set up by KernelInit; the tick and the poll change it
// with interrupts off.
extern uint16_t TimerHz;         // 0 before KernelInit
extern uint16_t TimerDivisor;    // base divisor for TimerHz; never corrected
extern int32_t SecondMs;         // kernel clock at the last clock-second boundary
extern int16_t TicksThisSecond;  // ticks since then, less TimerHz per boundary
extern uint8_t LastClockSecond;  // the real-time clock's second at that boundary
extern int64_t LastClockStamp;   // the real-time clock at the last boundary (ReadClockStamp)
extern int32_t StartTimeOfDay;   // ms since midnight at the start (NowMs 0)
// Loops of the machine's speed measure in one standard tick (CalibrateSpeed),
// the rate a KernelInit without one takes.
extern uint16_t SpeedFigure;
// The timer handler found at the start, which every tick calls first.
extern THandler SavedTimerHandler;

// The machine's speed figure: its tick loop's count, scaled to a rate.
uint16_t CalibrateSpeed();
// Takes the real-time clock's second as the kernel clock's, without waiting
// for the next one; KernelInit counts the part of the second already gone
// as the ticks it took, once the rate is known.
void SyncSecond();
// Re-bases the kernel clock at each second of the real-time clock and
// corrects the timer for the ticks counted too many or too few, against the
// ticks due at the moment the second is seen (its sub-second reading). More
// than a second of ticks lost while the program did not run is dropped, not
// made up: the clock then follows the real-time clock at once.
void TrackSecond();
// The divisor TrackSecond programs at hz for a tick error in thousandths of
// a tick (too many > 0).
uint16_t CorrectedDivisor(uint16_t divisor, int32_t milliTickError, uint16_t hz);


// The real-time clock's time of day with how far into the second it was
// read.
TClockTime ReadClockTime(uint32_t& microsecond);
// The real-time clock as seconds since the calendar's day 0 (local time),
// with the time of day it was read at in `time` (and how far into that
// second in `microsecond`).
int64_t ReadClockStamp(TClockTime& time);
int64_t ReadClockStamp(TClockTime& time, uint32_t& microsecond);
// Sets the DOS date and time from the real-time clock, to the hundredth.
void RestoreDosClock();

// NowMs for callers that have interrupts off already: the division made
// once per change of what it is computed from. Kept with the dispatcher
// (and NowMs with it), whose scan passes read it at every tick and Yield.
int32_t NowMsInterruptsOff();

}  // namespace quorin
