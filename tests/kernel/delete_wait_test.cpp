// A Delete that waits before it completes, as a copy's does while its
// files are closed through the file service: other flows act on the process
// in between, and none of them may destroy it under the deleter.
#include <string>

#include "agent.h"

namespace quorin::test {
namespace {

// Counts what happened to the processes of a test.
struct TDeleteLog {
  int Entered = 0;    // Delete calls begun
  int Destroyed = 0;  // destructor runs
};
TDeleteLog Log;

// A process whose Delete yields a few times before the kernel's part.
class TSlowDelete : public TProcess {
 public:
  using TProcess::TProcess;
  ~TSlowDelete() override { ++Log.Destroyed; }
  void Delete() override {
    ++Log.Entered;
    for (int i = 0; i < kWaitTurns; ++i) Yield();
    TProcess::Delete();
  }
  static constexpr int kWaitTurns = 4;
};

// A process whose Delete hands the work to a second delete by name from the
// same flow, as a window bound to its process does when it closes.
class TDeleteByNameAgain : public TProcess {
 public:
  using TProcess::TProcess;
  ~TDeleteByNameAgain() override { ++Log.Destroyed; }
  void Delete() override {
    ++Log.Entered;
    if (!Again) {
      Again = true;
      EXPECT_EQ(DeleteProcess(Name.get()), krOk);
      return;  // nothing of this process is touched after the inner delete
    }
    TProcess::Delete();
  }
  bool Again = false;
};

class DeleteWhileWaiting : public AgentKernel {
 protected:
  void SetUp() override {
    AgentKernel::SetUp();
    Log = {};
    Start(smReal, 100);
  }
  // A registered agent of type P (its body carries out the test's actions).
  template <class P>
  static TAgent& AgentOf(std::deque<TAgent>& agents, const char* name, int16_t priority) {
    TAgent& agent = agents.emplace_back();
    agent.Process = NewProcess<P>(name, true, priority, 500, 0, BytesToParas(8192), &AgentBody, &agent);
    EXPECT_NE(agent.Process, nullptr);
    EXPECT_EQ(StartProcess(agent.Process), krOk);
    return agent;
  }
  // Turns of the UI context until the agent's action returned.
  static bool YieldUntilDone(const TAgent& agent) {
    for (int i = 0; i < 50 && !agent.Done; ++i) Yield();
    return agent.Done;
  }
};

TEST_F(DeleteWhileWaiting, OtherFlowsFindItGoneAndTheFirstDeleteCompletes) {
  TAgent& deleter = Agent("Deleter", 10);
  AgentOf<TSlowDelete>(Agents, "Slow", 20);
  Yield();  // both started
  KernelResult first = krBoxEmpty;
  uint16_t seenByDeleter = 0;
  Run(deleter, [&] {
    first = DeleteProcess("Slow");
    seenByDeleter = GetPriority("Slow");  // gone by now
  });
  ASSERT_EQ(Log.Entered, 1);  // the deleter waits inside Slow's Delete
  ASSERT_FALSE(deleter.Done);

  // Every control call of the UI context finds nothing: no second Delete,
  // nothing changed on a process that is on its way out.
  struct TCall {
    const char* What;
    KernelResult (*Call)(const char*);
  };
  const TCall calls[] = {
      {"delete", &DeleteProcess}, {"lock", &LockProcess},       {"unlock", &UnlockProcess},
      {"stop", &StopProcess},     {"restart", &RestartProcess}, {"resume", &ResumeProcess},
  };
  for (const TCall& c : calls) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Call("Slow"), krProcessNotFound);
  }
  EXPECT_EQ(SuspendProcess("Slow", 100), krProcessNotFound);
  EXPECT_EQ(GetPriority("Slow"), kNoPriority);
  SetPriority("Slow", 5);
  ChangePriority("Slow", -5);
  EXPECT_EQ(Log.Entered, 1);
  // Still registered: the name stays taken.
  TProcess* slow = FindProcess("Slow");
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(slow->Priority, 20);
  EXPECT_EQ(slow->LockCount, 0);
  EXPECT_EQ(slow->State & psRunMask, psActive);
  TProcess* twin = NewProcess<TProcess>("Slow", true, 1, 500, 0, BytesToParas(4096), &AgentBody, nullptr);
  EXPECT_EQ(StartProcess(twin), krProcessExists);
  delete twin;

  ASSERT_TRUE(YieldUntilDone(deleter));
  EXPECT_EQ(first, krOk);
  EXPECT_EQ(seenByDeleter, kNoPriority);
  EXPECT_EQ(Log.Entered, 1);
  EXPECT_EQ(Log.Destroyed, 1);
  EXPECT_EQ(FindProcess("Slow"), nullptr);
}

TEST_F(DeleteWhileWaiting, TheDeleterStillReachesItByName) {
  TAgent& deleter = Agent("Deleter", 10);
  AgentOf<TDeleteByNameAgain>(Agents, "Twice", 20);
  Yield();
  KernelResult r = krBoxEmpty;
  Run(deleter, [&] { r = DeleteProcess("Twice"); });
  ASSERT_TRUE(YieldUntilDone(deleter));
  EXPECT_EQ(r, krOk);
  EXPECT_EQ(Log.Entered, 2);
  EXPECT_EQ(Log.Destroyed, 1);
  EXPECT_EQ(FindProcess("Twice"), nullptr);
}

TEST_F(DeleteWhileWaiting, AProcessDeletingItselfMeanwhileWaitsForTheFirstDelete) {
  TAgent& deleter = Agent("Deleter", 10);
  TAgent& slow = AgentOf<TSlowDelete>(Agents, "Slow", 20);
  Yield();
  Run(deleter, [] { DeleteProcess("Slow"); });
  ASSERT_EQ(Log.Entered, 1);
  bool returned = false;
  Run(slow, [&] {
    DeleteProcess("");
    returned = true;
  });
  ASSERT_TRUE(YieldUntilDone(deleter));
  EXPECT_FALSE(returned);
  EXPECT_EQ(Log.Entered, 1);
  EXPECT_EQ(Log.Destroyed, 1);
  EXPECT_EQ(FindProcess("Slow"), nullptr);
}

TEST_F(DeleteWhileWaiting, TheMarkLapsesWithADeleterThatIsDeletedMeanwhile) {
  TAgent& deleter = Agent("Deleter", 10);
  AgentOf<TSlowDelete>(Agents, "Slow", 20);
  Yield();
  Run(deleter, [] { DeleteProcess("Slow"); });
  ASSERT_EQ(Log.Entered, 1);
  // The deleter never resumes: nobody finishes the first Delete.
  ASSERT_EQ(DeleteProcess("Deleter"), krOk);
  EXPECT_EQ(DeleteProcess("Slow"), krOk);
  EXPECT_EQ(Log.Entered, 2);
  EXPECT_EQ(Log.Destroyed, 1);
  EXPECT_EQ(FindProcess("Slow"), nullptr);
}

void Idle() {
  for (;;) Yield();
}

// Its mark is gone with the Delete that kept it: other flows reach it again.
TEST_F(DeleteWhileWaiting, AProcessWhoseDeleteKeepsItStaysUnderControl) {
  ASSERT_EQ(StartProcess(NewProcess<TSystemProcess>("Keyboard", true, 1, 100, 0, 64, &Idle, nullptr)), krOk);
  TAgent& other = Agent("Other", 10);
  Yield();
  ASSERT_EQ(DeleteProcess("Keyboard"), krOk);
  KernelResult r = krBoxEmpty;
  Run(other, [&] { r = SuspendProcess("Keyboard", 100); });
  ASSERT_TRUE(other.Done);
  EXPECT_EQ(r, krOk);
  EXPECT_EQ(ResumeProcess("Keyboard"), krOk);
  EXPECT_EQ(DeleteProcess("Keyboard"), krOk);
}

}  // namespace
}  // namespace quorin::test
