// Timer programming, the kernel clock, waits and the stop, on the simulated
// machine.
#include "sim_fixture.h"
#include "kernel/core/dispatcher.h"
#include "kernel/core/clock.h"

namespace quorin::test {
namespace {

using Clock = SimKernel;

struct TInitCase {
  uint8_t Mode;
  uint16_t Hz;
  bool Windows;
  uint16_t WantHz;
  uint16_t WantDivisor;
  uint16_t WantProgrammed;  // divisor left in the interval timer
  uint16_t WantSliceTicks;
  int32_t WantScanTimesLen;
  uint16_t WantSwitchMode;
};

TEST_F(Clock, KernelInitFigures) {
  // Loop count 65536: speed figure 60.
  const TInitCase cases[] = {
      {1, 100, false, 100, 11932, 11932, 5, 100, smReal},
      {1, 1000, false, 1000, 1193, 1193, 5, 1000, smReal},
      {1, 20, false, 20, 59659, 59659, 5, 20, smReal},
      {1, 36, false, 36, 33144, 33144, 4, 36, smReal},
      {1, 5, false, 20, 59659, 59659, 5, 20, smReal},
      {1, 5000, false, 1000, 1193, 1193, 5, 1000, smReal},
      {1, 0, false, 60, 19886, 19886, 4, 60, smReal},
      {2, 100, false, 100, 11932, 11932, 5, 2400, smForce},
      {3, 100, false, 100, 11932, 11932, 5, 2400, smPseudo},
      {1, 100, true, 18, 0xFFFF, kStandardDivisor, 4, 18, smReal},
  };
  for (const TInitCase& c : cases) {
    Machine.SetWindows(c.Windows);
    KernelInit(c.Mode, c.Hz);
    EXPECT_EQ(SpeedFigure, 60);
    EXPECT_EQ(GetTimerHz(), c.WantHz) << c.Hz;
    EXPECT_EQ(TimerDivisor, c.WantDivisor) << c.Hz;
    EXPECT_EQ(Machine.TimerDivisor(), c.WantProgrammed) << c.Hz;
    EXPECT_EQ(SliceTicks, c.WantSliceTicks) << c.Hz;
    EXPECT_EQ(SliceCount, SliceTicks);
    EXPECT_EQ(ScanTimesLen, c.WantScanTimesLen) << c.Hz;
    EXPECT_EQ(GetSwitchMode(), c.WantSwitchMode);
    const bool timerTaken = Machine.GetVector(TVector::Timer) == &TimerTick;
    EXPECT_EQ(timerTaken, c.WantSwitchMode != smPseudo) << int(c.Mode);
    EXPECT_EQ(Machine.GetVector(TVector::Yield), &YieldEntry);
    EXPECT_EQ(NowMs(), 0);
    Stop();
    EXPECT_EQ(Machine.TimerDivisor(), kStandardDivisor);
    EXPECT_EQ(Machine.GetVector(TVector::Timer), &TMachine::BiosTimerHandler);
  }
}

TEST_F(Clock, SpeedFigureAndScanRing) {
  const struct {
    uint32_t Loops;
    uint16_t WantFigure;
    int32_t WantRing;  // Force mode
  } cases[] = {{65536, 60, 2400}, {18 * 16384, 200, 8000}, {162 * 16384, 1640, 8000}, {0, 20, 800}};
  for (const auto& c : cases) {
    Machine.SetTickLoopCount(c.Loops);
    KernelInit(smForce, 100);
    EXPECT_EQ(SpeedFigure, c.WantFigure);
    EXPECT_EQ(ScanTimesLen, c.WantRing);
    Stop();
  }
}

// The start takes the real-time clock's second as it finds it: the part
// already gone counts as the ticks it took, so the kernel clock reads 0 and
// its next second comes with the real-time clock's.
TEST_F(Clock, KernelInitTakesTheClockPhaseWithoutWaiting) {
  const struct {
    uint16_t Ms;  // into the second 8:30:15
    uint16_t Hz;
    bool Windows;
    int16_t WantTicks;
  } cases[] = {{0, 100, false, 0}, {400, 100, false, 40}, {999, 100, false, 99},
               {457, 1000, false, 457}, {500, 100, true, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Ms << " ms, " << c.Hz << " Hz");
    Machine.SetWindows(c.Windows);
    Machine.SetClock(TClockTime{8, 30, 15}, c.Ms);
    Machine.SetClockStep(0);  // a start that waited for the next second would never end
    Start(smReal, c.Hz);
    EXPECT_EQ(NowMs(), 0);
    EXPECT_EQ(LastClockSecond, 15);
    EXPECT_EQ(TicksThisSecond, c.WantTicks);
    EXPECT_EQ(GetStartTime() + SecondMs, MsOfDay(TClockTime{8, 30, 15}));
    // The real-time clock's next second is the kernel clock's.
    for (int i = c.WantTicks; i < GetTimerHz(); ++i) Sim->Tick();
    Machine.SetClock(TClockTime{8, 30, 16});
    TrackSecond();
    EXPECT_EQ(GetStartTime() + NowMs(), MsOfDay(TClockTime{8, 30, 16}));
    EXPECT_EQ(TicksThisSecond, 0);
    Stop();
    Machine.SetClockStep(1);
  }
}

TEST_F(Clock, Conversions) {
  Start(smReal, 100);
  EXPECT_EQ(MsToTicks(1000), 100);
  EXPECT_EQ(MsToTicks(5), 0);
  EXPECT_EQ(MsToTicks(-15), -1);  // truncation toward zero
  EXPECT_EQ(MsToTicks(32767), 3276);
  EXPECT_EQ(TicksToMs(5), 50);
  EXPECT_EQ(TicksToMs(3000000), 30000000);  // the product leaves 32 bits
  Stop();
  Machine.SetWindows(true);
  Start(smReal, 100);
  EXPECT_EQ(TicksToMs(5), 277);
  EXPECT_EQ(MsToTicks(277), 4);
}

TEST_F(Clock, CorrectionMovesTheRateAgainstTheError) {
  const struct {
    uint16_t Divisor;
    int16_t Error;
    uint16_t Want;
  } cases[] = {
      {11932, 3, 12001},  {11932, -3, 11862}, {11932, 0, 11932},
      {33144, 3, 33338},  {59659, -1, 59542},  // slow rates: the divisor is a count, not a sign
      {0xFFFF, 1, 0xFFFF}, {0xFFFF, -1, 65407},  // nothing is slower than the slowest
      {1193, -30000, 596}, {1193, 30000, 1789},  // a wild error moves it by half at most
  };
  for (const auto& c : cases) EXPECT_EQ(CorrectedDivisor(c.Divisor, c.Error), c.Want) << c.Divisor << " " << c.Error;
}

TEST_F(Clock, TrackSecondRebasesTheClockAndProgramsTheCorrection) {
  Machine.SetClock(TClockTime{10, 0, 1});
  Start(smReal, 100);  // boundary at 10:00:01
  Machine.SetClockStep(0);
  TicksThisSecond = 98;
  EXPECT_EQ(NowMs(), 980);
  TrackSecond();  // same second: nothing
  EXPECT_EQ(SecondMs, 0);
  Machine.SetClock(TClockTime{10, 0, 2});
  const uint32_t programs = Machine.ProgramCount();
  TrackSecond();
  EXPECT_EQ(SecondMs, 1000);
  EXPECT_EQ(TicksThisSecond, -2);
  EXPECT_EQ(NowMs(), 980);  // continuous across the boundary
  EXPECT_EQ(Machine.LastProgrammedDivisor(), CorrectedDivisor(11932, -2));
  EXPECT_EQ(Machine.ProgramCount(), programs + 1);
  // A second with exactly TimerHz ticks programs nothing.
  TicksThisSecond = 100;
  Machine.SetClock(TClockTime{10, 0, 3});
  TrackSecond();
  EXPECT_EQ(TicksThisSecond, 0);
  EXPECT_EQ(Machine.ProgramCount(), programs + 1);
  TicksThisSecond = 103;
  Machine.SetClock(TClockTime{10, 0, 4});
  TrackSecond();
  EXPECT_EQ(Machine.LastProgrammedDivisor(), 12001);
  EXPECT_EQ(SecondMs, 3000);
}

// The program stood still (stopped, a laptop suspended, descheduled for
// long): the real-time clock moved on by several seconds while few ticks
// came, since the timer drops the ticks it could not deliver meanwhile.
TEST_F(Clock, SecondsMissedWhileStandingStillAreFollowedAtOnceWithoutCatchUpTicks) {
  const struct {
    const char* Name;
    TClockDate Date;   // where the clock shows after the pause
    TClockTime Time;
    int16_t Ticks;     // ticks counted since the boundary at 10:00:01
    int32_t WantNowMs;
    int32_t WantProgrammed;  // divisor programmed, or -1 for none
  } cases[] = {
      {"stopped 10 s", {2026, 1, 1}, {10, 0, 11}, 51, 10000, 11932},
      {"past midnight", {2026, 1, 2}, {0, 0, 3}, 51, (14 * 3600 - 1 + 3) * 1000, 11932},
      {"suspended two days", {2026, 1, 3}, {10, 0, 6}, 51, (2 * 86400 + 5) * 1000, 11932},
      // Late, but every tick counted (the clock was not looked at): nothing
      // is dropped, the clock is continuous.
      {"looked at late", {2026, 1, 1}, {10, 0, 4}, 301, 3010, CorrectedDivisor(11932, 1)},
      {"looked at late, exact", {2026, 1, 1}, {10, 0, 4}, 300, 3000, -1},
      // Less than a second short at an ordinary boundary: made up as ever.
      {"one second, short", {2026, 1, 1}, {10, 0, 2}, 40, 400, CorrectedDivisor(11932, -60)},
      // A clock set back counts as one second, as before.
      {"set back", {2026, 1, 1}, {9, 0, 0}, 99, 990, CorrectedDivisor(11932, -1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Machine.SetDate(TClockDate{2026, 1, 1});
    Machine.SetClock(TClockTime{10, 0, 1});
    Start(smReal, 100);  // boundary at 10:00:01
    Machine.SetClockStep(0);
    TicksThisSecond = c.Ticks;
    const int32_t before = NowMs();
    const uint32_t programs = Machine.ProgramCount();
    Machine.SetDate(c.Date);
    Machine.SetClock(c.Time);
    TrackSecond();
    EXPECT_EQ(NowMs(), c.WantNowMs);
    EXPECT_GE(WrappingDifference(NowMs(), before), 0) << "the clock went back";
    if (c.WantProgrammed < 0) {
      EXPECT_EQ(Machine.ProgramCount(), programs);
    } else {
      EXPECT_EQ(Machine.ProgramCount(), programs + 1);
      EXPECT_EQ(Machine.LastProgrammedDivisor(), c.WantProgrammed);
    }
    Stop();
    Machine.SetDate(TClockDate{2026, 1, 1});
  }
}

TEST_F(Clock, AfterStandingStillTheNextSecondTakesTheClockPhaseAndThenCorrectionRunsAsEver) {
  Machine.SetClock(TClockTime{10, 0, 1});
  Start(smReal, 100);  // boundary at 10:00:01
  Machine.SetClockStep(0);
  TicksThisSecond = 50;
  // Stopped for about 10 s; on going on the clock reads 10:00:11.6 and the
  // first tick comes: 10:00:11 was passed while standing still.
  Machine.SetClock(TClockTime{10, 0, 11}, 600);
  TrackSecond();
  EXPECT_EQ(NowMs(), 10000);
  for (int i = 0; i < 40; ++i) Sim->Tick();
  EXPECT_EQ(NowMs(), 10400);
  // 10:00:12 is seen on time; the 60 ticks it seems short are the phase
  // missed before, not ticks to make up.
  Machine.SetClock(TClockTime{10, 0, 12});
  const uint32_t programs = Machine.ProgramCount();
  TrackSecond();
  EXPECT_EQ(NowMs(), 11000);
  EXPECT_EQ(Machine.LastProgrammedDivisor(), 11932);
  // From here on an ordinary second is corrected as ever.
  for (int i = 0; i < 97; ++i) Sim->Tick();
  Machine.SetClock(TClockTime{10, 0, 13});
  TrackSecond();
  EXPECT_EQ(NowMs(), 11970);
  EXPECT_EQ(Machine.LastProgrammedDivisor(), CorrectedDivisor(11932, -3));
  EXPECT_EQ(Machine.ProgramCount(), programs + 2);
}

TEST_F(Clock, KernelClockAndScanRateRunOnAcrossTheClockWrap) {
  // About 24.8 days in, the millisecond clock passes the top of its 32-bit
  // range and goes on from the bottom: two seconds before the wrap here.
  Machine.SetClock(TClockTime{10, 0, 1});
  Start(smReal, 100);  // ring of 100 passes, one per 10 ms tick
  Machine.SetClockStep(0);
  const int32_t before = INT32_MAX - 1999;
  SecondMs = before;
  int32_t last = NowMs();
  for (int second = 1; second <= 4; ++second) {
    for (int i = 0; i < 100; ++i) {
      Sim->Tick();
      EXPECT_EQ(uint32_t(NowMs()) - uint32_t(last), 10u) << second << " " << i;
      last = NowMs();
      // Once the ring is full its span stays 990 ms, the wrap inside it too.
      if (second > 1) {
        EXPECT_EQ(GetScanRate(), 99 * 1000 / 990) << second << " " << i;
      }
    }
    Machine.SetClock(TClockTime{10, 0, uint8_t(1 + second)});
    TrackSecond();
    EXPECT_EQ(NowMs(), last);  // the boundary moves nothing
  }
  EXPECT_EQ(NowMs(), int32_t(uint32_t(before) + 4000u));
}

TEST_F(Clock, ReadingsTakenDuringAnUpdateAreTakenAgain) {
  Start();
  Machine.SetClockStep(0);
  Machine.SetClock(TClockTime{13, 14, 15});
  Machine.SetUpdateInProgress(3);
  const TClockTime t = ReadClockTime();
  EXPECT_EQ(t.Hour, 13);
  EXPECT_EQ(t.Minute, 14);
  EXPECT_EQ(t.Second, 15);
}

int Turns = 0;
int TicksPerTurn = 1;

// Raises TicksPerTurn BIOS ticks at every turn it gets.
void TickPerTurn() {
  for (;;) {
    ++Turns;
    for (int i = 0; i < TicksPerTurn; ++i) Sim->Tick();
    Yield();
  }
}

TEST_F(Clock, BusyDelayCountsObservedTicksAcrossTheByteWrap) {
  Start(smPseudo, 100);  // ticks do not pre-empt: each turn of the ticker is one yield
  Spawn("T", 1, &TickPerTurn);
  while (uint8_t(Machine.BiosTicks()) != 255) Sim->Tick();
  Yield();  // starts the ticker: one tick, to 0
  while (uint8_t(Machine.BiosTicks()) != 255) Sim->Tick();

  Turns = 0;
  TicksPerTurn = 2;
  BusyDelay(30);  // 3 ticks; 255 -> 1 counts as 2, then 1 -> 3
  EXPECT_EQ(Turns, 2);
  Turns = 0;
  TicksPerTurn = 1;
  BusyDelay(30);
  EXPECT_EQ(Turns, 3);
  Turns = 0;
  BusyDelay(0);
  EXPECT_EQ(Turns, 1);
  Turns = 0;
  BusyDelay(5);  // under one tick: exactly one yield
  EXPECT_EQ(Turns, 1);
  Turns = 0;
  BusyDelay(-100);  // a negative wait is no wait, not 65526 ticks
  EXPECT_EQ(Turns, 1);
}

TEST_F(Clock, SleepInTheUiContextIsABusyDelayAndInAProcessItsSuspend) {
  Start(smPseudo, 100);
  Spawn("T", 1, &TickPerTurn);
  Turns = 0;
  TicksPerTurn = 1;
  Sleep(40);
  EXPECT_EQ(Turns, 4);
}

int32_t Runs = 0;

void CountRuns() {
  for (;;) {
    ++Runs;
    Yield();
  }
}

// The stop waits for nothing and gives the processor to no process; it sets
// the DOS clock from the real-time clock to the hundredth, once the timer
// runs at the standard rate again, so that every later tick moves it on by
// its true length.
TEST_F(Clock, KernelDoneSetsTheDosClockAtOnceAndRunsNoProcess) {
  const struct {
    TClockDate Date;
    TClockTime Time;
    uint16_t Ms;
    int Ticks;  // standard ticks after the stop (54.9 ms each)
    TClockDate WantDate;
    TClockTime WantTime;
  } cases[] = {
      {{2026, 3, 4}, {10, 59, 59}, 0, 0, {2026, 3, 4}, {10, 59, 59}},
      {{2026, 3, 4}, {10, 59, 59}, 600, 8, {2026, 3, 4}, {11, 0, 0}},  // 600 + 439 ms
      {{2026, 3, 4}, {10, 59, 59}, 500, 8, {2026, 3, 4}, {10, 59, 59}},
      {{2026, 12, 31}, {23, 59, 59}, 600, 8, {2027, 1, 1}, {0, 0, 0}},  // the date moves on at midnight
      {{2028, 2, 28}, {23, 59, 59}, 990, 1, {2028, 2, 29}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Start(smPseudo, 1000);  // the ticks switch nothing: the counter runs only when the UI context yields
    Spawn("counter", 1, &CountRuns);
    for (int i = 0; i < 5000; ++i) Sim->Tick();  // the DOS clock runs fast meanwhile
    Runs = 0;
    Machine.SetDate(c.Date);
    Machine.SetClock(c.Time, c.Ms);
    Machine.SetClockStep(0);  // a stop that waited for the next second would never end
    KernelDone();
    EXPECT_EQ(Runs, 0);
    for (int i = 0; i < c.Ticks; ++i) Sim->Tick();
    const TClockTime t = Machine.DosTime();
    const TClockDate d = Machine.DosDate();
    EXPECT_EQ(MsOfDay(t), MsOfDay(c.WantTime)) << int(t.Hour) << ":" << int(t.Minute) << ":" << int(t.Second);
    EXPECT_EQ(DaysFromCivil(d), DaysFromCivil(c.WantDate)) << d.Year << "-" << int(d.Month) << "-" << int(d.Day);
    Machine.SetClockStep(1);
  }
}

}  // namespace
}  // namespace quorin::test
