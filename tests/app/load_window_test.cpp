// The Load window: the shares between two load snapshots (matching,
// rounding, sorting, the row text), and the window in the application on
// the simulated machine (one at most, its refresh, processes coming and
// going, closing).
#include <numeric>
#include <string>
#include <vector>

#include "app/demo_commands.h"
#include "app/procwin_fixture.h"
#include "app/load_window.h"

namespace quorin::test {
namespace {

struct TFlow {
  const char* Name;
  uint32_t Id;
  uint64_t Ticks;
};

TLoadSnapshot Snapshot(uint64_t mainTicks, std::vector<TFlow> flows) {
  TLoadSnapshot s;
  s.MainTicks = mainTicks;
  for (const TFlow& f : flows) {
    TProcessLoad& p = s.Processes[size_t(s.Count++)];
    p.Id = f.Id;
    p.Ticks = f.Ticks;
    std::snprintf(p.Name, sizeof p.Name, "%s", f.Name);
  }
  return s;
}

std::string Shown(const std::vector<TLoadShare>& shares) {
  std::string s;
  for (const TLoadShare& share : shares)
    s += share.Name + "=" + std::to_string(share.Ticks) + ":" + std::to_string(share.Percent) + " ";
  return s;
}

TEST(LoadShares, MatchByIdRoundToAHundredAndSortByShare) {
  struct Case {
    const char* What;
    TLoadSnapshot Before, After;
    const char* Want;
  };
  const Case cases[] = {
      {"a new process counts from 0, a process gone has no row, the largest remainder takes the rounding",
       Snapshot(0, {{"A", 1, 10}, {"B", 2, 5}, {"Gone", 3, 7}}),
       Snapshot(20, {{"A", 1, 40}, {"B", 2, 5}, {"C", 4, 10}}),
       "A=30:50 (UI context)=20:33 C=10:17 B=0:0 "},
      {"equal shares keep table order, the UI context after the processes",
       Snapshot(0, {{"X", 1, 0}, {"Y", 2, 0}}), Snapshot(1, {{"X", 1, 1}, {"Y", 2, 1}}),
       "X=1:34 Y=1:33 (UI context)=1:33 "},
      {"a new process of an old name is another process",
       Snapshot(0, {{"T", 1, 90}}), Snapshot(10, {{"T", 2, 30}}), "T=30:75 (UI context)=10:25 "},
      {"counts below the earlier ones (a new kernel) count from 0",
       Snapshot(500, {{"K", 1, 900}}), Snapshot(3, {{"K", 1, 1}}), "(UI context)=3:75 K=1:25 "},
      {"no tick in between: all 0", Snapshot(7, {{"Q", 1, 4}}), Snapshot(7, {{"Q", 1, 4}}),
       "Q=0:0 (UI context)=0:0 "},
      {"only the UI context", Snapshot(0, {}), Snapshot(100, {}), "(UI context)=100:100 "},
  };
  for (const Case& c : cases) {
    const std::vector<TLoadShare> shares = LoadShares(c.Before, c.After);
    EXPECT_EQ(Shown(shares), c.Want) << c.What;
  }
  // Many small shares still add up to exactly 100.
  std::vector<TFlow> many;
  for (uint32_t i = 0; i < 255; ++i) many.push_back({"P", i + 1, 1 + i % 3});
  const std::vector<TLoadShare> shares = LoadShares(Snapshot(0, {}), Snapshot(7, many));
  EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), 0, [](int n, const TLoadShare& s) { return n + s.Percent; }),
            100);
}

TEST(LoadShares, RowTextShowsNamePercentageAndABarOfBlocks) {
  const std::string full(20, char(219));
  struct Case {
    TLoadShare Share;
    int Cells;
    std::string Want;
  };
  const Case cases[] = {
      {{"Term_Bad # 1", 0, 100}, 20, "Term_Bad # 1         100 % " + full},
      {{"A", 0, 50}, 21, "A                     50 % " + std::string(10, char(219)) + char(221)},
      {{"A", 0, 3}, 20, "A                      3 % " + std::string(1, char(221))},
      {{"A", 0, 2}, 20, "A                      2 % " + std::string(1, char(221))},
      {{"A", 0, 1}, 20, "A                      1 % "},
      {{"A", 0, 0}, 20, "A                      0 % "},
      {{"A", 0, 80}, -5, "A                     80 % "},
      {{"A name longer than twenty", 0, 7}, 0, "A name longer than t   7 % "},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadRowText(c.Share, c.Cells), c.Want) << c.Share.Name << " " << c.Share.Percent;
}

TSimMachine* Machine = nullptr;

// Never gives up the processor and raises its own ticks, so they are
// charged to it.
[[noreturn]] void Spinner() {
  for (;;) Machine->Tick();
}

class LoadWindowTest : public ProcWindowTest {
 protected:
  void SetUp() override {
    ProcWindowTest::SetUp();
    Machine = &Sim;
  }
  static const std::vector<TLoadShare>& Rows() { return LoadWindow->List->Rows(); }
  static int RowOf(const std::string& name) {
    for (size_t i = 0; i < Rows().size(); ++i)
      if (Rows()[i].Name == name) return int(i);
    return -1;
  }
};

TEST_F(LoadWindowTest, OpensOnceAndShowsEveryFlowSortedAddingUpTo100) {
  ASSERT_NE(Build(), nullptr);
  EXPECT_EQ(LoadWindow, nullptr);
  // The Window menu's key.
  Screen.PushKey(tv::kbF4);
  RunMs(50);
  ASSERT_NE(LoadWindow, nullptr);
  TLoadWindow* first = LoadWindow;
  EXPECT_EQ(Front(), first);
  EXPECT_NE(FindProcess(kLoadName), nullptr);
  Command(cmSystemTable);
  Command(cmLoad);
  EXPECT_EQ(LoadWindow, first);
  EXPECT_EQ(Front(), first);

  {
    TSwitchLocked locked;
    TProcess* spinner = NewProcess<TProcess>("Spinner", true, 300, 500, 0, BytesToParas(2000), &Spinner, nullptr);
    ASSERT_EQ(StartProcess(spinner), krOk);
  }
  RunMs(2500);
  ASSERT_FALSE(Rows().empty());
  int sum = 0;
  for (size_t i = 0; i < Rows().size(); ++i) {
    sum += Rows()[i].Percent;
    if (i > 0) {
      EXPECT_GE(Rows()[i - 1].Ticks, Rows()[i].Ticks) << i;
    }
  }
  EXPECT_EQ(sum, 100);
  // It is punished every 50 of its ticks and then sleeps as long, while
  // the idle UI context takes the ticks: the two share the top.
  ASSERT_GE(RowOf("Spinner"), 0) << Shown(Rows());
  EXPECT_LE(RowOf("Spinner"), 1) << Shown(Rows());
  EXPECT_GT(Rows()[size_t(RowOf("Spinner"))].Percent, 30) << Shown(Rows());
  EXPECT_GE(RowOf(kUiContextName), 0);
  EXPECT_GE(RowOf("System Table"), 0);
  // Drawn on the screen with its bar.
  bool drawn = false;
  for (int y = 0; y < Screen.Height(); ++y)
    drawn = drawn || Screen.Row(y).find("Spinner ") != std::string::npos;
  EXPECT_TRUE(drawn);

  // A process that ends drops out at the next refresh.
  ASSERT_EQ(DeleteProcess("Spinner"), krOk);
  RunMs(1100);
  EXPECT_EQ(RowOf("Spinner"), -1);
  sum = 0;
  for (const TLoadShare& r : Rows()) sum += r.Percent;
  EXPECT_EQ(sum, 100);
}

TEST_F(LoadWindowTest, ClosingDeletesItsProcessAndAllowsANewOne) {
  ASSERT_NE(Build(), nullptr);
  Command(cmLoad);
  ASSERT_NE(LoadWindow, nullptr);
  RunMs(1600);
  EXPECT_FALSE(Rows().empty());
  // Nothing else runs: the UI context's row has the whole bar, which ends
  // one column before the window's scroll bar (screen column 51).
  int uiRow = -1;
  for (int y = 2; y < 12; ++y)
    if (Screen.Row(y).find(kUiContextName) != std::string::npos) uiRow = y;
  ASSERT_GE(uiRow, 0) << Screen.Screen();
  const std::string row = Screen.Row(uiRow);
  EXPECT_EQ(row.substr(2, 26), std::string(kUiContextName) + "         100 %") << row;
  EXPECT_EQ(row.substr(28, 23), " " + std::string(21, char(219)) + " ") << row;
  LoadWindow->Close();
  EXPECT_EQ(LoadWindow, nullptr);
  EXPECT_EQ(FindProcess(kLoadName), nullptr);
  RunMs(1100);  // nothing refreshes a window that is gone
  Command(cmLoad);
  ASSERT_NE(LoadWindow, nullptr);
  RunMs(1600);
  EXPECT_FALSE(Rows().empty());
  // Close all leaves it open, as it does the System Table window.
  Command(tv::cmCloseAll);
  EXPECT_NE(LoadWindow, nullptr);
}

}  // namespace
}  // namespace quorin::test
