// What the program sends for its frames and lines, by locale and terminal:
// UTF-8 where the locale says UTF-8, the terminal's line-drawing set where
// it has one, plain ASCII elsewhere; never a byte outside ASCII unless the
// locale is UTF-8. The bytes are read as the program wrote them to the pane.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace {

using e2e::TmuxOptions;
using e2e::TmuxSession;
using namespace std::chrono_literals;

struct CharsetCase {
  const char* Name;
  const char* Lang;
  const char* Term;
  bool Utf8;       // UTF-8 box drawing expected (E2 94 ..)
  bool LineSet;    // shifts into the line-drawing set expected (SO)
};
void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.Name; }

class Charset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(Charset, FramesGoOutAsTheTerminalCanShowThem) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const CharsetCase& c = GetParam();
  TmuxOptions options;
  options.Term = c.Term;
  options.Environment = {{"LANG", c.Lang}, {"LC_ALL", ""}, {"LC_CTYPE", ""}};
  // The program starts once the pane's output is piped.
  TmuxSession session(std::string("sleep 0.5; exec ") + QUORIN_PATH, options);
  ASSERT_TRUE(session.Started());
  const std::string path = session.Directory() + "/output";
  ASSERT_TRUE(session.PipeOutput(path));
  ASSERT_TRUE(session.WaitForText("System Table")) << session.Capture();
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(session.SendKeys({"M-x"}));
  ASSERT_TRUE(session.WaitForExit().has_value());

  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string out = bytes.str();
  ASSERT_GT(out.size(), 1000u);
  bool high = false;
  for (char b : out) high = high || static_cast<unsigned char>(b) >= 0x80;
  EXPECT_EQ(high, c.Utf8);
  EXPECT_EQ(out.find("\xE2\x94\x80") != std::string::npos, c.Utf8) << "UTF-8 horizontal line";
  EXPECT_EQ(out.find('\x0E') != std::string::npos, c.LineSet) << "shift into the line-drawing set";
  if (c.LineSet) {
    // Left again by the time the terminal is restored.
    EXPECT_GT(out.rfind('\x0F'), out.rfind('\x0E'));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Charset,
    ::testing::Values(CharsetCase{"Utf8Locale", "C.UTF-8", "tmux-256color", true, false},
                      CharsetCase{"CLocaleLineSet", "C", "tmux-256color", false, true},
                      CharsetCase{"CLocaleNoLineSet", "C", "cons25", false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
