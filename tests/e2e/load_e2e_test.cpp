// The Load window in a real terminal: offered in the Window menu with its
// key, opened once, and with a Term_Bad running it shows that terminal at
// the top of its rows, whose shares add up to 100 %.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "screen_text.h"
#include "tmux_session.h"

namespace {

using e2e::Columns;
using e2e::TmuxSession;
using namespace std::chrono_literals;

struct TRow {
  std::string Name;
  int Percent;
};

// The Load window's rows: it lies at the desktop's top left corner, its
// rows on screen rows 2 to 11, each a name in columns 2 to 21 and its
// percentage in 23 to 27.
std::vector<TRow> LoadRows(const std::string& screen) {
  std::vector<TRow> rows;
  for (int y = 2; y <= 11; ++y) {
    const std::string percent = Columns(screen, y, 23, 27);
    if (percent.size() != 5 || percent.substr(3) != " %") continue;
    std::string name = Columns(screen, y, 2, 21);
    name.erase(name.find_last_not_of(' ') + 1);
    rows.push_back({name, std::atoi(percent.c_str())});
  }
  return rows;
}

std::string Shown(const std::vector<TRow>& rows) {
  std::string s;
  for (const TRow& r : rows) s += r.Name + "=" + std::to_string(r.Percent) + " ";
  return s;
}

TEST(LoadE2E, ShowsATermBadAtTheTopWithSharesAddingUpTo100) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session(std::string(QUORIN_PATH) + "; echo \"quorin status $?\"; exec sleep 600");
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(e2e::WaitForClock(session)) << session.Capture();

  // The Window menu offers it with its key.
  ASSERT_TRUE(session.SendKeys({"M-w"}));
  ASSERT_TRUE(session.WaitForText("Load")) << session.Capture();
  const std::string menu = session.Capture();
  const int row = e2e::RowWith(menu, "Load");
  EXPECT_NE(menu.find("F4", menu.find("Load")), std::string::npos) << menu;
  EXPECT_GT(row, 0);
  ASSERT_TRUE(session.SendKeys({"Escape", "Escape"}));

  // A Term_Bad from the Process menu, then the window by its key, twice.
  ASSERT_TRUE(session.SendKeys({"M-p", "7"}));
  ASSERT_TRUE(session.WaitForText("Term_Bad # 1")) << session.Capture();
  ASSERT_TRUE(session.SendKeys({"F4"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(session.SendKeys({"F4"}));

  // After a few refreshes (its first second may fall before it runs):
  // Term_Bad on top with a good share, or next to the UI context, which
  // takes a tick after every few of the processes' and the ticks of
  // Term_Bad's punishment sleeps.
  std::vector<TRow> rows;
  bool top = false;
  for (auto end = std::chrono::steady_clock::now() + 15s; !top && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(500ms);
    rows = LoadRows(session.Capture());
    for (size_t i = 0; i < rows.size() && i < 2; ++i)
      top = top || (rows[i].Name == "Term_Bad # 1" && rows[i].Percent > 20);
  }
  ASSERT_TRUE(top) << Shown(rows) << "\n" << session.Capture();
  int sum = 0;
  for (const TRow& r : rows) sum += r.Percent;
  const std::string screen = session.Capture();
  // Every row is shown while the window is 10 rows high: they add up.
  if (rows.size() < 10) {
    EXPECT_EQ(sum, 100) << Shown(rows);
  }
  // One window only: its title once.
  size_t titles = 0;
  for (size_t at = screen.find("═ Load ═"); at != std::string::npos; at = screen.find("═ Load ═", at + 1)) ++titles;
  EXPECT_EQ(titles, 1u) << screen;

  ASSERT_TRUE(session.SendKeys({"M-x"}));
  EXPECT_TRUE(session.WaitForText("quorin status 0")) << session.Capture();
}

}  // namespace
