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
    uint16_t Hz;
    int32_t MilliTicks;  // error in thousandths of a tick, too many > 0
    uint16_t Want;
  } cases[] = {
      {11932, 100, 3000, 12002},  {11932, 100, -3000, 11862}, {11932, 100, 0, 11932},  // 1/512 per tick, rounded
      {11932, 100, 500, 11944},                                 // a part of a tick counts
      {33144, 36, 3000, 33338},   {59659, 20, -1000, 59542},   // slow rates: the divisor is a count, not a sign
      {0xFFFF, 18, 1000, 0xFFFF}, {0xFFFF, 18, -1000, 65407},  // nothing is slower than the slowest
      // Above 256 Hz the divisor moves so that the next second makes up
      // half the error: +30 at 1000 Hz is 24.5 ticks a second fewer for 50
      // too many; under 0.84 ticks moves nothing.
      {1193, 1000, 50000, 1223},  {1193, 1000, -50000, 1163},  {1193, 1000, 800, 1193},
      {1193, 1000, 900, 1194},
      {1193, 1000, -30000000, 1040}, {1193, 1000, 30000000, 1346},  // a wild error counts as 256 ticks
      {11932, 100, -30000000, 5966}, {11932, 100, 30000000, 17898},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CorrectedDivisor(c.Divisor, c.MilliTicks, c.Hz), c.Want) << c.Divisor << " " << c.MilliTicks;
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
  EXPECT_EQ(Machine.LastProgrammedDivisor(), CorrectedDivisor(11932, -2000, 100));
  EXPECT_EQ(Machine.ProgramCount(), programs + 1);
  // A second with exactly TimerHz ticks puts the base divisor back, and
  // another one programs nothing.
  for (int second = 3; second <= 4; ++second) {
    TicksThisSecond = 100;
    Machine.SetClock(TClockTime{10, 0, uint8_t(second)});
    TrackSecond();
    EXPECT_EQ(TicksThisSecond, 0);
    EXPECT_EQ(Machine.LastProgrammedDivisor(), 11932);
    EXPECT_EQ(Machine.ProgramCount(), programs + 2);
  }
  TicksThisSecond = 103;
  Machine.SetClock(TClockTime{10, 0, 5});
  TrackSecond();
  EXPECT_EQ(Machine.LastProgrammedDivisor(), 12002);
  EXPECT_EQ(SecondMs, 4000);
}

// The second of the real-time clock is seen when the clock is looked at
// next, some way into it; the program may also have stood still (stopped,
// a laptop suspended, descheduled for long) while the real-time clock moved
// on by several seconds and more ticks were lost than the tick counts.
TEST_F(Clock, TrackSecondCountsTheTicksDueWhenTheSecondIsSeenAndFollowsLongStandStills) {
  const struct {
    const char* Name;
    TClockDate Date;  // where the clock shows when looked at
    TClockTime Time;
    uint16_t Ms;
    int16_t Ticks;  // ticks counted since the boundary at 10:00:01
    int32_t WantNowMs;
    int32_t WantProgrammed;  // divisor programmed, or -1 for none
  } cases[] = {
      // The ticks of the part of the second already gone are no error.
      {"seen 300 ms late", {2026, 1, 1}, {10, 0, 2}, 300, 130, 1300, -1},
      {"seen 300 ms late, short", {2026, 1, 1}, {10, 0, 2}, 300, 125, 1250, CorrectedDivisor(11932, -5000, 100)},
      {"seen 3 s late", {2026, 1, 1}, {10, 0, 4}, 0, 301, 3010, CorrectedDivisor(11932, 1000, 100)},
      {"seen 3 s late, exact", {2026, 1, 1}, {10, 0, 4}, 0, 300, 3000, -1},
      // Less than a second short: made up as ever.
      {"one second, short", {2026, 1, 1}, {10, 0, 2}, 0, 40, 400, CorrectedDivisor(11932, -60000, 100)},
      // A clock set back counts as one second, as before.
      {"set back", {2026, 1, 1}, {9, 0, 0}, 0, 99, 990, CorrectedDivisor(11932, -1000, 100)},
      // More than a second short: the real-time clock's word, to the
      // millisecond, at the base rate.
      {"stopped 10 s", {2026, 1, 1}, {10, 0, 11}, 600, 51, 10600, -1},
      {"past midnight", {2026, 1, 2}, {0, 0, 3}, 0, 51, (14 * 3600 - 1 + 3) * 1000, -1},
      {"suspended two days", {2026, 1, 3}, {10, 0, 6}, 0, 51, (2 * 86400 + 5) * 1000, -1},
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
    Machine.SetClock(c.Time, c.Ms);
    TrackSecond();
    EXPECT_EQ(NowMs(), c.WantNowMs);
    EXPECT_GE(WrappingDifference(NowMs(), before), 0) << "the clock went back";
    if (c.WantProgrammed < 0) {
      EXPECT_EQ(Machine.ProgramCount(), programs);
      EXPECT_EQ(Machine.TimerDivisor(), 11932);
    } else {
      EXPECT_EQ(Machine.ProgramCount(), programs + 1);
      EXPECT_EQ(Machine.LastProgrammedDivisor(), c.WantProgrammed);
    }
    Stop();
    Machine.SetDate(TClockDate{2026, 1, 1});
  }
}

TEST_F(Clock, AfterALongStandStillTheNextSecondIsCorrectedAsEver) {
  Machine.SetClock(TClockTime{10, 0, 1});
  Start(smReal, 100);  // boundary at 10:00:01
  Machine.SetClockStep(0);
  TicksThisSecond = 50;
  // Stopped for about 10 s; on going on the clock reads 10:00:11.6.
  Machine.SetClock(TClockTime{10, 0, 11}, 600);
  TrackSecond();
  EXPECT_EQ(NowMs(), 10600);
  for (int i = 0; i < 40; ++i) Sim->Tick();
  EXPECT_EQ(NowMs(), 11000);
  // 10:00:12 is seen on time: nothing to correct.
  Machine.SetClock(TClockTime{10, 0, 12});
  const uint32_t programs = Machine.ProgramCount();
  TrackSecond();
  EXPECT_EQ(NowMs(), 11000);
  EXPECT_EQ(Machine.ProgramCount(), programs);
  for (int i = 0; i < 97; ++i) Sim->Tick();
  Machine.SetClock(TClockTime{10, 0, 13});
  TrackSecond();
  EXPECT_EQ(NowMs(), 11970);
  EXPECT_EQ(Machine.LastProgrammedDivisor(), CorrectedDivisor(11932, -3000, 100));
  EXPECT_EQ(Machine.ProgramCount(), programs + 1);
}

bool Woke = false;

void SleepThenNote() {
  Sleep(int16_t(reinterpret_cast<intptr_t>(GetCurrentProcess()->Param)));
  Woke = true;
  for (;;) Sleep(0);
}

// The timer could not deliver ticks while the program did not run; the one
// it delivers then reports them (its overrun). They count as the ticks they
// are, for the clock, the BIOS count and the sleepers, up to a second's
// worth (beyond, the next second takes the real-time clock's word).
TEST_F(Clock, TicksTheTimerMissedCountAsTheTicksTheyAre) {
  const struct {
    uint16_t Hz;
    uint32_t Missed;
    int16_t SleepMs;
    int32_t WantNowMs;
    uint32_t WantBiosTicks;
    bool WantWoke;
  } cases[] = {
      {1000, 0, 10, 1, 1, false},       {1000, 49, 40, 50, 50, true},     {1000, 49, 60, 50, 50, false},
      {100, 4, 40, 50, 5, true},        {100, 4, 60, 50, 5, false},
      {1000, 5000, 1000, 1001, 5001, true},  // a second's worth counted, all for the BIOS
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Hz << " Hz, " << c.Missed << " missed, sleep " << c.SleepMs);
    Machine.SetClock(TClockTime{10, 0, 1});
    Start(smReal, c.Hz);
    Machine.SetClockStep(0);
    Woke = false;
    Spawn("sleeper", 1, &SleepThenNote, reinterpret_cast<void*>(intptr_t(c.SleepMs)));
    Yield();  // the sleeper goes to sleep
    const uint32_t bios = Machine.BiosTicks();
    Machine.TickAfterMissed(c.Missed);
    EXPECT_EQ(NowMs(), c.WantNowMs);
    EXPECT_EQ(Machine.BiosTicks() - bios, c.WantBiosTicks);
    EXPECT_EQ(Woke, c.WantWoke);
    Stop();
  }
}

TEST_F(Clock, ATickThatComesWhileOneIsHeldCountsAsMissed) {
  Start(smReal, 1000);
  const int32_t before = NowMs();
  {
    TInterruptsOff off;
    Sim->Tick();
    Sim->Tick();
    Machine.TickAfterMissed(3);
    EXPECT_EQ(NowMs(), before);
  }
  EXPECT_EQ(NowMs(), before + 6);
}

// The program stopped for 50 ms at 1000 Hz: counted, the missed ticks leave
// nothing for the next second to correct.
TEST_F(Clock, AfterMissedTicksTheNextSecondFindsTheClockRight) {
  Machine.SetClock(TClockTime{10, 0, 1});
  Start(smReal, 1000);
  Machine.SetClockStep(0);
  for (int i = 0; i < 400; ++i) Sim->Tick();
  Machine.TickAfterMissed(49);
  for (int i = 0; i < 550; ++i) Sim->Tick();
  EXPECT_EQ(NowMs(), 1000);
  const uint32_t programs = Machine.ProgramCount();
  Machine.SetClock(TClockTime{10, 0, 2});
  TrackSecond();
  EXPECT_EQ(NowMs(), 1000);
  EXPECT_EQ(Machine.ProgramCount(), programs);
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
