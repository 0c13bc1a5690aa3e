// Drop-down boxes on screens too small for them: kept inside the desktop,
// below their title, shortened with every item still reachable, re-placed
// when the screen changes size while they are open; and a menu bar inside a
// window, whose box does not fit the window.
#include "tests/tv/tv_fixture.h"
#include "tv/platform/keys.h"
#include "tv/menu_view.h"

namespace tv::test {
namespace {

constexpr uint16_t cmFirst = 1100;  // item i issues cmFirst + i
constexpr uint16_t cmLocal = 1200;
constexpr int kTallItems = 15;      // a box of 17 rows
constexpr int kLocalItems = 13;     // with 2 lines: a box of 15 rows

// Items "Item 0".. issuing first + i; the last also has key and hint.
TMenu TallMenu(const char* title, uint16_t first, int items, bool lines, uint16_t key, const char* hint) {
  std::vector<TMenuItem> list;
  for (int i = 0; i < items; ++i) {
    if (lines && (i == 7 || i == 10)) {
      list.push_back(MenuLine());
      continue;
    }
    list.push_back(MenuItem("Item " + std::to_string(i), uint16_t(first + i)));
  }
  list.back().KeyCode = key;
  list.back().Hint = hint;
  return {SubMenu(title, hcNoContext, std::move(list))};
}

class TallApp : public TestApp {
 public:
  TMenuBar* InitMenuBar(TRect r) override {
    r.B.Y = short(r.A.Y + 1);
    return new TMenuBar(r, TallMenu("~P~rocess", cmFirst, kTallItems, false, kbShiftF9, "Shift-F9"));
  }
};

// A window of 15 rows like the process table's, with its own bar on its
// first inner row.
TWindow* LocalMenuWindow(TestApp& program) {
  auto* w = new TWindow(TRect(10, 8, 80, 23), "Table", wnNoNumber);
  TRect in = w->GetExtent();
  in.Grow(-1, -1);
  w->Insert(new TMenuBar(TRect(in.A.X, in.A.Y, in.B.X, in.A.Y + 1),
                         TallMenu("~L~ocal", cmLocal, kLocalItems, true, kbShiftF8, "Shift-F8")));
  program.InsertWindow(w);
  return w;
}

using MenuFitTest = AppFixture<TallApp>;

// Which rows of column x show a box frame corner.
std::pair<int, int> BoxRows(const THeadlessDriver& d, int x) {
  int top = -1, bottom = -1;
  for (int y = 0; y < d.Height(); ++y) {
    if (d.CellAt(x, y).Char == 0xDA) top = y;
    if (d.CellAt(x, y).Char == 0xC0) bottom = y;
  }
  return {top, bottom};
}

struct FitCase {
  const char* Name;
  int Width, Height;
  int Bottom;  // row of the box's lower frame
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.Name; }

class MenuFits : public AppFixture<TallApp>, public ::testing::WithParamInterface<FitCase> {};

TEST_P(MenuFits, StaysBetweenBarAndStatusLineWithEveryItemReachable) {
  const FitCase& c = GetParam();
  Start(c.Width, c.Height);
  const std::string bar = Row(0), status = Row(c.Height - 1);
  std::pair<int, int> rows;
  std::string barShown, statusShown, lastShown;
  App->WhenIdle = [&] {
    rows = BoxRows(*Driver, 0);
    barShown = Row(0);
    statusShown = Row(c.Height - 1);
    Keys({kbEnd});
    App->WhenIdle = [&] {
      lastShown = Row(rows.second - 1);
      Keys({kbEnter});
    };
  };
  Keys({kbAltP});
  Pump();
  EXPECT_EQ(rows.first, 1);
  EXPECT_EQ(rows.second, c.Bottom);
  EXPECT_EQ(barShown, bar);
  EXPECT_EQ(statusShown, status);
  EXPECT_NE(lastShown.find("Item 14"), std::string::npos) << lastShown;
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmFirst + kTallItems - 1});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuFits,
    ::testing::Values(FitCase{"Fits", 80, 25, 17},
                      FitCase{"Shortened", 50, 15, 13},
                      FitCase{"ShortenedSmall", 40, 12, 10}),
    [](const auto& info) { return std::string(info.param.Name); });

// Screens with no room for a single item: the box has no rows, the keys
// still reach every item.
TEST_F(MenuFitTest, NoRoomLeftStillChoosesByKeys) {
  for (TPoint size : {TPoint{20, 4}, TPoint{5, 2}, TPoint{1, 1}}) {
    SCOPED_TRACE(std::to_string(size.X) + "x" + std::to_string(size.Y));
    Start(size.X, size.Y);
    Keys({kbAltP, kbEnd, kbEnter});
    Pump();
    EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmFirst + kTallItems - 1});
  }
}

TEST_F(MenuFitTest, ShortenedBoxScrollsBothWaysAndMarksHiddenItems) {
  Start(40, 12);
  std::string first, afterEnd, afterHome;
  App->WhenIdle = [&] {
    first = Driver->Text(TRect(0, 1, 20, 11));
    Keys({kbEnd});
    App->WhenIdle = [&] {
      afterEnd = Driver->Text(TRect(0, 1, 20, 11));
      Keys({kbHome});
      App->WhenIdle = [&] {
        afterHome = Driver->Text(TRect(0, 1, 20, 11));
        Keys({kbEsc, kbEsc});
      };
    };
  };
  Keys({kbAltP});
  Pump();
  // Eight of fifteen items show; a mark on the frame tells where more lie.
  EXPECT_NE(first.find("Item 0"), std::string::npos);
  EXPECT_NE(first.find("Item 7"), std::string::npos);
  EXPECT_EQ(first.find("Item 8"), std::string::npos);
  EXPECT_EQ(first.find(char(0x1E)), std::string::npos);
  EXPECT_NE(first.find(char(0x1F)), std::string::npos);
  EXPECT_NE(afterEnd.find("Item 14"), std::string::npos);
  EXPECT_EQ(afterEnd.find("Item 6 "), std::string::npos);
  EXPECT_NE(afterEnd.find(char(0x1E)), std::string::npos);
  EXPECT_EQ(afterHome, first);
  EXPECT_TRUE(App->Commands.empty());
}

TEST_F(MenuFitTest, ItemKeyReachesScrolledOutItem) {
  Start(40, 12);
  Keys({kbAltP, kbShiftF9});
  Pump();
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmFirst + kTallItems - 1});
}

TEST_F(MenuFitTest, ClickOnShortenedBoxChoosesTheItemShownThere) {
  Start(40, 12);
  App->WhenIdle = [&] {
    Keys({kbEnd});
    // Scrolled to the end: the row above the lower frame is the last item.
    App->WhenIdle = [&] { Driver->Click(TPoint{4, 9}); };
  };
  Keys({kbAltP});
  Pump();
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmFirst + kTallItems - 1});
}

struct ResizeCase {
  const char* Name;
  int FromW, FromH, ToW, ToH;
  int Bottom;
};
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.Name; }

class MenuResize : public AppFixture<TallApp>, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(MenuResize, OpenBoxIsPlacedAfreshAndTheScreenDrawnWhole) {
  const ResizeCase& c = GetParam();
  Start(c.FromW, c.FromH);
  std::pair<int, int> rows;
  std::string status, below;
  App->WhenIdle = [&] {
    Driver->Resize(c.ToW, c.ToH);
    App->WhenIdle = [&] {
      rows = BoxRows(*Driver, 0);
      status = Row(c.ToH - 1);
      below = Row(c.ToH - 2).substr(30);
      Keys({kbDown, kbEnter});
    };
  };
  Keys({kbAltP});
  Pump();
  EXPECT_EQ(rows.first, 1);
  EXPECT_EQ(rows.second, c.Bottom);
  EXPECT_NE(status.find("Alt-X Exit"), std::string::npos) << status;
  EXPECT_EQ(below, std::string(size_t(c.ToW - 30), char(TDesktop::kDefaultPattern)));
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmFirst + 1});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuResize,
    ::testing::Values(ResizeCase{"Grow", 40, 12, 200, 60, 17},
                      ResizeCase{"Shrink", 80, 25, 50, 15, 13}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MenuFitTest, ClickOnLocalTitleOpensItsBoxBelowAndLeavesItOpen) {
  LocalMenuWindow(*App);
  App->FlushScreen();
  const int barRow = 1 + 8 + 1;  // desktop row 1, window row 8, bar row 1
  std::pair<int, int> rows;
  std::string barShown;
  App->WhenIdle = [&] {
    rows = BoxRows(*Driver, 11);
    barShown = Row(barRow).substr(11, 10);
    Keys({kbEsc, kbEsc});
  };
  Driver->Click(TPoint{14, short(barRow)});
  Pump();
  EXPECT_TRUE(App->Commands.empty());
  EXPECT_EQ(rows.first, barRow + 1);
  EXPECT_EQ(rows.second, 1 + 8 + 14);  // the window's last row
  EXPECT_EQ(barShown, "  Local   ");
}

TEST_F(MenuFitTest, LocalBoxKeepsEveryItemReachable) {
  LocalMenuWindow(*App);
  Keys({kbAltL, kbEnd, kbEnter});
  Pump();
  EXPECT_EQ(App->Commands, std::vector<uint16_t>{cmLocal + kLocalItems - 1});
}

TEST_F(MenuFitTest, ProgramBarItemKeyActsFromLocalMenu) {
  LocalMenuWindow(*App);
  std::vector<uint16_t> seen;
  App->WhenIdle = [&] {
    seen = App->Commands;
    Keys({kbEsc, kbEsc});
  };
  Keys({kbAltL, kbDown, kbShiftF9});
  Pump();
  EXPECT_EQ(seen, std::vector<uint16_t>{cmFirst + kTallItems - 1});
}

}  // namespace
}  // namespace tv::test
