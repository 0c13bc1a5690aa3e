// Real keys typed through tmux reach the framework as the right key codes,
// and the terminal is put back however the program ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "tmux_session.h"

namespace {

using e2e::TmuxSession;

std::string ProbeCommand() { return std::string("exec ") + KEY_PROBE_PATH; }

// The probe under a shell that reports how it ended and how the terminal's
// modes were left, then stays so that the pane can still be read.
std::string WrappedProbeCommand() {
  return std::string("ulimit -c 0; trap : INT; ") + KEY_PROBE_PATH +
         "; echo \"probe status $?\"; stty -a | tr -s ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|icrnl)$' "
         "| tr '\\n' ' '; echo; echo done; exec sleep 600";
}

#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed"

int ProbePid(const TmuxSession& s) {
  const std::string screen = s.Capture();
  const size_t at = screen.find("pid=");
  return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 4);
}

struct KeyCase {
  std::vector<std::string> TmuxKeys;  // send-keys names, or empty for Bytes
  std::string Bytes;
  const char* Expected;               // "key XXXX" as the probe shows it
};

TEST(KeyProbe, RealKeysArriveAsKeyCodes) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(ProbeCommand());
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitForText("ready")) << s.Capture();
  const KeyCase cases[] = {
      {{"F1"}, "", "key 3B00"},        {{"F10"}, "", "key 4400"},
      {{"S-F1"}, "", "key 5400"},      {{"S-F6"}, "", "key 5900"},
      {{"M-x"}, "", "key 2D00"},       {{"M-e"}, "", "key 1200"},
      {{"M-1"}, "", "key 7800"},       {{"M-0"}, "", "key 8100"},
      {{"M-F3"}, "", "key 6A00"},      {{"C-F5"}, "", "key 6200"},
      {{"C-DC"}, "", "key 0600"},      {{"C-IC"}, "", "key 0400"},
      {{"KP-"}, "", "key 4A2D"},       {{"KP+"}, "", "key 4E2B"},
      {{"-"}, "", "key 0C2D"},         {{"Up"}, "", "key 4800"},
      {{"Down"}, "", "key 5000"},      {{"Left"}, "", "key 4B00"},
      {{"Right"}, "", "key 4D00"},     {{"Home"}, "", "key 4700"},
      {{"End"}, "", "key 4F00"},       {{"PPage"}, "", "key 4900"},
      {{"NPage"}, "", "key 5100"},     {{"Tab"}, "", "key 0F09"},
      {{"BTab"}, "", "key 0F00"},      {{"Enter"}, "", "key 1C0D"},
      {{"Escape"}, "", "key 011B"},    {{"BSpace"}, "", "key 0E08"},
      {{"a"}, "", "key 1E61"},
      {{}, "\xc3\xa9", "key 0082"},               // UTF-8 e acute
      {{}, "\x1b[[A", "key 3B00"},                // F1 on the Linux console
      {{}, "\x1b[25~", "key 5400"},               // Shift-F1 there
      {{}, "\x1b[<0;5;3M", "mouse 0001 buttons 01 flags 00 at 4,2"},
  };
  int n = 0;
  for (const KeyCase& c : cases) {
    ASSERT_TRUE(c.TmuxKeys.empty() ? s.SendBytes(c.Bytes) : s.SendKeys(c.TmuxKeys));
    const std::string expected = "#" + std::to_string(++n) + " " + c.Expected;
    ASSERT_TRUE(s.WaitForText(expected))
        << "sent " << (c.TmuxKeys.empty() ? "bytes" : c.TmuxKeys[0]) << ", wanted " << expected
        << "\n" << s.Capture();
  }
  ASSERT_TRUE(s.Resize(100, 30));
  const std::string resized = "#" + std::to_string(++n) + " size 100x30";
  EXPECT_TRUE(s.WaitForText(resized)) << s.Capture();

  ASSERT_TRUE(s.SendKeys({"q"}));
  const auto exit = s.WaitForExit();
  ASSERT_TRUE(exit.has_value()) << s.Format("#{pane_dead} #{pane_dead_status} #{pane_dead_signal}")
                                << "\n" << s.Capture();
  EXPECT_EQ(exit->Status, 0);
  // (The cursor is checked in ProbeEnd: tmux's own dead-pane notice may
  // hide it here.)
  EXPECT_EQ(s.Format("#{alternate_on} #{mouse_any_flag} #{keypad_flag}"), "0 0 0");
}

struct EndCase {
  const char* Name;
  int Signal;          // sent to the probe, or 0
  const char* Keys;    // typed instead, or nullptr
  int ExpectedStatus;  // as the shell reports it
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.Name; }

class ProbeEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProbeEnd, TerminalIsRestored) {
  SKIP_WITHOUT_TMUX();
  TmuxSession s(WrappedProbeCommand());
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitForText("ready")) << s.Capture();
  ASSERT_EQ(s.Format("#{alternate_on} #{cursor_flag} #{mouse_sgr_flag}"), "1 0 1");
  if (GetParam().Signal) {
    const int pid = ProbePid(s);
    ASSERT_GT(pid, 0) << s.Capture();
    ASSERT_EQ(kill(pid, GetParam().Signal), 0);
  } else {
    ASSERT_TRUE(s.SendKeys({GetParam().Keys}));
  }
  ASSERT_TRUE(s.WaitForText("done")) << s.Capture();
  const std::string screen = s.Capture();
  EXPECT_NE(screen.find("probe status " + std::to_string(GetParam().ExpectedStatus)),
            std::string::npos) << screen;
  EXPECT_NE(screen.find("icrnl icanon echo"), std::string::npos) << screen;
  EXPECT_EQ(s.Format("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_flag}"),
            "0 1 0 0");
}

INSTANTIATE_TEST_SUITE_P(Ways, ProbeEnd,
                         ::testing::Values(EndCase{"quit", 0, "q", 0},
                                           EndCase{"sigterm", SIGTERM, nullptr, 128 + SIGTERM},
                                           EndCase{"sighup", SIGHUP, nullptr, 128 + SIGHUP},
                                           // Signals the program never asks for still end it
                                           // with their own status, the terminal put back.
                                           EndCase{"sigquit", SIGQUIT, nullptr, 128 + SIGQUIT},
                                           EndCase{"sigusr1", SIGUSR1, nullptr, 128 + SIGUSR1},
                                           EndCase{"sigusr2", SIGUSR2, nullptr, 128 + SIGUSR2},
                                           EndCase{"sigalrm", SIGALRM, nullptr, 128 + SIGALRM},
                                           EndCase{"sigpipe", SIGPIPE, nullptr, 128 + SIGPIPE},
                                           EndCase{"sigxcpu", SIGXCPU, nullptr, 128 + SIGXCPU},
                                           EndCase{"realtime", SIGRTMIN + 5, nullptr, 128 + SIGRTMIN + 5},
                                           EndCase{"ctrl_c", 0, "C-c", 128 + SIGINT},
                                           EndCase{"abort", 0, "!", 128 + SIGABRT},
                                           EndCase{"fault", 0, "#", 128 + SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
