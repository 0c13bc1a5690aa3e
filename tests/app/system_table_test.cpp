// The System Table window on the simulated machine: its layout and first
// rows, freezing, its commands on the selected row (its own row included),
// the focus after deletions, and rows whose process has gone.
#include <atomic>
#include <cstdio>

#include "app/procwin_fixture.h"
#include "demos/term_processes.h"
#include "systable/system_table_process.h"
#include "tv/scroll_bar.h"

namespace quorin::test {
namespace {

using SystemTable = ProcWindowTest;

[[noreturn]] void SleepForEver() {
  for (;;) Sleep(-1);
}

std::string Term200Name(int back = 0) { return "Term_200 # " + std::to_string(Term200Count - back); }

TEST_F(SystemTable, OpensAtStartFocusedListingEveryProcess) {
  ASSERT_NE(Build(), nullptr);
  ASSERT_NE(SystemTableWindow, nullptr);
  EXPECT_EQ(SystemTableWindow->GetBounds(), tv::TRect(10, 8, 80, 23));
  EXPECT_EQ(Front(), SystemTableWindow);
  EXPECT_TRUE(SystemTableWindow->ListBox->GetState(tv::sfSelected));
  // The first draw, long before the first refresh, shows the real count
  // and rows.
  Pump(1);
  EXPECT_EQ(Screen.Row(10).find("Processes:    4"), 61u) << Screen.Row(10);
  EXPECT_NE(ShownRow("...Keyboard").find("   102  ...Keyboard"), std::string::npos) << Screen.Screen();
  RunMs(300);
  EXPECT_NE(ShownRow("...Mouse").find("   101  ...Mouse         Active"), std::string::npos) << ShownRow("...Mouse");
  EXPECT_NE(ShownRow("...Keyboard").find("   102  ...Keyboard"), std::string::npos);
  EXPECT_NE(ShownRow("Heap View").find("   110  Heap View        Suspend"), std::string::npos);
  EXPECT_NE(ShownRow("System Table").find("   110  System Table     Active                -"), std::string::npos)
      << ShownRow("System Table");
  EXPECT_EQ(Screen.Row(10).find("Processes:    4"), 61u) << Screen.Row(10);
  EXPECT_EQ(Screen.Row(12).find(kSystemTableHeader), 12u) << Screen.Row(12);

  // Once open, the command brings it forward instead of opening another.
  Command(cmTerm200);
  Command(cmSystemTable);
  EXPECT_EQ(Front(), SystemTableWindow);
  int tables = 0;
  for (int i = 0; i < App->Desktop->Count(); ++i) tables += dynamic_cast<TSystemTableWindow*>(App->Desktop->At(i)) != nullptr;
  EXPECT_EQ(tables, 1);
}

TEST_F(SystemTable, LockingItsProcessFreezesTheListUntilUnlockedAsOften) {
  ASSERT_NE(Build(), nullptr);
  RunMs(300);
  TProcessListBox* list = SystemTableWindow->ListBox;
  const int rows = list->Range;
  // The local menu's keys, typed while the window is active.
  Screen.PushKey(tv::kbCtrlDel);
  Screen.PushKey(tv::kbCtrlDel);
  RunMs(100);
  Command(cmTerm200);
  RunMs(1500);
  EXPECT_EQ(list->Range, rows) << "frozen";
  DrawTable();
  EXPECT_NE(ShownRow("System Table").find(" Lock (2) "), std::string::npos) << ShownRow("System Table");

  Screen.PushKey(tv::kbCtrlIns);
  RunMs(1500);
  EXPECT_EQ(list->Range, rows) << "still frozen";
  DrawTable();
  EXPECT_NE(ShownRow("System Table").find(" Lock (1) "), std::string::npos) << ShownRow("System Table");

  Screen.PushKey(tv::kbCtrlIns);
  RunMs(800);
  EXPECT_EQ(list->Range, rows + 1) << "refreshed again";
  EXPECT_NE(ShownRow("System Table").find(" Active "), std::string::npos) << ShownRow("System Table");
}

TEST_F(SystemTable, ItsOwnRowIgnoresStopAndRestartAndDeleteClosesTheWindow) {
  ASSERT_NE(Build(), nullptr);
  RunMs(300);
  TProcess* refresh = FindProcess(kSystemTableName);
  ASSERT_TRUE(FocusRow(kSystemTableName));
  TableCommand(cmStStop);
  TableCommand(cmStRestart);
  EXPECT_EQ(refresh->State & psRunMask, psActive);
  ASSERT_TRUE(FocusRow(kSystemTableName));
  // A change of its own priority lasts one cycle.
  TableCommand(cmStPriorityUp);
  EXPECT_EQ(PriorityOf(kSystemTableName), 100);
  RunMs(800);
  EXPECT_EQ(PriorityOf(kSystemTableName), 110);

  ASSERT_TRUE(FocusRow(kSystemTableName));
  TableCommand(cmStDelete);
  EXPECT_EQ(SystemTableWindow, nullptr);
  EXPECT_EQ(FindProcess(kSystemTableName), nullptr);
  for (int i = 0; i < App->Desktop->Count(); ++i)
    EXPECT_EQ(dynamic_cast<TSystemTableWindow*>(App->Desktop->At(i)), nullptr);
  // It can be opened again.
  Command(cmSystemTable);
  EXPECT_NE(SystemTableWindow, nullptr);
  EXPECT_NE(FindProcess(kSystemTableName), nullptr);
}

TEST_F(SystemTable, DeletingItsProcessByNameClosesTheWindowToo) {
  ASSERT_NE(Build(), nullptr);
  RunMs(300);
  EXPECT_EQ(DeleteProcess(kSystemTableName), krOk);
  EXPECT_EQ(SystemTableWindow, nullptr);
  EXPECT_EQ(FindProcess(kSystemTableName), nullptr);
  RunMs(100);
}

TEST_F(SystemTable, PriorityCommandsMoveByTenAndLeaveAPunishedProcess) {
  ASSERT_NE(Build(), nullptr);
  Command(cmTerm200);
  RunMs(800);
  const std::string name = Term200Name();
  ASSERT_TRUE(FocusRow(name));
  TableCommand(cmStPriorityUp);
  EXPECT_EQ(PriorityOf(name.c_str()), 190);
  TableCommand(cmStPriorityDown);
  TableCommand(cmStPriorityDown);
  EXPECT_EQ(PriorityOf(name.c_str()), 210);
  {
    TSwitchLocked locked;
    FindProcess(name.c_str())->Priority = kPunishedPriority;  // as an overrun leaves it
  }
  TableCommand(cmStPriorityUp);
  TableCommand(cmStPriorityDown);
  EXPECT_EQ(PriorityOf(name.c_str()), kPunishedPriority);
}

TEST_F(SystemTable, LockUnlockResumeAndDeleteActOnTheSelectedRow) {
  ASSERT_NE(Build(), nullptr);
  Command(cmTerm200);
  RunMs(800);
  const std::string name = Term200Name();
  TProcess* p = FindProcess(name.c_str());
  ASSERT_TRUE(FocusRow(name));
  TableCommand(cmStLock);
  EXPECT_EQ(p->LockCount, 1);
  TableCommand(cmStUnlock);
  EXPECT_EQ(p->LockCount, 0);
  SuspendProcess(name.c_str(), -1);
  RunMs(800);
  ASSERT_TRUE(FocusRow(name));
  EXPECT_NE(ShownRow(name).find(" Suspend  Forever "), std::string::npos) << ShownRow(name);
  TableCommand(cmStResume);
  EXPECT_EQ(p->Delay, 0);
  EXPECT_EQ(Lines(Term(name)).back(), "Resumed");
  TableCommand(cmStDelete);
  EXPECT_EQ(FindProcess(name.c_str()), nullptr);
  EXPECT_NE(Term(name), nullptr) << "the window stays";
}

TEST_F(SystemTable, SelectBringsAProcessWindowForwardAndDoesNothingForOthers) {
  ASSERT_NE(Build(), nullptr);
  Command(cmTerm200);
  Command(cmTerm200);
  RunMs(800);
  TTermWindow* first = Term(Term200Name(1));
  ASSERT_TRUE(FocusRow(Term200Name(1)));
  TableCommand(cmStSelect);
  EXPECT_EQ(Front(), first);
  EXPECT_EQ(App->Desktop->Current, first);

  ASSERT_TRUE(FocusRow("...Keyboard"));
  TableCommand(cmStSelect);
  EXPECT_EQ(Front(), SystemTableWindow);
  // "Heap View" has a view as its parameter, but not a window on the desktop.
  ASSERT_TRUE(FocusRow("Heap View"));
  TableCommand(cmStSelect);
  EXPECT_EQ(Front(), SystemTableWindow);
}

TEST_F(SystemTable, TheFocusFollowsTheRowPositionAfterDeletions) {
  ASSERT_NE(Build(), nullptr);
  Command(cmTerm200);
  Command(cmTerm200);
  Command(cmTerm200);
  RunMs(800);
  TProcessListBox* list = SystemTableWindow->ListBox;
  const int rows = list->Range;
  list->FocusItemNum(rows - 1);
  DeleteProcess(Term200Name(0).c_str());
  DeleteProcess(Term200Name(1).c_str());
  RunMs(800);
  EXPECT_EQ(list->Range, rows - 2);
  EXPECT_EQ(list->Focused, rows - 3) << "the new last row";

  list->FocusItemNum(1);
  DeleteProcess(Term200Name(2).c_str());
  RunMs(800);
  EXPECT_EQ(list->Focused, 1) << "the position, not the process";
}

// A process that goes deeper into its stack on demand.
std::atomic<bool> DigNow{false};

void DigDeeper(int depth) {
  volatile char pad[512];
  pad[0] = char(depth);
  if (depth > 0) DigDeeper(depth - 1);
  pad[1] = pad[0];
}

[[noreturn]] void DiggerBody() {
  for (;;) {
    if (DigNow) DigDeeper(6);
    Sleep(20);
  }
}

// The stack field as shown for name (the row's last 8 characters).
std::string ShownStack(const std::string& shown, const std::string& name) {
  const size_t at = shown.find("  " + name + " ");
  return at == std::string::npos ? "" : shown.substr(at - 6 + 55, 8);
}

// The refresh reads each stack once for the copy and the drawing together;
// a stack used deeper after it shows at the next drawing all the same.
TEST_F(SystemTable, EveryDrawingShowsTheStackAsItIsThen) {
  ASSERT_NE(Build(), nullptr);
  DigNow = false;
  TProcess* digger = NewProcess<TProcess>("Digger", true, int16_t(120), uint16_t(500), uint16_t(0),
                                          BytesToParas(8000), &DiggerBody, nullptr);
  ASSERT_EQ(StartProcess(digger), krOk);
  const auto scanned = [&] {
    TSwitchLocked locked;
    char figure[16];
    std::snprintf(figure, sizeof figure, "%8u", unsigned(StackFree(digger)));
    return std::string(figure);
  };
  RunMs(800);
  const std::string before = scanned();
  EXPECT_EQ(ShownStack(ShownRow("Digger"), "Digger"), before) << ShownRow("Digger");
  // The list stays as the last refresh left it; only drawings read now.
  LockProcess(kSystemTableName);
  DigNow = true;
  RunMs(100);
  const std::string after = scanned();
  ASSERT_NE(after, before) << "the process used more of its stack";
  DrawTable();
  EXPECT_EQ(ShownStack(ShownRow("Digger"), "Digger"), after) << ShownRow("Digger");
  UnlockProcess(kSystemTableName);
  DigNow = false;
}

TEST_F(SystemTable, ARowWhoseProcessWentSinceTheRefreshIsNeverReadNorActedOn) {
  ASSERT_NE(Build(), nullptr);
  Command(cmTerm200);
  RunMs(800);
  const std::string name = Term200Name();
  ASSERT_TRUE(FocusRow(name));
  DeleteProcess(name.c_str());
  // A new process takes the name before the next refresh; the row still
  // stands for the one that went (priority 200).
  TProcess* stranger = NewProcess<TProcess>(name.c_str(), true, int16_t(300), uint16_t(500), uint16_t(0),
                                            BytesToParas(2000), &SleepForEver, nullptr);
  ASSERT_EQ(StartProcess(stranger), krOk);
  DrawTable();
  EXPECT_NE(ShownRow(name).find("   200  " + name), std::string::npos) << "drawn from the refresh's copy";
  for (uint16_t command : {cmStLock, cmStStop, cmStPriorityUp, cmStDelete, cmStSelect}) TableCommand(command);
  EXPECT_EQ(stranger->LockCount, 0);
  EXPECT_EQ(stranger->State & psRunMask, psActive);
  EXPECT_EQ(stranger->Priority, 300);
  EXPECT_EQ(FindProcess(name.c_str()), stranger);
  EXPECT_EQ(Front(), SystemTableWindow);
}

TEST_F(SystemTable, CommandsOnAnEmptyListDoNothing) {
  ASSERT_NE(Build(), nullptr);
  // An empty list, as when memory is too low for the copy of the table.
  SystemTableWindow->ShowSnapshot(nullptr);
  for (uint16_t command : {cmStLockTable, cmStLock, cmStDelete}) TableCommand(command);
  EXPECT_EQ(FindProcess(kSystemTableName)->LockCount, 0);
  EXPECT_NE(SystemTableWindow, nullptr);
}

TEST_F(SystemTable, TheHeaderScrollsSidewaysWithTheList) {
  ASSERT_NE(Build(), nullptr);
  RunMs(300);
  TProcessListBox* list = SystemTableWindow->ListBox;
  ASSERT_EQ(list->HScrollBar, SystemTableWindow->Header->HScrollBar);
  list->HScrollBar->SetValue(100);
  EXPECT_EQ(list->HScrollBar->Value, 40);
  Pump(1);
  EXPECT_EQ(Screen.Row(12).substr(12, 26), std::string(kSystemTableHeader).substr(40)) << Screen.Row(12);
  std::string first;
  list->GetText(first, 0, 0);
  EXPECT_EQ(Screen.Row(14).substr(12, first.size() - 40), first.substr(40)) << Screen.Row(14);
}

}  // namespace
}  // namespace quorin::test
