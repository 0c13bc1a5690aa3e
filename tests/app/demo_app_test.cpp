// The demo application: its menus as they are shown, the indicators in
// their places and fed, the command handler, Close all by exact type, and
// both ways out.
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "tv/desktop.h"
#include "tv/window.h"

namespace quorin::test {
namespace {

using S = TScriptedScreen;

struct Item {
  const char* Text;  // without tildes; nullptr for a separator
  const char* Hint;
};

// Checks that the rows below the menu bar from the first item on show the
// items in order, each with its hint to its right, separators as lines.
void ExpectMenuBox(const std::string& screen, const std::vector<Item>& items) {
  std::vector<std::string> rows;
  for (size_t at = 0; at < screen.size(); at = screen.find('\n', at) + 1) rows.push_back(screen.substr(at, 80));
  size_t row = 0;
  while (row < rows.size() && rows[row].find(items[0].Text) == std::string::npos) ++row;
  ASSERT_LT(row, rows.size()) << items[0].Text << " not shown:\n" << screen;
  for (const Item& item : items) {
    ASSERT_LT(row, rows.size());
    const std::string& r = rows[row++];
    if (item.Text == nullptr) {
      EXPECT_NE(r.find("\xC3\xC4\xC4"), std::string::npos) << "separator expected: " << r;
      continue;
    }
    const size_t text = r.find(item.Text);
    ASSERT_NE(text, std::string::npos) << item.Text << " expected in: " << r;
    if (item.Hint[0] != '\0') {
      EXPECT_NE(r.find(item.Hint, text), std::string::npos) << item.Hint << " expected in: " << r;
    } else {
      EXPECT_EQ(r.find_first_not_of(' ', text + std::string(item.Text).size()), r.find('\xB3', text))
          << "no hint expected: " << r;
    }
  }
}

const std::vector<Item> kProcessMenu = {
    {"1 Terminal priory 200", "Shift-F1"}, {"2 Terminal priory random", "Shift-F2"}, {nullptr, ""},
    {"3 Text copy", "Shift-F3"},           {"4 Stream copy", "Shift-F4"},             {nullptr, ""},
    {"5 System table", "Shift-F5"},        {"6 About", ""},                           {nullptr, ""},
    {"7 Terminal bad", ""},                {"8 Sender", ""},                          {"9 Receiver", ""},
    {"0 Rotate", ""},                      {"M Maker", ""},
};
const std::vector<Item> kActionsMenu = {
    {"1 Lock", ""},   {"2 Unlock", ""},  {nullptr, ""},     {"3 Suspend on 15 s", ""}, {"4 Resume", ""},
    {nullptr, ""},    {"5 Stop", ""},    {"6 Restart", ""}, {"7 Delete", ""},          {nullptr, ""},
    {"X Exit", "Alt+X"},
};
const std::vector<Item> kWindowMenu = {
    {"Tile", ""},         {"Cascade", ""},  {"Close all", ""},  {nullptr, ""},         {"Size/Move", "Ctrl+F5"},
    {"Zoom", "F5"},       {"Next", "F6"},   {"Previous", "Shift+F6"}, {"Close", "Alt+F3"},
};

TEST_F(AppTest, MenusShowTheirItemsAndHints) {
  // Esc closes a box and leaves the bar active; a second Esc leaves the bar.
  Screen.Script({tv::kbAltP, S::kSnapshot, tv::kbEsc, tv::kbEsc, tv::kbAltA, S::kSnapshot, tv::kbEsc, tv::kbEsc,
                 tv::kbAltW, S::kSnapshot, tv::kbEsc, tv::kbEsc, tv::kbF10, tv::kbEnter, S::kSnapshot, tv::kbEsc,
                 tv::kbEsc});
  ASSERT_NE(Build(), nullptr);
  RunToQuit();
  EXPECT_EQ(Screen.Row(0).substr(0, 26), "  Process  Actions  Window");
  ASSERT_EQ(Screen.Snapshots.size(), 4u);
  ExpectMenuBox(Screen.Snapshots[0], kProcessMenu);
  ExpectMenuBox(Screen.Snapshots[1], kActionsMenu);
  ExpectMenuBox(Screen.Snapshots[2], kWindowMenu);
  ExpectMenuBox(Screen.Snapshots[3], kProcessMenu);  // F10, Enter
  EXPECT_EQ(App->EndState, tv::cmQuit);
}

TEST_F(AppTest, ExitItemOfTheActionsMenuQuits) {
  Screen.Script({tv::kbAltA, 'x'});
  ASSERT_NE(Build(), nullptr);
  App->Run();
  EXPECT_EQ(App->EndState, tv::cmQuit);
}

TEST_F(AppTest, IndicatorsLieInTheirColumnsAndAreKeptCurrent) {
  TDemoApp* app = Build();
  ASSERT_NE(app, nullptr);
  Sim.SetHeap(1234567, 765432);
  Pump(120);  // one tick per idle halt: 1.2 s of kernel time
  const std::string bottom = Screen.Row(24);
  EXPECT_EQ(bottom.substr(0, 15), " Alt-X Exit    ");
  EXPECT_EQ(bottom.substr(15, 27), "\xB3 Mem=1234567  Max= 765432 ") << "redrawn by Heap View";
  EXPECT_EQ(bottom.substr(42, 8), "\xB3 Scan: ");
  EXPECT_EQ(bottom.substr(56, 5), " Hz  ");
  EXPECT_EQ(bottom.substr(61), "\xB3 Real:   100 Hz   ");
  const std::string clock = Screen.Row(0).substr(71);
  EXPECT_EQ(clock.size(), 9u);
  EXPECT_EQ(clock.find_first_not_of("0123456789"), 2u) << clock;
  EXPECT_EQ(clock.substr(2, 1) + clock.substr(5, 1) + clock.substr(8), ":: ") << clock;
  EXPECT_EQ(app->ScanView->Value, GetScanRate());
}

TEST_F(AppTest, CommandsWithoutAHandlerAreClearedWithoutEffect) {
  ASSERT_NE(Build(), nullptr);
  const std::string table = TableNames();
  const int windows = App->Desktop->Count();
  // cmSystemTable only brings the open System Table window forward.
  for (uint16_t command : {cmLock, cmUnlock, cmSuspend, cmResume, cmStop, cmRestart, cmDelete, cmSystemTable,
                           uint16_t(4242)}) {
    tv::TEvent e = CommandEvent(tv::evCommand, command);
    App->HandleEvent(e);
    EXPECT_EQ(e.What, tv::evNothing) << "command " << command;
  }
  EXPECT_EQ(TableNames(), table);
  EXPECT_EQ(App->Desktop->Count(), windows);
  EXPECT_FALSE(App->EndState == tv::cmQuit);
}

class BoundWindow : public tv::TWindow {
 public:
  explicit BoundWindow(const char* title) : TWindow(tv::TRect(0, 0, 20, 6), title, tv::wnNoNumber) {}
};
class DerivedBoundWindow : public BoundWindow {
 public:
  using BoundWindow::BoundWindow;
};

TEST_F(AppTest, CloseAllClosesOnlyWindowsOfTheExactTypes) {
  TDemoApp* app = Build();
  ASSERT_NE(app, nullptr);
  app->CloseAllTypes.push_back(typeid(BoundWindow));
  app->InsertWindow(new BoundWindow("a"));
  app->InsertWindow(new DerivedBoundWindow("derived"));
  app->InsertWindow(new BoundWindow("b"));
  app->InsertWindow(new tv::TWindow(tv::TRect(0, 0, 20, 6), "other", tv::wnNoNumber));
  tv::TEvent e = CommandEvent(tv::evCommand, tv::cmCloseAll);
  app->HandleEvent(e);
  EXPECT_EQ(e.What, tv::evNothing);
  std::vector<std::string> left;
  for (int i = 0; i < app->Desktop->Count(); ++i)
    if (auto* w = dynamic_cast<tv::TWindow*>(app->Desktop->At(i))) left.push_back(w->Title);
  EXPECT_EQ(left, (std::vector<std::string>{"System Table", "derived", "other"}));
}

TEST(SystemTableBounds, SeventyColumnsAtTheRightAboveTheStatusLine) {
  EXPECT_EQ(SystemTableBounds(tv::TRect(0, 0, 80, 25)), tv::TRect(10, 8, 80, 23));
  EXPECT_EQ(SystemTableBounds(tv::TRect(0, 0, 100, 40)), tv::TRect(30, 16, 100, 38));
}

TEST_F(AppTest, HeapViewDoesNotDrawOnceTheViewsAreGone) {
  ASSERT_NE(Build(), nullptr);
  Pump(1);  // "Heap View" starts and sleeps
  // The UI context works on while ticks pass: "Heap View" becomes due but
  // cannot run until the kernel stops, which yields to the processes once
  // more after the views are gone.
  for (int i = 0; i < 100; ++i) Sim.Tick();
  App.reset();  // (the sanitizers catch a draw of the freed view)
  EXPECT_FALSE(KernelRunning());
}

}  // namespace
}  // namespace quorin::test
