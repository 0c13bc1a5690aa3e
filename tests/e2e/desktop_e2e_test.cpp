// The desktop as a user meets it in a real terminal: a click on the System
// Table window's menu title, keys that act while a menu is open, and a
// screen that grows with a menu open.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "screen_text.h"
#include "tmux_session.h"

namespace {

using e2e::Columns;
using e2e::RowWith;
using e2e::TmuxOptions;
using e2e::TmuxSession;
using namespace std::chrono_literals;

std::string Program() {
  return std::string(QUORIN_PATH) + "; echo \"quorin status $?\"; exec sleep 600";
}

// An SGR mouse report of the left button at a screen cell (from 0).
std::string Mouse(int x, int y, bool press) {
  return "\x1b[<0;" + std::to_string(x + 1) + ";" + std::to_string(y + 1) + (press ? "M" : "m");
}

bool WaitGone(const TmuxSession& s, const std::string& text) {
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    if (s.Capture().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class Desktop : public ::testing::Test {
 protected:
  void Start(int width, int height) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TmuxOptions options;
    options.Width = width;
    options.Height = height;
    Session = std::make_unique<TmuxSession>(Program(), options);
    ASSERT_TRUE(Session->Started());
    ASSERT_TRUE(Session->WaitForText("Processes:    4")) << Session->Capture();
  }
  std::unique_ptr<TmuxSession> Session;
};

TEST_F(Desktop, ClickOnTheTableMenuTitleOpensItBelowAndLeavesItOpen) {
  Start(80, 25);
  // The window at (10, 8) on the desktop: its menu bar on screen row 10.
  const int bar = 10;
  ASSERT_NE(Columns(Session->Capture(), bar, 13, 29).find("System_Table_Menu"), std::string::npos);
  ASSERT_TRUE(Session->SendBytes(Mouse(14, bar, true)));
  ASSERT_TRUE(Session->SendBytes(Mouse(14, bar, false)));
  ASSERT_TRUE(Session->WaitForText("Alt+E")) << Session->Capture();
  std::this_thread::sleep_for(300ms);
  const std::string open = Session->Capture();
  EXPECT_NE(Columns(open, bar, 13, 29).find("System_Table_Menu"), std::string::npos) << open;
  EXPECT_GT(RowWith(open, "Select"), bar) << open;
  EXPECT_NE(open.find("Alt+E"), std::string::npos) << "closed by the release:\n" << open;
  ASSERT_TRUE(Session->SendKeys({"Escape", "Escape"}));
  EXPECT_TRUE(WaitGone(*Session, "Alt+E")) << Session->Capture();
}

TEST_F(Desktop, AltXInAnOpenMenuQuitsAtOnce) {
  Start(80, 25);
  ASSERT_TRUE(Session->SendKeys({"M-p"}));
  ASSERT_TRUE(Session->WaitForText("Shift-F1")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"M-x"}));
  EXPECT_TRUE(Session->WaitForText("quorin status 0", 3s)) << Session->Capture();
}

TEST_F(Desktop, ItemKeyOnTheHighlightedBarActsAtOnce) {
  Start(80, 25);
  ASSERT_TRUE(Session->SendKeys({"M-p"}));
  ASSERT_TRUE(Session->WaitForText("Shift-F1")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"Escape"}));
  ASSERT_TRUE(WaitGone(*Session, "Shift-F1")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"S-F1"}));
  EXPECT_TRUE(Session->WaitForText("Term_200 # 1", 3s)) << Session->Capture();
}

TEST_F(Desktop, GrowingWithAMenuOpenRedrawsItWholeAndKeepsTheTableReachable) {
  Start(40, 12);
  ASSERT_TRUE(Session->SendKeys({"M-p"}));
  ASSERT_TRUE(Session->WaitForText("Shift-F1")) << Session->Capture();
  const std::string small = Session->Capture();
  // The box stops above the status line: the last items are scrolled out.
  EXPECT_EQ(small.find("M Maker"), std::string::npos) << small;
  EXPECT_EQ(Columns(small, 0, 2, 8), "Process") << small;
  ASSERT_TRUE(Session->Resize(200, 60));
  ASSERT_TRUE(Session->WaitForText("M Maker")) << Session->Capture();
  std::this_thread::sleep_for(300ms);
  const std::string big = Session->Capture();
  EXPECT_EQ(RowWith(big, "M Maker"), 15) << big;
  EXPECT_NE(Columns(big, 59, 1, 10).find("Alt-X Exit"), std::string::npos) << big;
  ASSERT_TRUE(Session->SendKeys({"Escape", "Escape"}));
  ASSERT_TRUE(WaitGone(*Session, "M Maker")) << Session->Capture();
  // The table's title row is on screen with its left corner, and F5 zooms
  // it over the whole desktop.
  const std::string after = Session->Capture();
  const int title = RowWith(after, "System Table");
  ASSERT_GE(title, 1) << after;
  EXPECT_NE(after.find("Processes:    4"), std::string::npos) << after;
  ASSERT_TRUE(Session->SendKeys({"F5"}));
  bool zoomed = false;
  for (auto end = std::chrono::steady_clock::now() + 5s; !zoomed && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(50ms);
    const std::string s = Session->Capture();
    zoomed = RowWith(s, "System Table") == 1 && Columns(s, 1, 0, 0) == "╔" && Columns(s, 58, 199, 199) == "┘";
  }
  EXPECT_TRUE(zoomed) << Session->Capture();
}

}  // namespace
