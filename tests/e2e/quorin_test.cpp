// The demonstration program in a real terminal (tmux, 80 by 25): the menu
// bar with its ticking clock, the status line with its indicators, the
// Process menu, and both ways out with the terminal put back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "screen_text.h"
#include "tmux_session.h"

namespace {

using e2e::Columns;
using e2e::IsClock;
using e2e::RowWith;
using e2e::Stamps;
using e2e::TmuxSession;
using namespace std::chrono_literals;

// The program under a shell that reports how it ended and how the
// terminal's modes were left, then stays so that the pane can be read.
std::string WrappedCommand() {
  return std::string("ulimit -c 0; ") + QUORIN_PATH +
         "; echo \"quorin status $?\"; stty -a | tr -s ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|icrnl)$' "
         "| tr '\\n' ' '; echo; echo done; exec sleep 600";
}

class Quorin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Session = std::make_unique<TmuxSession>(WrappedCommand());
    ASSERT_TRUE(Session->Started());
    // The clock shows after the kernel's first second: the screen is whole.
    ASSERT_TRUE(e2e::WaitForClock(*Session)) << Session->Capture();
  }
  void ExpectRestored(int status) {
    ASSERT_TRUE(Session->WaitForText("done")) << Session->Capture();
    const std::string screen = Session->Capture();
    EXPECT_NE(screen.find("quorin status " + std::to_string(status)), std::string::npos) << screen;
    EXPECT_NE(screen.find("icrnl icanon echo"), std::string::npos) << screen;
    EXPECT_EQ(Session->Format("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_flag}"), "0 1 0 0");
  }
  std::unique_ptr<TmuxSession> Session;
};

TEST_F(Quorin, MenuBarAndStatusLineShowTheirItemsAndIndicators) {
  const std::string screen = Session->Capture();
  EXPECT_EQ(Columns(screen, 0, 0, 25), "  Process  Actions  Window") << screen;
  const std::string clock = Columns(screen, 0, 71, 78);
  EXPECT_EQ(Columns(screen, 0, 79, 79), " ");
  EXPECT_EQ(Columns(screen, 24, 1, 10), "Alt-X Exit") << screen;
  EXPECT_EQ(Columns(screen, 24, 15, 20), "│ Mem=") << screen;
  EXPECT_EQ(Columns(screen, 24, 28, 33), "  Max=") << screen;
  EXPECT_EQ(Columns(screen, 24, 42, 49), "│ Scan: ") << screen;
  EXPECT_EQ(Columns(screen, 24, 56, 58), " Hz") << screen;
  EXPECT_EQ(Columns(screen, 24, 61, 79), "│ Real:   100 Hz   ") << screen;

  // The clock ticks.
  bool moved = false;
  for (auto end = std::chrono::steady_clock::now() + 3s; !moved && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(100ms);
    const std::string now = Columns(Session->Capture(), 0, 71, 78);
    moved = IsClock(now) && now != clock;
  }
  EXPECT_TRUE(moved) << "clock stood at " << clock;
}

TEST_F(Quorin, F10AndAltPOpenTheProcessMenuAndEscClosesIt) {
  // F10 takes the bar with "Process" highlighted; Enter opens it.
  for (const std::vector<std::string>& opening : {std::vector<std::string>{"F10", "Enter"},
                                                  std::vector<std::string>{"M-p"}}) {
    ASSERT_TRUE(Session->SendKeys(opening));
    ASSERT_TRUE(Session->WaitForText("Shift-F5")) << opening[0] << "\n" << Session->Capture();
    const std::string menu = Session->Capture();
    for (const char* text : {"1 Terminal priory 200", "Shift-F1", "2 Terminal priory random", "Shift-F2",
                             "5 System table"})
      EXPECT_NE(menu.find(text), std::string::npos) << text << "\n" << menu;
    ASSERT_TRUE(Session->SendKeys({"Escape"}));
    bool closed = false;
    for (auto end = std::chrono::steady_clock::now() + 5s; !closed && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(50ms);
      closed = Session->Capture().find("Shift-F1") == std::string::npos;
    }
    EXPECT_TRUE(closed) << Session->Capture();
    ASSERT_TRUE(Session->SendKeys({"Escape"}));  // leaves the bar
    std::this_thread::sleep_for(200ms);
  }
}

TEST_F(Quorin, AltXQuitsWithStatusZeroAndRestoresTheTerminal) {
  ASSERT_TRUE(Session->SendKeys({"M-x"}));
  ExpectRestored(0);
}

TEST_F(Quorin, SigtermRestoresTheTerminal) {
  // The shell in the pane runs the program as its child.
  const int pid = Session->PanePid();
  ASSERT_GT(pid, 0);
  std::string children;
  {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    char buf[128] = {};
    if (std::fgets(buf, sizeof buf, f) != nullptr) children = buf;
    std::fclose(f);
  }
  const int program = std::atoi(children.c_str());
  ASSERT_GT(program, 0) << "no child of the pane's shell";
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ExpectRestored(128 + SIGTERM);
}

// The number after `label` on the row that shows `name`, or -1.
long FigureAfter(const std::string& screen, const std::string& name, const std::string& label) {
  const int row = RowWith(screen, name);
  if (row < 0) return -1;
  const std::string cells = Columns(screen, row, 0, 79);
  const size_t at = cells.find(label, cells.find(name));
  return at == std::string::npos ? -1 : std::strtol(cells.c_str() + at + label.size(), nullptr, 10);
}

// The stack figure (the row's last number) of the process named name.
long StackFigure(const std::string& screen, const std::string& name) {
  const int row = RowWith(screen, name);
  if (row < 0) return -1;
  const std::string cells = Columns(screen, row, 0, 78);
  const size_t end = cells.find_last_of("0123456789");
  if (end == std::string::npos) return -1;
  const size_t start = cells.find_last_not_of("0123456789", end) + 1;
  return std::strtol(cells.c_str() + start, nullptr, 10);
}

// Each process of the first screen uses less stack than it asked for: none
// shows 0 left (the figures count the processes' own use, not the timer's
// frames nor the dynamic linker's).
TEST_F(Quorin, TheFirstScreensProcessesShowStackLeft) {
  ASSERT_TRUE(Session->WaitForText("System Table     Active")) << Session->Capture();
  std::this_thread::sleep_for(1500ms);  // some refreshes, and input polled meanwhile
  const std::string screen = Session->Capture();
  for (const char* name : {" ...Mouse ", " ...Keyboard ", " Heap View ", " System Table  "}) {
    const long left = StackFigure(screen, name);
    EXPECT_GT(left, 0) << name << "\n" << screen;
  }
}

TEST_F(Quorin, SystemTableListsTheProcessesAndFollowsATerminalFromStartToDelete) {
  ASSERT_TRUE(Session->WaitForText("System Table     Active")) << Session->Capture();
  std::string screen = Session->Capture();
  // (10, 8)-(80, 23) on the desktop, which begins on row 1.
  EXPECT_EQ(Columns(screen, 9, 10, 10), "╔") << screen;
  EXPECT_EQ(Columns(screen, 9, 79, 79), "╗") << screen;
  EXPECT_EQ(Columns(screen, 23, 10, 10), "╚") << screen;
  for (const char* row : {"   101  ...Mouse ", "   102  ...Keyboard ", "   110  Heap View ", "   110  System Table "})
    EXPECT_NE(screen.find(row), std::string::npos) << row << "\n" << screen;

  ASSERT_TRUE(Session->SendKeys({"S-F1"}));
  ASSERT_TRUE(Session->WaitForText("Term_200 # 1 ")) << Session->Capture();
  // Its lines advance by about a second.
  std::vector<long> stamps;
  for (auto end = std::chrono::steady_clock::now() + 10s; stamps.size() < 3 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(200ms);
    stamps = Stamps(Session->Capture(), "Term_200 # 1");
  }
  ASSERT_GE(stamps.size(), 3u) << Session->Capture();
  for (size_t i = 1; i < stamps.size(); ++i) EXPECT_NEAR(stamps[i] - stamps[i - 1], 1000, 150);

  // The table, brought forward, shows it sleeping.
  ASSERT_TRUE(Session->SendKeys({"S-F5"}));
  ASSERT_TRUE(Session->WaitForText("200  Term_200 # 1     Suspend")) << Session->Capture();

  // Suspended for 15 s from the Actions menu of its own window.
  ASSERT_TRUE(Session->SendKeys({"F6"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(Session->SendKeys({"M-a", "3"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(Session->SendKeys({"S-F5"}));
  long first = -1;
  for (auto end = std::chrono::steady_clock::now() + 5s; first < 10000 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(200ms);
    first = FigureAfter(Session->Capture(), "200  Term_200 # 1 ", "Suspend");
  }
  EXPECT_GT(first, 13000) << Session->Capture();
  EXPECT_LE(first, 15000);
  std::this_thread::sleep_for(2s);
  const long later = FigureAfter(Session->Capture(), "200  Term_200 # 1 ", "Suspend");
  EXPECT_LT(later, first - 500) << Session->Capture();
  EXPECT_GT(later, first - 4000);

  // Deleted from its window: window and row go.
  ASSERT_TRUE(Session->SendKeys({"F6"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(Session->SendKeys({"M-a", "7"}));
  bool gone = false;
  for (auto end = std::chrono::steady_clock::now() + 5s; !gone && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(200ms);
    gone = Session->Capture().find("Term_200 # 1") == std::string::npos;
  }
  EXPECT_TRUE(gone) << Session->Capture();
}

TEST_F(Quorin, AltXQuitsCleanlyWithTerminalsRunning) {
  ASSERT_TRUE(Session->SendKeys({"S-F1"}));
  ASSERT_TRUE(Session->SendKeys({"S-F2"}));
  ASSERT_TRUE(Session->WaitForText("Term_Random # 1 :")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"M-x"}));
  ExpectRestored(0);
}

// The "Processes: N" figure of the System Table window; -1 when not shown.
long ProcessCount(const std::string& screen) {
  const size_t at = screen.find("Processes: ");
  if (at == std::string::npos) return -1;
  return std::strtol(screen.c_str() + at + 11, nullptr, 10);
}

// How often text stands on the screen.
int Occurrences(const std::string& screen, const std::string& text) {
  int n = 0;
  for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
  return n;
}

TEST_F(Quorin, AboutOpensAndItsDotsTurnIntoTheText) {
  ASSERT_TRUE(Session->SendKeys({"M-p", "6"}));
  ASSERT_TRUE(Session->WaitForText("About # 1")) << Session->Capture();
  EXPECT_NE(Session->Capture().find("..................."), std::string::npos) << Session->Capture();
  // 0.5 s for the window, 1 s of rest, 100 steps of about 20 ms.
  ASSERT_TRUE(Session->WaitForText("Quorin Demo Program", 10s)) << Session->Capture();
  EXPECT_NE(Session->Capture().find("───────────────────"), std::string::npos) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"M-p", "6"}));
  ASSERT_TRUE(Session->WaitForText("About # 2")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"M-x"}));
  ExpectRestored(0);
}

TEST_F(Quorin, ASenderAndTheReceiverShowTheSameTexts) {
  ASSERT_TRUE(Session->SendKeys({"M-p", "9"}));
  ASSERT_TRUE(Session->WaitForText("Receiver ◄──")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"M-p", "8"}));
  ASSERT_TRUE(Session->WaitForText("Sender ──► 1")) << Session->Capture();
  // Side by side, so that neither window hides the other.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(Session->SendKeys({"M-w", "t"}));
  // A text the sender printed and the receiver printed too: its stamp
  // stands twice on the screen.
  bool twice = false;
  std::string screen;
  for (auto end = std::chrono::steady_clock::now() + 10s; !twice && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(200ms);
    screen = Session->Capture();
    for (size_t at = screen.find("Sender ──► 1 "); !twice && at != std::string::npos;
         at = screen.find("Sender ──► 1 ", at + 1)) {
      // The name, the blank and the stamp "ss.mmm" right-aligned in 9.
      const std::string line = screen.substr(at, std::string("Sender ──► 1 ").size() + 9);
      twice = line.back() >= '0' && line.back() <= '9' && Occurrences(screen, line) >= 2;
    }
  }
  EXPECT_TRUE(twice) << screen;
  EXPECT_EQ(screen.find("Process Not Found"), std::string::npos) << screen;
}

TEST_F(Quorin, MakerFillsTheSystemTableWhichEmptiesAgainAndAltXQuitsInABurst) {
  ASSERT_TRUE(Session->WaitForText("Processes:")) << Session->Capture();
  const long before = ProcessCount(Session->Capture());
  ASSERT_TRUE(Session->SendKeys({"M-p", "m"}));
  ASSERT_TRUE(Session->WaitForText("* Temp ")) << Session->Capture();
  // Temporaries end after 5 to 25 s and the next burst begins 25 s after
  // the first, so the table empties most of the way in between. Each of the
  // 1280 busy waits of a burst takes 10 ms of the program's own processor
  // time, which a loaded machine stretches: there the table empties less.
  long most = 0, fewest = 1000;
  const auto start = std::chrono::steady_clock::now();
  for (; std::chrono::steady_clock::now() < start + 40s && !(most >= 200 && fewest < most / 4);) {
    std::this_thread::sleep_for(250ms);
    const long n = ProcessCount(Session->Capture());
    if (n > most) most = n;
    if (most >= 200 && n >= 0 && n < fewest) fewest = n;
  }
  EXPECT_GE(most, 200) << Session->Capture();
  EXPECT_LE(fewest, most - 100) << "most " << most << "\n" << Session->Capture();
  EXPECT_GT(fewest, before);
  // The next burst fills it again; quit in the middle of it.
  // (The newest stand first among equal priorities.)
  long refill = 0;
  for (auto end = std::chrono::steady_clock::now() + 15s; refill < fewest + 50 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(250ms);
    refill = ProcessCount(Session->Capture());
  }
  EXPECT_GE(refill, fewest + 50) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"M-x"}));
  ExpectRestored(0);
}

}  // namespace
