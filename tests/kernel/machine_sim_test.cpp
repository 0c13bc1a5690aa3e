// The machine services every machine shares, seen on the simulated machine.
#include <gtest/gtest.h>

#include "kernel/machine/machine_sim.h"

namespace quorin::test {
namespace {

int TimerCalls = 0;
void CountTimer() { ++TimerCalls; }

TEST(Machine, TickWhileInterruptsAreOffIsHeldAndDeliveredOnRestore) {
  TSimMachine m;
  UseMachine(m);
  m.SetVector(TVector::Timer, &CountTimer);
  TimerCalls = 0;
  const bool was = m.DisableInterrupts();
  m.Tick();
  m.Tick();  // the line holds one pending tick, as a PC's interrupt controller does
  EXPECT_EQ(TimerCalls, 0);
  m.RestoreInterrupts(was);
  EXPECT_EQ(TimerCalls, 1);
  m.Tick();
  EXPECT_EQ(TimerCalls, 2);
}

TEST(Machine, BiosHandlerAdvancesTheTickCountAndTheDosClockAtTheStandardPace) {
  TSimMachine m;
  UseMachine(m);
  m.SetDosDate(TClockDate{2026, 12, 31});
  m.SetDosTime(TClockTime{23, 59, 59}, 0);
  for (int i = 0; i < 19; ++i) m.Tick();  // 19 x 54.9 ms
  EXPECT_EQ(m.BiosTicks(), 19u);
  const TClockTime t = m.DosTime();
  EXPECT_EQ(t.Hour, 0);
  EXPECT_EQ(t.Minute, 0);
  EXPECT_EQ(t.Second, 0);
  const TClockDate d = m.DosDate();
  EXPECT_EQ(d.Year, 2027);
  EXPECT_EQ(d.Month, 1);
  EXPECT_EQ(d.Day, 1);
}

TEST(Machine, BusyWordJoinsHeldWordAndBusyCount) {
  TSimMachine m;
  EXPECT_EQ(m.DosBusy(), 0);
  m.BeginBusy();
  m.BeginBusy();
  m.EndBusy();
  EXPECT_NE(m.DosBusy(), 0);
  m.EndBusy();
  m.EndBusy();  // stops at zero
  EXPECT_EQ(m.DosBusy(), 0);
  m.SetDosBusyWord(0x0100);
  EXPECT_NE(m.DosBusy(), 0);
}

TEST(Machine, SpeakerToneIsObservable) {
  TSimMachine m;
  m.SpeakerOn(440);
  EXPECT_EQ(m.SpeakerTone(), 440);
  m.SpeakerOff();
  EXPECT_EQ(m.SpeakerTone(), 0);
}

}  // namespace
}  // namespace quorin::test
