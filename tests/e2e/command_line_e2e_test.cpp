// The program's command line end to end: each switching mode chosen on the
// command line runs the program (indicator, a terminal's lines, a clean
// quit); bad options and the informational ones answer before the terminal
// is touched.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
using e2e::Stamps;
using e2e::TmuxSession;
using namespace std::chrono_literals;

// Runs the program without a terminal (stdin from /dev/null, stdout and
// stderr into one pipe); its output, and its exit status in `status`.
std::string RunWithoutTerminal(const std::string& args, int& status) {
  const std::string command = std::string(QUORIN_PATH) + " " + args + " </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST(CommandLineE2E, BadOptionsAnswerOneLineWithStatusTwoBeforeTheTerminal) {
  // Without a terminal the program would end with status 1 and its
  // terminal message: status 2 and the option's message show that the
  // command line was read first.
  struct Case {
    const char* Args;
    const char* Names;
  };
  for (const Case& c : {Case{"--mode turbo", "real, pseudo or force"}, Case{"--hz 10", "20 to 1000"},
                        Case{"--hz", "20 to 1000"}, Case{"--colour", "--mode real|pseudo|force"},
                        Case{"--trace /nonexistent/trace.json", "cannot write the trace"}}) {
    int status = -1;
    const std::string out = RunWithoutTerminal(c.Args, status);
    EXPECT_EQ(status, 2) << c.Args << ": " << out;
    ASSERT_FALSE(out.empty()) << c.Args;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << c.Args << ": " << out;
    EXPECT_NE(out.find(c.Names), std::string::npos) << c.Args << ": " << out;
  }
}

// Runs the program on a new pseudo-terminal with TERM=term: all it wrote
// to the terminal (its messages included), and its exit status in status.
std::string RunOnPty(const char* term, int& status) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return "";
  if (child == 0) {
    setenv("TERM", term, 1);
    execl(QUORIN_PATH, QUORIN_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // the program has closed the terminal
  }
  close(master);
  int raw = 0;
  waitpid(child, &raw, 0);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST(CommandLineE2E, ATerminalThatCannotPlaceTheCursorIsRefusedInOneLineWithStatusOne) {
  int status = -1;
  const std::string out = RunOnPty("dumb", status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "quorin: terminal 'dumb' cannot place the cursor\r\n");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST(CommandLineE2E, HelpAndVersionPrintAndExitWithoutATerminal) {
  int status = -1;
  const std::string help = RunWithoutTerminal("--help", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(help.rfind("Usage: quorin", 0), 0u) << help;
  const std::string version = RunWithoutTerminal("--version", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(version.rfind("quorin ", 0), 0u) << version;
  EXPECT_EQ(version.find('\n'), version.size() - 1) << version;
}

struct ModeCase {
  const char* Args;
  const char* Indicator;  // columns 61..79 of the bottom row
};

class ChosenMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ChosenMode, RunsATerminalAndQuitsCleanly) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session(std::string(QUORIN_PATH) + " " + GetParam().Args +
                      "; echo \"quorin status $?\"; exec sleep 600");
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(e2e::WaitForClock(session)) << session.Capture();
  EXPECT_EQ(Columns(session.Capture(), 24, 61, 79), GetParam().Indicator) << session.Capture();

  // A terminal's lines come about a second apart in every mode.
  ASSERT_TRUE(session.SendKeys({"S-F1"}));
  std::vector<long> stamps;
  for (auto end = std::chrono::steady_clock::now() + 10s; stamps.size() < 3 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(200ms);
    stamps = Stamps(session.Capture(), "Term_200 # 1");
  }
  ASSERT_GE(stamps.size(), 3u) << session.Capture();
  for (size_t i = 1; i < stamps.size(); ++i) EXPECT_NEAR(stamps[i] - stamps[i - 1], 1000, 200);

  ASSERT_TRUE(session.SendKeys({"M-x"}));
  EXPECT_TRUE(session.WaitForText("quorin status 0")) << session.Capture();
}

TEST(CommandLineE2E, TraceWrittenAtExitIsAcceptedByAJsonParser) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string path = ::testing::TempDir() + "quorin_e2e_trace.json";
  std::remove(path.c_str());
  TmuxSession session(std::string(QUORIN_PATH) + " --hz 1000 --trace " + path +
                      "; echo \"quorin status $?\"; exec sleep 600");
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(e2e::WaitForClock(session)) << session.Capture();
  ASSERT_TRUE(session.SendKeys({"S-F1"}));
  ASSERT_TRUE(session.WaitForText("Term_200 # 1 :")) << session.Capture();
  ASSERT_TRUE(session.SendKeys({"M-x"}));
  ASSERT_TRUE(session.WaitForText("quorin status 0")) << session.Capture();
  const std::string command =
      "python3 " QUORIN_TRACE_CHECK " " + path + " --track 'Term_200 # 1' --track 'System Table'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(EachMode, ChosenMode,
                         ::testing::Values(ModeCase{"--mode real --hz 250", "│ Real:   250 Hz   "},
                                           ModeCase{"--mode=pseudo --hz=50", "│ Pseudo:    50 Hz "},
                                           ModeCase{"--hz 1000 --mode force", "│ Force:  1000 Hz  "}));

}  // namespace
