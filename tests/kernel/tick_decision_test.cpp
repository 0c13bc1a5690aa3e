// The tick's decision on the simulated machine (ticks in foreign code, the
// retries, the held tick of a busy handler) and the code map it rests on,
// with made-up addresses.
#include <cstdint>
#include <mutex>
#include <string>

#include "kernel/machine/tick_decision.h"
#include "kernel/switch/switch.h"
#include "kernel/core/dispatcher.h"
#include "kernel/core/clock.h"
#include "sim_fixture.h"

namespace quorin::test {
namespace {

using TickDecision = SimKernel;

// A process that never gives up the processor and spends its time in
// foreign code: every tick it raises lands there, until it sees itself
// punished and lets one retry find it in its own code.
bool RetryAskedBeforeSafe = false;
void ForeignHog() {
  while (CurrentProcess->Priority != kPunishedPriority) {
    Trace += 'f';
    Sim->Tick(true);
  }
  Trace += 'p';
  RetryAskedBeforeSafe = Sim->RetryArmed();
  Sim->Retry(false);
  for (;;) Yield();
}

void Idle() {
  for (;;) Yield();
}

// Marks the trace with its name's first letter each time it runs.
void Marks() {
  for (;;) {
    Trace += GetCurrentName()[0];
    Yield();
  }
}

TEST_F(TickDecision, TickInForeignCodeCountsAgainstTheTimeLimitAndPunishesAtTheFirstSafeMoment) {
  Start(smReal, 100);
  TProcess* hog = Spawn("Hog", 200, &ForeignHog, nullptr, 100);  // 10 ticks
  Spawn("Other", 300, &Idle);
  RetryAskedBeforeSafe = false;
  // The UI context's tick hands over to the hog. Every tick after lands in
  // foreign code: the hog keeps the processor, each tick counts, and the one
  // after its time is up punishes it there; the switch waits for the retry.
  Sim->Tick();
  EXPECT_EQ(Trace, std::string(11, 'f') + "p");
  EXPECT_TRUE(RetryAskedBeforeSafe);
  EXPECT_EQ(hog->Priority, kPunishedPriority);
  EXPECT_EQ(hog->Delay, 10);
  EXPECT_EQ(TableNames(), "Other,Hog");
  EXPECT_NE(CurrentProcess, hog);
}

// Raises ticks in foreign code until told to stop, then one retry that
// finds it back in its own code.
int ForeignTicks = 0;
uint16_t HogTimeLeft = 0;
void ForeignThenOwn() {
  for (int i = 0; i < ForeignTicks; ++i) {
    Trace += 'f';
    Sim->Tick(true);
  }
  Trace += 'r';
  Sim->Retry(false);
  Trace += 'o';
  HogTimeLeft = CurrentProcess->TimeLeft;
  for (;;) Yield();
}

// Sleeps one tick, then records that it ran and yields for good.
void WakesAfterATick() {
  Sleep(10);
  Trace += 'W';
  for (;;) Yield();
}

TEST_F(TickDecision, SwitchDueFromAForeignTickIsMadeByTheFirstRetryThatFindsSafeCode) {
  Start(smReal, 100);
  ForeignTicks = 2;
  Spawn("Waker", 1, &WakesAfterATick);
  TProcess* hog = Spawn("Hog", 2, &ForeignThenOwn);
  Yield();  // the waker sleeps, the hog runs
  // The waker woke on the first foreign tick, yet ran only at the retry;
  // the hog resumed after it.
  EXPECT_EQ(Trace.substr(0, 5), "ffrWo");
  EXPECT_EQ(HogTimeLeft, hog->TimeLimit - 2) << "the foreign ticks counted once each, the retry not at all";
}

TEST_F(TickDecision, TickInOwnCodeThatForeignCodeCalledBackDefersItsSwitchLikeForeignCode) {
  Start(smReal, 100);
  Spawn("A", 1, &Marks);
  Sim->SetCalledFromForeign(true);
  Sim->Tick();
  EXPECT_EQ(Trace, "") << "no switch inside the callback";
  EXPECT_TRUE(SwitchDue);
  EXPECT_TRUE(Sim->RetryArmed());
  Sim->Retry();
  EXPECT_EQ(Trace, "") << "still inside it";
  Sim->SetCalledFromForeign(false);
  Sim->Retry();
  EXPECT_NE(Trace.find('A'), std::string::npos) << "the first retry out of it switches";
}

TEST_F(TickDecision, RetryInForeignCodeAsksForAnotherAndCountsNothing) {
  Start(smReal, 100);
  Spawn("A", 1, &Marks);
  Machine.SetDosBusyWord(0x0001);  // the UI context "in DOS"
  Sim->Tick();
  ASSERT_TRUE(Sim->RetryArmed());
  const int16_t ticks = TicksThisSecond;
  Sim->Retry(true);
  EXPECT_TRUE(Sim->RetryArmed());
  EXPECT_EQ(CurrentProcess, nullptr);
  Machine.SetDosBusyWord(0);
  Sim->Retry(false);
  EXPECT_EQ(TicksThisSecond, ticks);
  EXPECT_NE(Trace.find('A'), std::string::npos) << "A runs once the busy word falls";
}

// The timer handler found before the kernel raises a second tick while the
// kernel's tick runs: it is held, and delivered at the handler's tail.
int SecondTicks = 0;
void RaisesASecondTick() {
  TMachine::BiosTimerHandler();
  if (SecondTicks == 0) return;
  --SecondTicks;
  Sim->Tick(false);  // interrupts are off: only held
}

TEST_F(TickDecision, TickHeldDuringABusyTickInheritsItsPlace) {
  Machine.SetVector(TVector::Timer, &RaisesASecondTick);
  SecondTicks = 0;
  Start(smReal, 100);
  SecondTicks = 1;
  Spawn("A", 1, &Marks);
  const uint32_t bios = Machine.BiosTicks();
  Sim->Tick(true);  // the UI context in foreign code
  EXPECT_EQ(Trace, "") << "the held tick must not switch away from foreign code";
  EXPECT_EQ(Machine.BiosTicks() - bios, 2u);
  EXPECT_EQ(TicksThisSecond, 2);
}

TEST_F(TickDecision, TickInTheHandlerPathCountsNothingAgainstTheFlow) {
  Start(smReal, 100);
  TProcess* p = nullptr;
  p = Spawn("A", 1, &Idle);
  Sim->TickAt(TFlowPlace::Handler);
  EXPECT_EQ(CurrentProcess, nullptr);
  EXPECT_FALSE(SwitchDue);
  EXPECT_FALSE(Sim->RetryArmed());
  EXPECT_EQ(TicksThisSecond, 1);
  EXPECT_EQ(p->State, psRestart);
}

void StopsTheKernel() {
  KernelDone();
  for (;;) Yield();
}

// Initialisations that wait for the processor inside themselves.
struct TYieldsWhileBuilt {
  TYieldsWhileBuilt() { Yield(); }
};
void YieldsInALocalStatic() {
  static TYieldsWhileBuilt object;
  for (;;) Yield();
}
void YieldsInCallOnce() {
  static std::once_flag flag;
  std::call_once(flag, [] { Sleep(10); });
  for (;;) Yield();
}

TEST(KernelContractsDeathTest, BrokenContractsStopWithAMessageNamingThem) {
#if defined(QUORIN_TESTS_EMULATED)
  // The thread-safe style runs the test program again, which a user-mode
  // emulator cannot do unless the system hands it foreign programs.
  GTEST_FLAG_SET(death_test_style, "fast");
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
  EXPECT_DEATH(
      {
        TSimMachine m;
        UseMachine(m);
        KernelInit(smReal, 100);
        StartProcess(NewProcess<TProcess>("Stopper", true, 1, 100, 0, BytesToParas(4096), &StopsTheKernel, nullptr));
        Yield();
      },
      "KernelDone called from a process");
  EXPECT_DEATH(
      {
        TSimMachine m;
        UseMachine(m);
        KernelInit(smReal, 100);
        SwitchContext(nullptr, false, nullptr, false);
      },
      "SwitchContext called with interrupts enabled");
  EXPECT_DEATH(
      {
        TSimMachine m;
        UseMachine(m);
        KernelInit(smReal, 100);
        TProcess* p = NewProcess<TProcess>("P", true, 1, 100, 0, BytesToParas(4096), &Idle, nullptr);
        TInterruptsOff off;
        SwitchContext(p, false, nullptr, false);
      },
      "the context to leave is not the running one");
  for (TProcessBody body : {&YieldsInALocalStatic, &YieldsInCallOnce})
    EXPECT_DEATH(
        {
          TSimMachine m;
          UseMachine(m);
          KernelInit(smReal, 100);
          StartProcess(NewProcess<TProcess>("Builder", true, 1, 100, 0, BytesToParas(4096), body, nullptr));
          Yield();
        },
        "gave up the processor .* inside a local static's initialisation or a once-routine");
}

TEST(TickAnswer, EachPlaceAndStateGetsItsAnswer) {
  const struct {
    TFlowPlace Place;
    bool Busy, Locked;
    TTickAnswer Want;
  } cases[] = {
      {TFlowPlace::Safe, false, false, TTickAnswer::Switch},
      {TFlowPlace::Foreign, false, false, TTickAnswer::Defer},
      {TFlowPlace::Safe, true, false, TTickAnswer::Defer},
      {TFlowPlace::Foreign, false, true, TTickAnswer::Refuse},  // ticks under the lock are never counted
      {TFlowPlace::Safe, true, true, TTickAnswer::Refuse},
      {TFlowPlace::Handler, false, false, TTickAnswer::Hold},
      {TFlowPlace::Handler, true, true, TTickAnswer::Hold},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MayTickSwitch(c.Place, c.Busy, c.Locked), c.Want) << int(c.Place) << c.Busy << c.Locked;
}

// A made-up program: own code at 0x1000, the handler path at 0x3000, a
// frameless routine at 0x5000 and one at 0x6000 that pushed a word (its
// return address 16 bytes above the stack pointer) and saved the frame
// pointer below it; a routine at 0x7000 whose frame is found from the frame
// pointer.
class CodeMap : public ::testing::Test {
 protected:
  void SetUp() override {
    Map.AddOwn({0x1000, 0x2000});
    Map.SetHandlerPath({0x3000, 0x3100});
    const TFrameRule rules[] = {
        {0x6000, 0x6100, false, 16, -16},
        {0x5000, 0x5100, false, 8, 0},
        {0x7000, 0x7100, true, 16, -16},
    };
    for (const TFrameRule& r : rules) Map.AddRules(&r, 1);
  }
  TInterruptedState At(uintptr_t pc, int word = 0) {
    TInterruptedState s;
    s.Pc = pc;
    s.Sp = reinterpret_cast<uintptr_t>(&Stack[word]);
    return s;
  }
  TCodeMap Map;
  uintptr_t Stack[64] = {};
};

TEST_F(CodeMap, PlacesFollowTheCallersOfReentrantRoutines) {
  EXPECT_EQ(Map.PlaceOf(At(0x1800)), TFlowPlace::Safe);
  EXPECT_EQ(Map.PlaceOf(At(0x3050)), TFlowPlace::Handler);
  EXPECT_EQ(Map.PlaceOf(At(0x9000)), TFlowPlace::Foreign);
  // Frameless routine called from own code, from foreign code, from the
  // handler path.
  Stack[0] = 0x1234;
  EXPECT_EQ(Map.PlaceOf(At(0x5010)), TFlowPlace::Safe);
  Stack[0] = 0x9123;
  EXPECT_EQ(Map.PlaceOf(At(0x5010)), TFlowPlace::Foreign);
  Stack[0] = 0x3020;
  EXPECT_EQ(Map.PlaceOf(At(0x5010)), TFlowPlace::Handler);
  // Routine at 0x5000 called by the one at 0x6000 (which pushed a word),
  // called from own code or from foreign code.
  Stack[0] = 0x6050;
  Stack[2] = 0x1234;
  EXPECT_EQ(Map.PlaceOf(At(0x5010)), TFlowPlace::Safe);
  Stack[2] = 0x9123;
  EXPECT_EQ(Map.PlaceOf(At(0x5010)), TFlowPlace::Foreign);
  // A return address that ends the caller's routine is looked up by the
  // call's last byte: 0x6100 belongs to the routine at 0x6000.
  Stack[0] = 0x6100;
  Stack[2] = 0x1234;
  EXPECT_EQ(Map.PlaceOf(At(0x5010)), TFlowPlace::Safe);
}

TEST_F(CodeMap, FramePointerRulesAndStackBoundsAreFollowed) {
  // 0x7000's frame from the frame pointer: CFA = fp + 16, return at fp + 8.
  TInterruptedState s = At(0x7010);
  s.Fp = reinterpret_cast<uintptr_t>(&Stack[4]);
  Stack[5] = 0x1234;
  EXPECT_EQ(Map.PlaceOf(s), TFlowPlace::Safe);
  // A frame pointer below the stack pointer or far above it is not read.
  s.Fp = reinterpret_cast<uintptr_t>(&Stack[0]) - 64;
  EXPECT_EQ(Map.PlaceOf(s), TFlowPlace::Foreign);
  s.Fp = reinterpret_cast<uintptr_t>(&Stack[0]) + TCodeMap::kMaxStackRead;
  EXPECT_EQ(Map.PlaceOf(s), TFlowPlace::Foreign);
  // Routines calling each other without end reach no own code.
  Stack[0] = 0x5020;
  for (int i = 1; i < 8; ++i) Stack[i] = 0x5020;
  EXPECT_EQ(Map.PlaceOf(At(0x5010)), TFlowPlace::Foreign);
}

// Where calls leave the return address in a link register: a leaf routine
// at 0x8000 that never saved it, and one at 0x8100 that saved it 40 bytes
// below a CFA 48 bytes above the stack pointer.
TEST_F(CodeMap, ReturnAddressesInTheLinkRegisterOrAnyStackSlotAreFollowed) {
  TFrameRule leaf{0x8000, 0x8100, false, 0, 0};
  leaf.RaInLink = true;
  TFrameRule saved{0x8100, 0x8200, false, 48, -48};
  saved.RaSlot = -40;
  Map.AddRules(&leaf, 1);
  Map.AddRules(&saved, 1);
  TInterruptedState s = At(0x8010);
  s.Lr = 0x1234;
  EXPECT_EQ(Map.PlaceOf(s), TFlowPlace::Safe);
  s.Lr = 0x9123;
  EXPECT_EQ(Map.PlaceOf(s), TFlowPlace::Foreign);
  // A caller's link register was overwritten by its own call: the leaf
  // reached as the caller of the routine at 0x5000 cannot be followed.
  s = At(0x5010);
  s.Lr = 0x1234;
  Stack[0] = 0x8010;
  EXPECT_EQ(Map.PlaceOf(s), TFlowPlace::Foreign);
  Stack[1] = 0x1234;
  EXPECT_EQ(Map.PlaceOf(At(0x8150)), TFlowPlace::Safe);
  Stack[1] = 0x9123;
  EXPECT_EQ(Map.PlaceOf(At(0x8150)), TFlowPlace::Foreign);
}

TEST_F(CodeMap, OwnCodeCalledBackByForeignCodeIsForeignUpToTheFlowsBase) {
  // Own frames at 0x1000 push one word (their return address 16 bytes above
  // the stack pointer); the frameless routine at 0x5000 is reentrant. The
  // walk starts at 0x1010 with the stack pointer at word 0; the flow's base
  // is word 6.
  const TFrameRule own{0x1000, 0x1100, false, 16, 0};
  Map.AddRules(&own, 1);
  const uintptr_t base = reinterpret_cast<uintptr_t>(&Stack[6]);
  const struct {
    const char* Name;
    uintptr_t Words[6];
    TFlowPlace Want;
  } cases[] = {
      {"own frames down to the base", {0, 0x1050, 0, 0x1060, 0, 0}, TFlowPlace::Safe},
      {"a callback two frames up", {0, 0x1050, 0, 0x9123, 0, 0}, TFlowPlace::Foreign},
      {"called straight from foreign code", {0, 0x9123, 0, 0, 0, 0}, TFlowPlace::Foreign},
      {"below a reentrant routine", {0, 0x5008, 0x1040, 0, 0x1060, 0}, TFlowPlace::Safe},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 6; ++i) Stack[i] = c.Words[i];
    Stack[6] = 0x9999;  // at the base: never read
    EXPECT_EQ(Map.CallersOf(At(0x1010), true, base), c.Want) << c.Name;
  }
  // A foreign return address at or beyond the base belongs to the program's
  // frames around the kernel.
  Stack[1] = 0x9123;
  EXPECT_EQ(Map.CallersOf(At(0x1010), true, reinterpret_cast<uintptr_t>(&Stack[2])), TFlowPlace::Safe);
}

TEST_F(CodeMap, NonReentrantRoutineInOwnCodeIsNamed) {
  const TNamedCode dynamic[] = {{"malloc", 0x9000}, {"fprintf", 0}, {"pthread_mutex_lock", 0xa000}};
  EXPECT_EQ(FirstOwnRoutine(Map, dynamic, 3), nullptr);
  const TNamedCode linkedIn[] = {{"malloc", 0x9000}, {"fprintf", 0x1400}, {"pthread_mutex_lock", 0x1500}};
  EXPECT_STREQ(FirstOwnRoutine(Map, linkedIn, 3), "fprintf");
}

}  // namespace
}  // namespace quorin::test
