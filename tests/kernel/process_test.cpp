// The process record and the system table on the simulated machine.
#include <string>

#include "sim_fixture.h"
#include "kernel/core/dispatcher.h"

namespace quorin::test {
namespace {

// Yields on every pass and never returns. The tests here look at records and the table, so they
// need no work from it.
void Idle() {
  for (;;) Yield();
}

// Makes a process without registering it, so the caller owns the result and must delete it unless
// StartProcess takes it. The result is null when construction is refused. The mailbox argument is
// 0, which leaves MailBox null.
TProcess* Build(const char* name, int16_t priority = 100, uint16_t timeLimitMs = 200, uint16_t stackParas = 64,
                bool start = true) {
  return NewProcess<TProcess>(name, start, priority, timeLimitMs, 0, stackParas, &Idle, nullptr);
}

using ProcessRecord = SimKernel;

// One row holds three constructor arguments and the three fields they must produce. A negative
// priority becomes 32767, while 0 stays 0. Time limits are held to 100..500 ms and stacks to
// 256..32768 bytes: 600 ms gives 50 ticks of 10 ms, and 2048 paragraphs of 16 bytes give exactly
// 32768.
struct TClampCase {
  int16_t Priority;
  uint16_t TimeLimitMs;
  uint16_t StackParas;
  uint16_t WantPriority;
  uint16_t WantTimeLimitTicks;  // at 100 Hz
  uint16_t WantStackSize;
};

TEST_F(ProcessRecord, ConstructorClampsItsArguments) {
  Start(smReal, 100);
  const TClampCase cases[] = {
      {-5, 50, 1, 32767, 10, 256},       {32767, 600, 5000, 32767, 50, 32768},
      {0, 100, 16, 0, 10, 256},          {200, 500, 2048, 200, 50, 32768},
      {-32768, 0, 0, 32767, 10, 256},    {1, 65535, 65535, 1, 50, 32768},
  };
  for (const TClampCase& c : cases) {
    TProcess* p = Build("P", c.Priority, c.TimeLimitMs, c.StackParas);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Priority, c.WantPriority) << c.Priority;
    EXPECT_EQ(p->TimeLimit, c.WantTimeLimitTicks) << c.TimeLimitMs;
    EXPECT_EQ(p->TimeLeft, c.WantTimeLimitTicks);
    EXPECT_EQ(p->StackSize, c.WantStackSize) << c.StackParas;
    // Only a lower bound is checked, because the block may be larger than the asked size needs.
    EXPECT_GE(p->Stack.Size(), StackBlockBytes(c.WantStackSize));
    EXPECT_EQ(StackFree(p), p->StackSize);  // fresh: never written
    EXPECT_EQ(p->MailBox, nullptr);
    delete p;
  }
}

TEST_F(ProcessRecord, StackFreeIsTheLowWaterMarkInTheUnitsOfTheAskedSize) {
  Start(smReal, 100);
  TProcess* p = Build("P", 100, 200, BytesToParas(4096));
  ASSERT_NE(p, nullptr);
  // The block is the asked size times kStackScale plus this reserve at its bottom, the end the
  // stack reaches last.
  const uint32_t reserve = p->Stack.Size() - uint32_t(p->StackSize) * kStackScale;
  // Where the lowest write lands, counted in bytes from the bottom of the
  // block, and what is then left in asked bytes (the first word that
  // differs counts with the untouched ones below it).
  const struct {
    uint32_t WriteAt;
    uint32_t Want;
  } cases[] = {
      {reserve + 2 * (4 * kStackScale - 1), 8},  // 4 * scale bytes examined above the reserve
      {reserve + 2 * (2 * kStackScale - 1), 4},
      {reserve, 0},  // the body has used all it asked for
      {reserve / 2, 0},  // a tick's frames ate into the reserve: near an overflow
      {0, 0},
  };
  // The offsets must fall from row to row, since earlier writes stay in place and only a lower one
  // moves the mark. In the first row the touched 2-byte word has index 4 * scale - 1 above the
  // reserve; counted with those below it that makes 8 * scale bytes, or 8 in asked units.
  for (const auto& c : cases) {
    p->Stack.Bottom()[c.WriteAt] = std::byte{0};
    EXPECT_EQ(StackFree(p), c.Want) << c.WriteAt;
  }
  delete p;
}

// A tick's frames below the stack pointer it interrupted are not the
// body's; a write below them is.
TEST_F(ProcessRecord, StackFreeChargesTheBodyDownToTheDeepestTickNotItsFrames) {
  Start(smReal, 100);
  const uint32_t asked = 4096;
  const uint32_t bodyTop = asked * kStackScale;
  const struct {
    uint32_t TickDepth;   // bytes below the block's top the tick interrupted
    uint32_t WriteDepth;  // bytes below the top of the lowest write
    uint32_t BodyUsed;    // what the body is charged, at the stack scale
  } cases[] = {
      {400, 400 + 4000, 400},             // the frames only
      {bodyTop, bodyTop + 4000, bodyTop},  // the tick came with all in use
      // Written below the frames: the body's (the word written counts as
      // free, like the untouched ones below it).
      {400, 400 + 3600 + 8192, 400 + 3600 + 8192 - 2},
  };
  for (const auto& c : cases) {
    TProcess* p = Build("P", 100, 200, BytesToParas(uint16_t(asked - 1)));
    ASSERT_NE(p, nullptr);
    std::byte* top = p->Stack.Top();
    p->Stack.NoteTick(uintptr_t(top - c.TickDepth), top - c.TickDepth - 3600);  // the handler's frame
    top[-int(c.WriteDepth)] = std::byte{0};
    EXPECT_EQ(StackFree(p), (bodyTop - c.BodyUsed) / kStackScale) << c.TickDepth << " " << c.WriteDepth;
    delete p;
  }
}

TEST_F(ProcessRecord, ConstructorFailsOnEmptyNameAndLowMemory) {
  Start();
  EXPECT_EQ(Build(""), nullptr);
  EXPECT_EQ(NewProcess<TProcess>(nullptr, true, 1, 100, 0, 16, &Idle, nullptr), nullptr);
  // The second figure decides: 16383 counts as low and 16384 does not, with the first left at 1
  // MiB.
  Machine.SetHeap(1 << 20, 16383);
  EXPECT_TRUE(LowMemory());
  EXPECT_EQ(Build("P"), nullptr);
  Machine.SetHeap(1 << 20, 16384);
  EXPECT_FALSE(LowMemory());
  TProcess* p = Build("P");
  ASSERT_NE(p, nullptr);
  delete p;
}

// The start flag sets only the initial state; none of these processes is registered. A
// 300-character name is cut to 255 without failing the construction.
TEST_F(ProcessRecord, StartFlagChoosesRestartOrPassiveAndLongNamesAreCut) {
  Start();
  TProcess* started = Build("S", 1, 100, 16, true);
  TProcess* passive = Build("P", 1, 100, 16, false);
  EXPECT_EQ(started->State, psRestart);
  EXPECT_EQ(passive->State, psPassive);
  const std::string longName(300, 'x');
  TProcess* cut = Build(longName.c_str());
  EXPECT_EQ(std::string(cut->Name.get()), std::string(255, 'x'));
  delete started;
  delete passive;
  delete cut;
}

TEST_F(ProcessRecord, OperationsSaturateAndSleepsAreNeverZero) {
  Start(smReal, 100);
  TProcess* p = Build("P");
  // One call more than 16 bits can count: the counter must stay at 65535 instead of wrapping to 0.
  for (int i = 0; i < 65536; ++i) p->Lock();
  EXPECT_EQ(p->LockCount, 65535);
  p->LockCount = 0;
  p->Unlock();
  EXPECT_EQ(p->LockCount, 0);
  const struct {
    int16_t Ms;
    int16_t WantDelay;
  } sleeps[] = {{0, -1}, {-1, -1}, {1, 1}, {5, 1}, {1000, 100}, {25, 2}};
  // A tick is 10 ms here. 25 ms is cut to 2 ticks, 1 and 5 ms are raised to 1, and zero or
  // negative times give -1. TimeLeft is set to 3 first, so that the refill to the full limit
  // shows.
  for (const auto& s : sleeps) {
    p->TimeLeft = 3;
    p->Suspend(s.Ms);
    EXPECT_EQ(p->Delay, s.WantDelay) << s.Ms;
    EXPECT_EQ(p->TimeLeft, p->TimeLimit);
  }
  p->Resume();
  EXPECT_EQ(p->Delay, 0);
  p->State = psActive | psSending;
  p->Stop();
  EXPECT_EQ(p->State, psPassive);  // the whole word: wait flags go too
  p->State = psActive | psReceiving;
  p->Restart();
  EXPECT_EQ(p->State, psRestart);
  delete p;
}

// The test body itself is the UI context, so its locks must leave the registered process's own
// SwitchLock at 0. The count stops at both ends: 65535 on locking, 0 on unlocking once too often.
TEST_F(ProcessRecord, SwitchLockInTheUiContextCountsInMainSwitchLock) {
  Start();
  TProcess* p = Spawn("P", 1, &Idle);
  for (int i = 0; i < 65536; ++i) LockSwitch();
  EXPECT_EQ(MainSwitchLock, 65535);
  EXPECT_EQ(p->SwitchLock, 0);
  MainSwitchLock = 1;
  UnlockSwitch();
  UnlockSwitch();
  EXPECT_EQ(MainSwitchLock, 0);
}

// The result is the bytes divided by 16, rounded down, plus one, so an exact multiple also gains a
// paragraph: 600 gives 37 + 1 = 38, and 16 gives 2.
TEST_F(ProcessRecord, BytesToParas) {
  EXPECT_EQ(BytesToParas(600), 38);
  EXPECT_EQ(BytesToParas(0), 1);
  EXPECT_EQ(BytesToParas(15), 1);
  EXPECT_EQ(BytesToParas(16), 2);
  EXPECT_EQ(BytesToParas(65535), 4096);
}

// Needs no fixture, as the texts are looked up without a running kernel.
TEST(ResultTexts, EveryCodeHasItsTextAndUnknownCodesAreOk) {
  const struct {
    KernelResult Code;
    const char* Text;
  } cases[] = {{krOk, "OK"},
               {krBoxClosed, "Box Is Closed"},
               {krBoxFull, "Box Is Full"},
               {krBoxEmpty, "Box Is Empty"},
               {krBoxNotExist, "Box Not Exist"},
               {krProcessNotFound, "Process Not Found"},
               {krProcessExists, "Process Already Exist"},
               {krTableFull, "System Table Is Full"},
               {8, "OK"},
               {-1, "OK"},
               {32767, "OK"}};
  for (const auto& c : cases) EXPECT_STREQ(ResultText(c.Code), c.Text) << c.Code;
}

using SystemTableOrder = SimKernel;

// Lower numbers come first. C200 is registered after A200 yet stands before it, so among equals
// the order is the reverse of registration.
TEST_F(SystemTableOrder, SortedByPriorityWithNewcomersInFrontOfEquals) {
  Start();
  Spawn("A200", 200, &Idle);
  Spawn("B100", 100, &Idle);
  Spawn("C200", 200, &Idle);
  Spawn("D300", 300, &Idle);
  Spawn("E0", 0, &Idle);
  EXPECT_EQ(TableNames(), "E0,B100,C200,A200,D300");
}

// A null process is accepted as krOk. After a refusal the table is unchanged and the process still
// belongs to the caller, who must delete it.
TEST_F(SystemTableOrder, RegistrationRefusals) {
  Start();
  EXPECT_EQ(StartProcess(nullptr), krOk);
  Spawn("Same", 5, &Idle);
  TProcess* twin = Build("Same");
  EXPECT_EQ(StartProcess(twin), krProcessExists);
  EXPECT_EQ(SystemTable->Count(), 1);
  delete twin;  // still the caller's
  // Starts at 1 because "Same" already holds one place.
  for (int i = 1; i < kSystemTableLimit; ++i) Spawn(("P" + std::to_string(i)).c_str(), 7, &Idle);
  EXPECT_EQ(SystemTable->Count(), kSystemTableLimit);
  TProcess* extra = Build("Extra");
  EXPECT_EQ(StartProcess(extra), krTableFull);
  EXPECT_EQ(SystemTable->Count(), kSystemTableLimit);
  delete extra;
  Stop();
  TProcess* late = Build("Late");  // the kernel has stopped: no table takes it
  EXPECT_EQ(StartProcess(late), krTableFull);
  delete late;
}

// A null list is created by the call and an existing one is reused. The list holds the same
// process pointers as the table, and the caller deletes the list.
TEST_F(SystemTableOrder, CopyGivesTheEntriesInTableOrder) {
  Start();
  Spawn("B", 2, &Idle);
  Spawn("A", 1, &Idle);
  TProcessList* list = nullptr;
  CopySystemTable(list);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->At(0), SystemTable->At(0));
  EXPECT_EQ(list->At(1), SystemTable->At(1));
  Spawn("C", 3, &Idle);
  CopySystemTable(list);  // emptied and filled again
  EXPECT_EQ(list->Count(), 3);
  delete list;
  // Must be null again before the next call, which would otherwise be handed the deleted list.
  list = nullptr;
  Machine.SetHeap(1 << 20, 100);
  CopySystemTable(list);  // low memory: no new list
  EXPECT_EQ(list, nullptr);
}

// Counts destructor runs in a static member, which can still be read after the object is gone.
class TCountedSystemProcess : public TSystemProcess {
 public:
  using TSystemProcess::TSystemProcess;
  ~TCountedSystemProcess() override { ++Destroyed; }
  static inline int Destroyed = 0;
};

// Delete, Lock and Stop leave a system process as it was: still in the table, lock count 0, state
// psRestart. Stopping the kernel destroys it all the same, so sys must not be used after that.
TEST_F(SystemTableOrder, SystemProcessIgnoresDeleteAndTheStopDestroysItAnyway) {
  Start();
  auto* sys = NewProcess<TCountedSystemProcess>("Keyboard", true, 1, 100, 0, 64, &Idle, nullptr);
  ASSERT_EQ(StartProcess(sys), krOk);
  Spawn("Plain", 2, &Idle);
  sys->Delete();
  sys->Lock();
  sys->Stop();
  sys->Restart();
  EXPECT_EQ(SystemTable->Count(), 2);
  EXPECT_EQ(sys->LockCount, 0);
  EXPECT_EQ(sys->State, psRestart);
  TCountedSystemProcess::Destroyed = 0;
  // Taken while both processes still hold their stacks, so the figure after the stop must be
  // lower.
  const std::size_t stacksBefore = StackBytesInUse();
  Stop();
  EXPECT_EQ(TCountedSystemProcess::Destroyed, 1);
  EXPECT_LT(StackBytesInUse(), stacksBefore);
  EXPECT_EQ(SystemTable, nullptr);
}

}  // namespace
}  // namespace quorin::test
