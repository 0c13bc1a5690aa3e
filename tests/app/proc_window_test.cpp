// Process windows and terminal processes on the simulated machine: the
// window starts and deletes its process, refuses what it cannot start, acts
// on its process by name, and the terminals print what they should.
#include <cstdlib>
#include <set>

#include "app/procwin_fixture.h"
#include "demos/term_processes.h"

namespace quorin::test {
namespace {

[[noreturn]] void SleepForEver() {
  for (;;) Sleep(-1);
}

TTermProcess* NewTermProcess(const char* name) {
  return NewProcess<TTermProcess>(name, true, int16_t(300), uint16_t(500), uint16_t(0), BytesToParas(2500),
                                  &SleepForEver, nullptr);
}

TEST_F(ProcWindowTest, AWindowThatCannotStartItsProcessIsNotMadeAndDeletesNothing) {
  ASSERT_NE(Build(), nullptr);
  const std::string table = TableNames();
  TSwitchLocked locked;
  // The name is taken: the new process goes, the registered one stays.
  EXPECT_EQ(NewProcWindow<TTermWindow>(NewTermProcess("Heap View"), tv::TRect(0, 0, 40, 10), "x"), nullptr);
  EXPECT_EQ(TableNames(), table);
  EXPECT_EQ(NewProcWindow<TTermWindow>(nullptr, tv::TRect(0, 0, 40, 10), "x"), nullptr);

  TTermProcess* p = NewTermProcess("Low");
  ASSERT_NE(p, nullptr);
  Sim.SetHeap(16383, 16383);
  EXPECT_EQ(NewProcWindow<TTermWindow>(p, tv::TRect(0, 0, 40, 10), "x"), nullptr);
  EXPECT_EQ(TableNames(), table);
  // A launch on low memory makes nothing, but its number is used up.
  const uint16_t before = Term200Count;
  const int windows = App->Desktop->Count();
  StartTerm200();
  EXPECT_EQ(Term200Count, before + 1);
  EXPECT_EQ(App->Desktop->Count(), windows);
  EXPECT_EQ(TableNames(), table);
}

TEST_F(ProcWindowTest, TerminalsAreNumberedPerKindAndNamedLikeTheirWindows) {
  ASSERT_NE(Build(), nullptr);
  const uint16_t t200 = Term200Count, bad = TermBadCount, random = TermRandomCount;
  Command(cmTerm200);
  Command(cmTermBad);
  Command(cmTerm200);
  Command(cmTermRandom);
  for (const std::string& name : {"Term_200 # " + std::to_string(t200 + 1), "Term_200 # " + std::to_string(t200 + 2),
                                  "Term_Bad # " + std::to_string(bad + 1),
                                  "Term_Random # " + std::to_string(random + 1)}) {
    SCOPED_TRACE(name);
    TTermWindow* w = Term(name);
    ASSERT_NE(w, nullptr);
    TProcess* p = FindProcess(name.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ParamView(p->Param), w);
    EXPECT_EQ(w->Size, (tv::TPoint{40, 10}));
    EXPECT_TRUE(w->Options & tv::ofTileable);
  }
  EXPECT_EQ(PriorityOf(("Term_200 # " + std::to_string(t200 + 1)).c_str()), 200);
  EXPECT_EQ(PriorityOf(("Term_Random # " + std::to_string(random + 1)).c_str()), 400);
  EXPECT_EQ(PriorityOf(("Term_Bad # " + std::to_string(bad + 1)).c_str()), 500);
  // Closed before Term_Bad ever runs: on this machine nothing would take
  // the processor back from it.
}

TEST_F(ProcWindowTest, Term200PrintsTheClockOnceASecondEachLineAfterSuspended) {
  ASSERT_NE(Build(), nullptr);
  Command(cmTerm200);
  const std::string name = "Term_200 # " + std::to_string(Term200Count);
  RunMs(4600);
  const std::vector<std::string> lines = Lines(Term(name));
  // The sleep of WaitForWindow, then Suspended and a line each second.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Suspended");
  EXPECT_EQ(lines[2], name + " :     1.510 s");
  int32_t last = -1;
  for (size_t i = 1; i + 1 < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], "Suspended");
    const std::string& line = lines[i + 1];
    ASSERT_EQ(line.rfind(name + " :", 0), 0u) << line;
    ASSERT_EQ(line.size(), name.size() + 2 + 10 + 2) << line;
    EXPECT_EQ(line.substr(line.size() - 2), " s");
    const std::string stamp = line.substr(name.size() + 2, 10);
    EXPECT_EQ(stamp[6], '.') << line;
    const int32_t ms = std::atoi(stamp.substr(0, 6).c_str()) * 1000 + std::atoi(stamp.substr(7).c_str());
    if (last >= 0) {
      EXPECT_NEAR(ms - last, 1000, 20) << line;
    }
    last = ms;
  }
}

TEST_F(ProcWindowTest, ActionsOnATerminalWindowActOnItsProcessAndPrintNotices) {
  ASSERT_NE(Build(), nullptr);
  Command(cmTerm200);
  const std::string name = "Term_200 # " + std::to_string(Term200Count);
  TTermWindow* w = Term(name);
  RunMs(700);
  TProcess* p = FindProcess(name.c_str());
  ASSERT_NE(p, nullptr);

  Command(cmResume);  // not suspended by the user: the notice comes all the same
  EXPECT_EQ(Lines(w).back(), "Resumed");
  Command(cmSuspend);
  EXPECT_EQ(Lines(w).back(), "Suspended");
  EXPECT_EQ(p->Delay, MsToTicks(15000));
  Command(cmStop);
  EXPECT_EQ(Lines(w).back(), "Stopped");
  EXPECT_EQ(p->State & psRunMask, psPassive);
  Command(cmRestart);
  EXPECT_EQ(p->State & psRunMask, psRestart);
  // A broadcast carries an Actions command as well as a command does.
  tv::TEvent lock = CommandEvent(tv::evBroadcast, cmLock);
  App->HandleEvent(lock);
  EXPECT_EQ(lock.What, tv::evNothing);
  EXPECT_EQ(p->LockCount, 1);
  Command(cmUnlock);
  EXPECT_EQ(p->LockCount, 0);

  Command(cmDelete);
  EXPECT_EQ(Term(name), nullptr);
  EXPECT_EQ(FindProcess(name.c_str()), nullptr);
}

TEST_F(ProcWindowTest, AWindowOutlivesItsDeletedProcessAndClosingItDeletesNothingElse) {
  ASSERT_NE(Build(), nullptr);
  Command(cmTerm200);
  const std::string name = "Term_200 # " + std::to_string(Term200Count);
  RunMs(700);
  DeleteProcess(name.c_str());
  const std::string table = TableNames();
  Command(cmLock);  // finds no process
  EXPECT_EQ(TableNames(), table);
  Command(cmDelete);
  EXPECT_EQ(Term(name), nullptr);
  EXPECT_EQ(TableNames(), table);
}

TEST_F(ProcWindowTest, CloseAllClosesTerminalsAndLeavesTheSystemTable) {
  ASSERT_NE(Build(), nullptr);
  Command(cmTerm200);
  Command(cmTermRandom);
  RunMs(100);
  Command(tv::cmCloseAll);
  EXPECT_EQ(TableNames(), "...Mouse,...Keyboard,System Table,Heap View");
  EXPECT_NE(SystemTableWindow, nullptr);
}

TEST_F(ProcWindowTest, TermRandomTakesANewPriorityFrom400To449AfterEveryLine) {
  std::srand(7);
  ASSERT_NE(Build(), nullptr);
  Command(cmTermRandom);
  const std::string name = "Term_Random # " + std::to_string(TermRandomCount);
  TTermWindow* w = Term(name);
  std::set<uint16_t> seen;
  size_t lines = 0;
  for (int turn = 0; turn < 1000 && seen.size() < 6; ++turn) {
    Pump(1);
    const uint16_t priority = PriorityOf(name.c_str());
    EXPECT_GE(priority, 400);
    EXPECT_LE(priority, 449);
    if (Lines(w).size() != lines) {
      lines = Lines(w).size();
      seen.insert(priority);
    }
  }
  EXPECT_GE(seen.size(), 3u) << "the priority changes after lines";
}

class PseudoApp : public TDemoApp {
 public:
  bool SetupKernel() override {
    KernelMode = smPseudo;
    TickRate = 100;
    return true;
  }
};

TEST_F(ProcWindowTest, TermBadInThePseudoModePrintsAboutOnceASecond) {
  ASSERT_NE(Build<PseudoApp>(), nullptr);
  Command(cmTermBad);
  const std::string name = "Term_Bad # " + std::to_string(TermBadCount);
  RunMs(3300);
  const std::vector<std::string> lines = Lines(Term(name));
  // Suspended (its window), then a line and Suspended each second.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_LE(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Suspended");
  // Two clock readings one after the other: nothing came between them.
  EXPECT_EQ(lines[1], name + " :   .  0 :    .500 s");
  for (size_t i = 1; i + 1 < lines.size(); i += 2) {
    EXPECT_EQ(lines[i].rfind(name + " :   .  0 : ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i + 1], "Suspended");
  }
}

}  // namespace
}  // namespace quorin::test
