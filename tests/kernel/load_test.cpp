// Processor accounting on the simulated machine. Every body raises its own
// ticks and counts them, so what each flow must have been charged is known
// exactly: a tick is charged to the flow it interrupted, whatever that flow
// was doing and whatever the tick then did.
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "sim_fixture.h"
#include "kernel/core/dispatcher.h"

namespace quorin::test {
namespace {

// Ticks raised, by the first letter of the raiser's name ('U': the UI
// context), and how often each body was entered.
std::array<uint64_t, 128> Raised;
std::array<int, 128> Entries;

void RaiseTickAt(TFlowPlace place) {
  const char* name = GetCurrentName();
  ++Raised[size_t(name[0] == '\0' ? 'U' : name[0])];
  Sim->TickAt(place);
}
void RaiseTick() { RaiseTickAt(TFlowPlace::Safe); }

// Three ticks of work, then a yield; for ever.
void Worker() {
  ++Entries[size_t(GetCurrentName()[0])];
  for (;;) {
    for (int i = 0; i < 3; ++i) RaiseTick();
    Yield();
  }
}

// Never gives up the processor: is punished after its time limit.
void Hog() {
  ++Entries[size_t(GetCurrentName()[0])];
  for (;;) RaiseTick();
}

void Sleeper() {
  for (;;) Sleep(30);
}

// Ticks with its switch lock held, in foreign code (each followed by the
// retries the deferred switch asks for, which are no ticks), under a held
// busy word and on the tick's own handler path; then it works like Worker.
void LockedAndForeign() {
  {
    TSwitchLocked locked;
    for (int i = 0; i < 10; ++i) RaiseTick();
  }
  for (int i = 0; i < 10; ++i) {
    RaiseTickAt(TFlowPlace::Foreign);
    Sim->Retry(true);
  }
  Sim->SetDosBusyWord(0x0001);
  for (int i = 0; i < 10; ++i) RaiseTick();
  Sim->SetDosBusyWord(0);
  for (int i = 0; i < 10; ++i) RaiseTickAt(TFlowPlace::Handler);
  Worker();
}

constexpr uint64_t kAbsent = std::numeric_limits<uint64_t>::max();

class Load : public SimKernel {
 protected:
  void SetUp() override {
    SimKernel::SetUp();
    Raised.fill(0);
    Entries.fill(0);
  }
  const TLoadSnapshot& Snap() {
    TakeLoadSnapshot(*Snapshot);
    return *Snapshot;
  }
  static uint64_t Charged(const TLoadSnapshot& s, const char* name) {
    for (int16_t i = 0; i < s.Count; ++i)
      if (std::strcmp(s.Processes[size_t(i)].Name, name) == 0) return s.Processes[size_t(i)].Ticks;
    return kAbsent;
  }
  // The UI context's turns: a tick, then its idle step.
  static void RunUi(int turns) {
    for (int i = 0; i < turns; ++i) {
      RaiseTick();
      KernelIdle();
    }
  }
  // Every count of s equals the ticks its flow raised, and the total is
  // their sum.
  static void ExpectChargedAsRaised(const TLoadSnapshot& s, const char* names) {
    uint64_t sum = s.MainTicks;
    EXPECT_EQ(s.MainTicks, Raised['U']);
    for (const char* n = names; *n != '\0'; ++n) {
      const char name[2] = {*n, '\0'};
      EXPECT_EQ(Charged(s, name), Raised[size_t(*n)]) << name;
      sum += Raised[size_t(*n)];
    }
    EXPECT_EQ(s.TotalTicks, sum);
  }
  std::unique_ptr<TLoadSnapshot> Snapshot = std::make_unique<TLoadSnapshot>();
};

TEST_F(Load, EachTickIsChargedToTheFlowItInterruptedInEveryMode) {
  for (uint8_t mode : {smReal, smForce, smPseudo}) {
    SCOPED_TRACE(int(mode));
    Raised.fill(0);
    Start(mode, 100);
    Spawn("W", 200, &Worker);
    Spawn("V", 300, &Worker);
    Spawn("S", 100, &Sleeper);
    RunUi(60);
    const TLoadSnapshot& s = Snap();
    EXPECT_GT(Raised['W'], 0u);
    EXPECT_GT(Raised['V'], 0u);
    EXPECT_EQ(Charged(s, "S"), 0u);  // woken often, but no tick found it running
    ExpectChargedAsRaised(s, "WV");
    Stop();
  }
}

TEST_F(Load, LockedAndForeignTicksAreChargedThoughTheySwitchNothing) {
  Start(smReal, 100);
  Spawn("L", 200, &LockedAndForeign);
  // The UI context, holding its own lock and then in foreign code.
  {
    TSwitchLocked locked;
    for (int i = 0; i < 4; ++i) RaiseTick();
    EXPECT_EQ(CurrentProcess, nullptr);
  }
  Yield();  // L raises its ticks of every kind, and then works on
  for (int i = 0; i < 4; ++i) RaiseTickAt(TFlowPlace::Foreign);
  EXPECT_EQ(CurrentProcess, nullptr);
  RunUi(10);
  EXPECT_GT(Raised['L'], 40u);
  ExpectChargedAsRaised(Snap(), "L");
}

TEST_F(Load, ACountSurvivesPunishmentPriorityChangesAndRestarts) {
  Start(smReal, 100);
  TProcess* hog = Spawn("H", 200, &Hog, nullptr, 100);  // punished after 10 of its ticks
  Spawn("W", 300, &Worker);
  RunUi(40);
  EXPECT_EQ(hog->Priority, kPunishedPriority);
  ExpectChargedAsRaised(Snap(), "HW");

  SetPriority("H", 150);
  SetPriority("W", 100);
  RunUi(20);
  ExpectChargedAsRaised(Snap(), "HW");

  ASSERT_EQ(RestartProcess("W"), krOk);
  ASSERT_EQ(RestartProcess("H"), krOk);
  RunUi(20);
  EXPECT_EQ(Entries['W'], 2);
  EXPECT_EQ(Entries['H'], 2);
  ExpectChargedAsRaised(Snap(), "HW");
}

TEST_F(Load, SnapshotsFollowTheTableAndTheKernelsLifetime) {
  // Without a kernel: nothing.
  EXPECT_EQ(Snap().Count, 0);
  EXPECT_EQ(Snap().TotalTicks, 0u);

  Start(smReal, 100);
  Spawn("A", 200, &Worker);
  Spawn("B", 100, &Sleeper);
  RunUi(10);
  const uint32_t oldId = SystemTable->FindByName("A")->Id;
  const uint64_t total = Snap().TotalTicks;
  EXPECT_EQ(Snap().Count, 2);
  EXPECT_EQ(std::strcmp(Snap().Processes[0].Name, "B"), 0);  // table order
  EXPECT_EQ(Snap().Processes[0].Priority, 100);

  // A process that goes takes its count along; the total keeps it. A new
  // process of the same name is another process and counts from 0.
  ASSERT_EQ(DeleteProcess("A"), krOk);
  EXPECT_EQ(Charged(Snap(), "A"), kAbsent);
  EXPECT_EQ(Snap().TotalTicks, total);
  TProcess* again = Spawn("A", 200, &Sleeper);
  EXPECT_NE(again->Id, oldId);
  EXPECT_EQ(Charged(Snap(), "A"), 0u);

  // A new kernel counts from 0.
  Stop();
  Start(smReal, 100);
  EXPECT_EQ(Snap().TotalTicks, 0u);
  EXPECT_EQ(Snap().MainTicks, 0u);
}

}  // namespace
}  // namespace quorin::test
