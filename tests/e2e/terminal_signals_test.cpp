// Hang-ups, stops and continues from outside, in a real terminal (tmux):
// the terminal is put back before the program stops or ends, taken back and
// drawn whole when it goes on, and the status-line clock shows the wall
// clock again after the program stood still.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "screen_text.h"
#include "tmux_session.h"

namespace {

using e2e::Columns;
using e2e::IsClock;
using e2e::TmuxSession;
using namespace std::chrono_literals;

#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed"

// The first child of process `pid`, or -1.
int ChildOf(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::ifstream f(path);
  int child = -1;
  return f >> child ? child : -1;
}

// Waits for a process of the pane's shell to appear.
int WaitForChild(int pid) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (const int child = ChildOf(pid); child > 0) return child;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

// The scheduler state letter of a process ('R', 'S', 'T', 'Z'...), or 0 when
// it is gone.
char StateOf(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return 0;
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 >= line.size() ? 0 : line[paren + 2];
}

bool WaitForState(int pid, const std::string& states, std::chrono::milliseconds timeout) {
  for (auto end = std::chrono::steady_clock::now() + timeout;;) {
    if (states.find(StateOf(pid)) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// A directory of the test's own, removed with it.
struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/quorin-signals-XXXXXX";
    if (mkdtemp(pattern) != nullptr) Path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
  std::string Path;
};

std::string FileText(const std::string& path) {
  std::ifstream f(path);
  std::string text;
  std::getline(f, text);
  return text;
}

struct HangUpCase {
  const char* Name;
  const char* Program;
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.Name; }

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

// Under nohup (SIGHUP ignored) a program whose terminal goes away sees end
// of input on it for ever; it must end as a SIGHUP would end it instead of
// spinning on that.
TEST_P(HangUp, EndsTheProgramWhenSighupIsIgnored) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  ASSERT_FALSE(dir.Path.empty());
  const std::string status = dir.Path + "/status";
  TmuxSession s(std::string("ulimit -c 0; trap '' HUP; ") + GetParam().Program + "; echo $? > " + status);
  ASSERT_TRUE(s.Started());
  const int program = WaitForChild(s.PanePid());
  ASSERT_GT(program, 0);
  ASSERT_TRUE(s.WaitForText(std::string(GetParam().Name) == "probe" ? "ready" : "Alt-X Exit")) << s.Capture();
  s.HangUp();
  const bool ended = WaitForState(program, std::string(1, '\0') + "Z", 10s);
  if (!ended) kill(program, SIGKILL);
  ASSERT_TRUE(ended) << "still running on a hung-up terminal, state " << StateOf(program);
  for (auto end = std::chrono::steady_clock::now() + 5s;
       FileText(status).empty() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(FileText(status), std::to_string(128 + SIGHUP));
}

INSTANTIATE_TEST_SUITE_P(Programs, HangUp,
                         ::testing::Values(HangUpCase{"probe", KEY_PROBE_PATH}, HangUpCase{"quorin", QUORIN_PATH}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An interactive shell with job control in the pane, for stops and `fg`.
class JobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TMUX();
    Session = std::make_unique<TmuxSession>("env PS1='$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(Session->Started());
    ASSERT_TRUE(Session->WaitForText("$")) << Session->Capture();
  }
  // Runs `command` from the shell and returns its process id.
  int Run(const std::string& command) {
    if (!Session->SendText(command) || !Session->SendKeys({"Enter"})) return -1;
    return WaitForChild(Session->PanePid());
  }
  // Waits for program `pid` to end and checks the status the shell saw.
  void ExpectStatus(int pid, int status) {
    ASSERT_TRUE(WaitForState(pid, std::string(1, '\0') + "Z", 10s)) << StateOf(pid) << "\n" << Session->Capture();
    const std::string text = "status " + std::to_string(status);
    ASSERT_TRUE(Session->SendText("echo \"status $?\"") && Session->SendKeys({"Enter"}));
    EXPECT_TRUE(Session->WaitForText(text)) << Session->Capture();
  }
  // Stops `pid` from outside with SIGTSTP and checks that the shell has the
  // terminal back in its own modes.
  void StopAndCheckRestored(int pid) {
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(WaitForState(pid, "T", 5s)) << StateOf(pid);
    ASSERT_TRUE(Session->WaitForText("Stopped")) << Session->Capture();
    EXPECT_EQ(Session->Format("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_flag}"), "0 1 0 0");
  }
  void Continue() {
    ASSERT_TRUE(Session->SendText("fg"));
    ASSERT_TRUE(Session->SendKeys({"Enter"}));
  }
  std::unique_ptr<TmuxSession> Session;
};

TEST_F(JobControl, ProbeStoppedFromOutsideGivesTheTerminalBackAndTakesItAgainOnFg) {
  const int probe = Run(KEY_PROBE_PATH);
  ASSERT_GT(probe, 0);
  ASSERT_TRUE(Session->WaitForText("ready")) << Session->Capture();
  StopAndCheckRestored(probe);
  Continue();
  // Taken back: alternate screen and mouse reports on, and a key arrives
  // without Enter (raw mode), its line on a screen drawn again.
  ASSERT_TRUE(Session->WaitForText("size 80x25")) << Session->Capture();
  EXPECT_EQ(Session->Format("#{alternate_on} #{mouse_sgr_flag}"), "1 1");
  ASSERT_TRUE(Session->SendKeys({"a"}));
  EXPECT_TRUE(Session->WaitForText("key 1E61")) << Session->Capture();
  // Stops again as well, then ends normally.
  StopAndCheckRestored(probe);
  Continue();
  ASSERT_TRUE(Session->WaitForText("ready")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"q"}));
  ExpectStatus(probe, 0);
}

TEST_F(JobControl, QuorinStoppedFromOutsideIsDrawnWholeAgainAndTakesKeysOnFg) {
  const int quorin = Run(QUORIN_PATH);
  ASSERT_GT(quorin, 0);
  ASSERT_TRUE(Session->WaitForText("Alt-X Exit")) << Session->Capture();
  StopAndCheckRestored(quorin);
  Continue();
  // Everything is drawn again: the menu bar, the System Table window and
  // the status line.
  for (const char* text : {"Process", "System Table", "Alt-X Exit"})
    EXPECT_TRUE(Session->WaitForText(text)) << text << "\n" << Session->Capture();
  EXPECT_EQ(Session->Format("#{alternate_on} #{mouse_any_flag}"), "1 1");
  ASSERT_TRUE(Session->SendKeys({"M-p"}));
  EXPECT_TRUE(Session->WaitForText("Shift-F1")) << Session->Capture();
  // Esc closes the menu, a second one leaves the menu bar.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Session->SendKeys({"Escape"}));
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(Session->SendKeys({"M-x"}));
  ExpectStatus(quorin, 0);
}

// Seconds since midnight, local time, now.
int WallSecondOfDay() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
}

// The status-line clock, in seconds since midnight, or -1.
int ClockSecondOfDay(const std::string& screen) {
  const std::string clock = Columns(screen, 0, 71, 78);
  if (!IsClock(clock)) return -1;
  return (std::atoi(clock.c_str()) * 60 + std::atoi(clock.c_str() + 3)) * 60 + std::atoi(clock.c_str() + 6);
}

// How far the clock on the screen is behind the wall clock (negative when
// ahead), in seconds, or nothing while no clock shows.
std::optional<int> ClockLag(const TmuxSession& s) {
  const int before = WallSecondOfDay();
  const int shown = ClockSecondOfDay(s.Capture());
  if (shown < 0) return std::nullopt;
  return ((before - shown) % 86400 + 86400 + 43200) % 86400 - 43200;
}

// After standing still (SIGSTOP) the clock shows the wall clock again within
// about a second of going on, and keeps showing it.
TEST(StoppedClock, CatchesUpWithTheWallClockAfterSigstopAndSigcont) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(std::string("ulimit -c 0; ") + QUORIN_PATH + "; exec sleep 600");
  ASSERT_TRUE(s.Started());
  const int quorin = WaitForChild(s.PanePid());
  ASSERT_GT(quorin, 0);
  std::optional<int> lag;
  for (auto end = std::chrono::steady_clock::now() + 10s; !lag && std::chrono::steady_clock::now() < end;) {
    lag = ClockLag(s);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(lag.has_value()) << s.Capture();
  ASSERT_EQ(kill(quorin, SIGSTOP), 0);
  std::this_thread::sleep_for(5s);
  ASSERT_EQ(kill(quorin, SIGCONT), 0);
  // The screen is captured a moment after the wall clock is read, so a
  // clock that is right reads 0 or -1 behind; one a second late reads 1.
  bool caughtUp = false;
  for (auto end = std::chrono::steady_clock::now() + 4s; !caughtUp && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(100ms);
    lag = ClockLag(s);
    caughtUp = lag && *lag <= 1 && *lag >= -1;
  }
  ASSERT_TRUE(caughtUp) << "clock " << (lag ? std::to_string(*lag) : "missing") << " s behind\n" << s.Capture();
  std::this_thread::sleep_for(2s);
  lag = ClockLag(s);
  ASSERT_TRUE(lag.has_value());
  EXPECT_LE(*lag, 1);
  EXPECT_GE(*lag, -1);
}

}  // namespace
