// The dispatcher's policy on the simulated machine. Process bodies here
// "run" by raising ticks themselves, so every switch point is fixed and
// every run comes out the same.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>

#include "sim_fixture.h"
#include "kernel/core/dispatcher.h"
#include "kernel/core/clock.h"
#include "tests/kernel/fp_control.h"

namespace quorin::test {
namespace {

// A process that never gives up the processor: one tick per step, its name's
// first letter in the trace for each.
void Busy() {
  const char letter = GetCurrentName()[0];
  for (;;) {
    Trace += letter;
    Sim->Tick();
  }
}

// A process that yields at every step.
void Polite() {
  const char letter = GetCurrentName()[0];
  for (;;) {
    Trace += letter;
    Yield();
  }
}

void Idle() {
  for (;;) Yield();
}

using Dispatcher = SimKernel;

TEST_F(Dispatcher, EmptyTableReturnsEveryTickToTheUiContextAndStillCountsPasses) {
  Start(smForce, 100);
  for (int i = 0; i < 5; ++i) Sim->Tick();
  EXPECT_EQ(CurrentProcess, nullptr);
  EXPECT_EQ(ScanCount, 5);
  EXPECT_EQ(TicksThisSecond, 5);
}

TEST_F(Dispatcher, ProcessesGetSliceTicksThenTheUiContextOne) {
  Start(smReal, 100);
  Spawn("A", 200, &Busy);
  for (int i = 0; i < 3; ++i) {
    Sim->Tick();
    Trace += 'U';
  }
  EXPECT_EQ(Trace, "AAAAAUAAAAAUAAAAAU");
}

TEST_F(Dispatcher, OverrunAfterTimeLimitCountedTicksPunishesTheProcess) {
  Start(smReal, 100);
  TProcess* a = Spawn("A", 200, &Busy);  // 500 ms: 50 ticks
  TProcess* b = Spawn("B", 300, &Busy);
  int uiTicks = 0;
  while (a->Priority != kPunishedPriority && uiTicks < 100) {
    Sim->Tick();
    ++uiTicks;
  }
  ASSERT_EQ(a->Priority, kPunishedPriority);
  // Only A ran until it raised the 51st tick, which found its time used up
  // and handed the processor to B, the first runnable entry.
  EXPECT_EQ(Trace.substr(0, 52), std::string(51, 'A') + "B");
  // A sleeps as long as it was allowed to run; each of B's ticks since counted.
  EXPECT_EQ(a->Delay, 50 - int(std::count(Trace.begin(), Trace.end(), 'B')));
  EXPECT_EQ(a->TimeLeft, a->TimeLimit);
  EXPECT_EQ(TableNames(), "B,A");
  EXPECT_EQ(CurrentProcess, nullptr);  // B has since given a tick back
  EXPECT_EQ(b->Priority, 300);
}

TEST_F(Dispatcher, OfTwoBusyEqualsOnlyTheFirstRunsUntilItOverruns) {
  Start(smReal, 100);
  Spawn("E", 200, &Busy);
  Spawn("F", 200, &Busy);  // stands first
  while (Trace.find('E') == std::string::npos) Sim->Tick();
  const std::size_t firstE = Trace.find('E');
  EXPECT_EQ(Trace.substr(0, firstE), std::string(51, 'F'));
  EXPECT_EQ(TableNames(), "E,F");
}

TEST_F(Dispatcher, TickWhileDosIsBusyOnlyCountsTime) {
  Start(smReal, 100);
  TProcess* a = Spawn("A", 1, &Busy);
  TProcess* sleeper = Spawn("S", 2, &Idle);
  sleeper->Delay = 5;
  Machine.SetDosBusyWord(0x0001);
  const uint16_t scans = ScanCount;
  Sim->Tick();
  Sim->Tick();
  EXPECT_EQ(Trace, "");
  EXPECT_EQ(ScanCount, scans);
  EXPECT_EQ(TicksThisSecond, 2);
  EXPECT_EQ(sleeper->Delay, 3);
  EXPECT_EQ(a->State, psRestart);  // never chosen
  Machine.SetDosBusyWord(0);
  Sim->Tick();
  EXPECT_EQ(Trace, "AAAAA");
}

TEST_F(Dispatcher, UiSwitchLockDefersTheTicksSwitchUntilItIsGivenUp) {
  Start(smReal, 100);
  Spawn("A", 1, &Busy);
  LockSwitch();
  LockSwitch();
  Sim->Tick();
  EXPECT_EQ(Trace, "");
  EXPECT_EQ(TicksThisSecond, 1);
  UnlockSwitch();
  EXPECT_EQ(Trace, "") << "still locked at the outer level";
  {
    TInterruptsOff off;  // giving the lock up with interrupts off switches nothing
    UnlockSwitch();
    LockSwitch();
  }
  EXPECT_EQ(Trace, "");
  UnlockSwitch();
  // The refused tick's switch is made now: A has the rest of the slice.
  EXPECT_EQ(Trace, "AAAAA");
  UnlockSwitch();  // nothing is due any more
  EXPECT_EQ(Trace, "AAAAA");
}

// Sleeps for one tick, then yields at every step.
void SleepsATickThenPolite() {
  Sleep(10);
  Polite();
}

// Takes its switch lock over one tick, then gives it up.
void LockedOverATick() {
  LockSwitch();
  Trace += 'l';
  Sim->Tick();
  Trace += 'u';
  UnlockSwitch();
  Trace += 'L';
  for (;;) Yield();
}

TEST_F(Dispatcher, ProcessGivingUpItsSwitchLockMakesTheSwitchItsTickWasRefused) {
  // H wakes on the tick that L's lock refused; it runs the moment L gives the
  // lock up, not a tick later.
  Start(smReal, 100);
  Spawn("H", 1, &SleepsATickThenPolite);
  Spawn("L", 2, &LockedOverATick);
  Yield();
  EXPECT_EQ(Trace.substr(0, 4), "luHL");
}

uint16_t TimeLeftWhileLocked = 0;
uint16_t TimeLeftAfterUnlock = 0;
uint16_t ScansWhileLocked = 0;

// Holds its switch lock over three ticks, then yields for good.
void LockedTicker() {
  LockSwitch();
  const uint16_t scans = ScanCount;
  for (int i = 0; i < 3; ++i) Sim->Tick();
  TimeLeftWhileLocked = CurrentProcess->TimeLeft;
  ScansWhileLocked = uint16_t(ScanCount - scans);
  UnlockSwitch();
  TimeLeftAfterUnlock = CurrentProcess->TimeLeft;
  for (;;) Yield();
}

TEST_F(Dispatcher, TicksUnderAProcessSwitchLockAreNotCountedAgainstIt) {
  Start(smReal, 100);
  TProcess* p = Spawn("L", 1, &LockedTicker);
  Yield();
  EXPECT_EQ(TimeLeftWhileLocked, p->TimeLimit);
  EXPECT_EQ(ScansWhileLocked, 0);
  // Giving the lock up makes the refused tick's switch (back to L, the
  // first choice) without counting that tick either.
  EXPECT_EQ(TimeLeftAfterUnlock, p->TimeLimit);
}

TEST_F(Dispatcher, YieldFromTheLastRunnableEntryReachesTheUiContext) {
  Start(smReal, 100);
  Spawn("L", 200, &Polite);
  Spawn("H", 100, &Polite);
  Yield();
  EXPECT_EQ(Trace, "HL");
  Yield();
  EXPECT_EQ(Trace, "HLHL");
  EXPECT_EQ(CurrentProcess, nullptr);
}

// Yield is a software interrupt: whatever handler its vector holds is what
// a Yield runs, with interrupts off, and the kernel's entry chained from a
// replacement still makes the switch.
THandler KernelYieldEntry = nullptr;
bool HookSawInterruptsOn = false;

void TracingYieldHook() {
  Trace += 'h';
  HookSawInterruptsOn = HookSawInterruptsOn || Machine().InterruptsEnabled();
  KernelYieldEntry();
}

TEST_F(Dispatcher, YieldRunsTheHandlerItsVectorHolds) {
  Start(smReal, 100);
  Spawn("A", 200, &Polite);
  KernelYieldEntry = Sim->GetVector(TVector::Yield);
  Sim->SetVector(TVector::Yield, &TracingYieldHook);
  Yield();
  Trace += 'U';
  Sim->SetVector(TVector::Yield, KernelYieldEntry);
  Yield();
  Trace += 'U';
  EXPECT_EQ(Trace, "hAhUAU");
  EXPECT_FALSE(HookSawInterruptsOn);
  EXPECT_TRUE(Sim->InterruptsEnabled());
}

TEST_F(Dispatcher, RestartingProcessIsStartedEvenWhenLockedAndSleeping) {
  Start(smReal, 100);
  TProcess* p = NewProcess<TProcess>("R", false, 5, 100, 0, 256, &Polite, nullptr);
  ASSERT_EQ(StartProcess(p), krOk);
  Yield();
  EXPECT_EQ(Trace, "");  // passive: never chosen
  p->State = psRestart;
  p->LockCount = 3;
  p->Delay = -1;
  p->SwitchLock = 2;
  Yield();
  EXPECT_EQ(Trace, "R");
  EXPECT_EQ(p->State, psActive);
  EXPECT_EQ(p->LockCount, 0);
  EXPECT_EQ(p->Delay, 0);
  EXPECT_EQ(p->SwitchLock, 0);
}

void RestartsItself() {
  Trace += 'r';
  if (Trace.size() < 3) CurrentProcess->Restart();
  for (;;) Yield();
}

TEST_F(Dispatcher, ProcessRestartingItselfBeginsAgainFromItsEntry) {
  Start(smReal, 100);
  Spawn("R", 5, &RestartsItself);
  Yield();  // starts it; it restarts itself and yields to the UI context
  Sim->Tick();  // a tick scans from the top and starts it afresh
  Sim->Tick();
  EXPECT_EQ(Trace, "rrr");
}

void DeletesItself() {
  Trace += 'D';
  CurrentProcess->Delete();
  Trace += '!';  // never reached
}

TEST_F(Dispatcher, DeletingTheCurrentProcessAtIndexZeroPassesToTheEntryThatMovedUp) {
  Start(smReal, 100);
  Spawn("B", 200, &Polite);
  Spawn("D", 100, &DeletesItself);
  const std::size_t stacks = StackBytesInUse();
  Yield();
  EXPECT_EQ(Trace, "DB");
  EXPECT_EQ(TableNames(), "B");
  EXPECT_LT(StackBytesInUse(), stacks);  // released after the switch away
  EXPECT_EQ(CurrentProcess, nullptr);
}

void ReturnsFromBody() { Trace += 'x'; }

TEST_F(Dispatcher, BodyThatReturnsEndsItsProcess) {
  Start(smReal, 100);
  Spawn("X", 1, &ReturnsFromBody);
  Yield();
  EXPECT_EQ(Trace, "x");
  EXPECT_EQ(SystemTable->Count(), 0);
}

TEST_F(Dispatcher, PseudoModeCountsOneTickPerObservedChangeAndNeverPreempts) {
  Start(smPseudo, 100);
  TProcess* sleeper = Spawn("S", 1, &Idle);
  sleeper->State = psActive;  // asleep, not waiting to be started
  sleeper->Delay = 10;
  Spawn("P", 2, &Polite);
  Sim->Tick();
  Sim->Tick();
  EXPECT_EQ(Trace, "");  // the timer only advanced the BIOS count
  EXPECT_EQ(TicksThisSecond, 0);
  KernelIdle();  // Pseudo: yields, and the poll sees one change
  EXPECT_EQ(Trace, "P");
  EXPECT_EQ(TicksThisSecond, 1);
  EXPECT_EQ(sleeper->Delay, 9);
  KernelIdle();  // no change since: nothing counted
  EXPECT_EQ(TicksThisSecond, 1);
  EXPECT_EQ(Trace, "PP");
}

TEST_F(Dispatcher, RealModeIdleOnlyPollsTheClock) {
  Start(smReal, 100);
  Spawn("P", 2, &Polite);
  KernelIdle();
  EXPECT_EQ(Trace, "");
}

TEST_F(Dispatcher, ScanRateOverTheRing) {
  Start(smReal, 100);  // ring of 100 entries
  for (int i = 0; i < 150; ++i) Sim->Tick();  // one pass per 10 ms tick
  EXPECT_EQ(GetScanRate(), 99 * 1000 / 990);
  int32_t one[1] = {0};
  int32_t* const ring = ScanTimes;
  const int32_t length = ScanTimesLen;
  ScanTimes = one;
  ScanTimesLen = 1;
  EXPECT_EQ(GetScanRate(), 0);
  int32_t same[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  ScanTimes = same;
  ScanTimesLen = 8;
  EXPECT_EQ(GetScanRate(), 7);  // all stamps equal: span taken as one second
  ScanTimes = ring;
  ScanTimesLen = length;
}

// What every flow keeps of its own across switches: errno, the exception
// record (a flow inside a catch block, or none), the rounding mode and the
// second floating-point control field (fp_control.h). A Yield saves one kind of frame and a tick's switch
// another, and each must resume the other's.
struct TFlowState {
  int Errno;
  unsigned Rounding;
  uint32_t OtherControl;
};
constexpr TFlowState kFlowStates[] = {
    {101, fp::kDown, fp::kOtherControls[0]},        // the UI context, outside any catch block
    {102, fp::kUp, fp::kOtherControls[1]},          // a process that ticks and yields
    {103, fp::kTowardZero, fp::kOtherControls[2]},  // a process that yields
};
int StateFaults = 0;
int Rounds[3] = {};
bool StopFlows = false;
int Stopped = 0;

void EnterState(const TFlowState& s) {
  errno = s.Errno;
  fp::SetRounding(s.Rounding);
  fp::SetOtherControl(s.OtherControl);
}

void CheckState(int id, bool inCatch) {
  const TFlowState& s = kFlowStates[id];
  if (errno != s.Errno || fp::Rounding() != s.Rounding || fp::OtherControl() != s.OtherControl ||
      (std::current_exception() != nullptr) != inCatch)
    ++StateFaults;
  ++Rounds[id];
}

template <int Id, bool ByTick>
void KeepsItsState() {
  try {
    throw Id;
  } catch (int) {
    EnterState(kFlowStates[Id]);
    while (!StopFlows) {
      // Every other round a Yield, which gives the time limit back before
      // the ticks overrun it.
      if (ByTick && Rounds[Id] % 2 == 0)
        Sim->Tick();
      else
        Yield();
      CheckState(Id, true);
    }
  }
  // Out of the catch block, so that its exception is freed before the
  // process is deleted.
  ++Stopped;
  for (;;) Yield();
}

TEST_F(Dispatcher, EveryFlowKeepsItsErrnoExceptionRecordAndFloatingPointControlAcrossYieldsAndTicks) {
  StateFaults = 0;
  std::fill(std::begin(Rounds), std::end(Rounds), 0);
  StopFlows = false;
  Stopped = 0;
  Start(smForce, 100);
  Spawn("Yields", 10, &KeepsItsState<2, false>);
  Spawn("Ticks", 20, &KeepsItsState<1, true>);
  const int savedErrno = errno;
  const unsigned savedRounding = fp::Rounding();
  const uint32_t savedOther = fp::OtherControl();
  EnterState(kFlowStates[0]);
  for (int i = 0; i < 40; ++i) {
    Yield();
    CheckState(0, false);
  }
  StopFlows = true;
  for (int i = 0; i < 40 && Stopped < 2; ++i) Yield();
  errno = savedErrno;
  fp::SetRounding(savedRounding);
  fp::SetOtherControl(savedOther);
  EXPECT_EQ(StateFaults, 0);
  EXPECT_GT(Rounds[1], 40);
  EXPECT_GT(Rounds[2], 40);
  EXPECT_EQ(Stopped, 2);
}

// Every flow resumes with interrupts as it had them when it gave up the
// processor, whichever switch resumes it (another flow's Yield, or a tick's
// switch in another flow), and a tick held while a flow yielded with
// interrupts off is taken by the next flow that runs with them on, before
// that flow's own code goes on.
int InterruptFaults = 0;
int HeldTicks = 0;
int OffRounds = 0;
bool HeldOutstanding = false;
int16_t TicksBeforeHeld = 0;

// Where a flow with interrupts on goes on after its switch.
void CheckHeldTickTaken() {
  if (!Machine().InterruptsEnabled()) ++InterruptFaults;
  if (HeldOutstanding && TicksThisSecond == TicksBeforeHeld) ++InterruptFaults;
  HeldOutstanding = false;
}

void YieldsWithInterruptsOffThenOn() {
  for (;;) {
    {
      TInterruptsOff off;
      if (OffRounds % 2 == 0) {
        TicksBeforeHeld = TicksThisSecond;
        Sim->Tick();  // held: interrupts are off
        HeldOutstanding = true;
        ++HeldTicks;
      }
      Yield();
      if (Machine().InterruptsEnabled()) ++InterruptFaults;
      ++OffRounds;
    }
    CheckHeldTickTaken();
    Yield();
    CheckHeldTickTaken();
  }
}

template <bool ByTick>
void ResumesOthers() {
  for (;;) {
    if (ByTick)
      Sim->Tick();
    else
      Yield();
    CheckHeldTickTaken();
  }
}

TEST_F(Dispatcher, EveryFlowResumesWithItsOwnInterruptStateAndATickHeldMeanwhileIsTakenAtOnce) {
  struct Case {
    const char* Name;
    TProcessBody Resumer;
  };
  const Case cases[] = {
      {"resumed by Yields", &ResumesOthers<false>},
      {"resumed by ticks and Yields", &ResumesOthers<true>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    InterruptFaults = HeldTicks = OffRounds = 0;
    HeldOutstanding = false;
    Start(smForce, 100);
    Spawn("Yields", 10, &YieldsWithInterruptsOffThenOn);
    Spawn("Resumer", 20, c.Resumer);
    for (int i = 0; i < 60; ++i) {
      Yield();
      CheckHeldTickTaken();
    }
    Stop();
    EXPECT_EQ(InterruptFaults, 0);
    EXPECT_GT(HeldTicks, 10);
    EXPECT_GT(OffRounds, 20);
  }
}

}  // namespace
}  // namespace quorin::test
