// How fast the program starts and ends in a real terminal, and that what is
// typed after it ends goes to the shell. A shell in the pane runs the
// program whenever it reads the line "go" and writes down every line it
// reads, the moment it started the program and the moment the program
// ended. Each run waits a random part of a second first, so that no run can
// fall near a second of the clock by luck.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux_session.h"

namespace {

using e2e::TmuxSession;
using namespace std::chrono_literals;

// Generous against the few milliseconds the program needs, for a loaded
// 2-core machine; a start or an end that waits for a second of the clock
// takes up to a second.
constexpr auto kFirstScreenBound = 300ms;
constexpr auto kExitBound = 150ms;

int64_t RealNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class StartAndExit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    std::string pattern = ::testing::TempDir() + "quorin_start_exit_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    Output = Dir + "/output";
    ReadLines = Dir + "/lines";
    Starts = Dir + "/starts";
    Ends = Dir + "/ends";
    e2e::TmuxOptions options;
    options.WorkingDirectory = Dir;
    Session = std::make_unique<TmuxSession>(
        std::string("while read -r line; do echo \"$line\" >>lines; if [ \"$line\" = go ]; then "
                    "date +%s%N >>starts; ") +
            QUORIN_PATH + "; date +%s%N >>ends; fi; done",
        options);
    ASSERT_TRUE(Session->Started());
    ASSERT_TRUE(Session->PipeOutput(Output));
  }
  void TearDown() override {
    Session.reset();
    if (!Dir.empty()) std::filesystem::remove_all(Dir);
  }

  // Waits for the random delay, then starts the program and returns how
  // long it took until its status line was on the screen.
  std::chrono::milliseconds StartProgram(std::mt19937& random) {
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
    const size_t seen = ReadFile(Output).size();
    const size_t started = Lines(Starts).size();
    EXPECT_TRUE(Session->SendText("go\n"));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int64_t shownNs = 0;
    while (shownNs == 0 && std::chrono::steady_clock::now() < deadline) {
      const std::string out = ReadFile(Output);
      if (out.size() > seen && out.find("Exit", seen) != std::string::npos)
        shownNs = RealNowNs();
      else
        std::this_thread::sleep_for(1ms);
    }
    const std::vector<std::string> starts = Lines(Starts);
    if (shownNs == 0 || starts.size() <= started) {
      ADD_FAILURE() << "no first screen";
      return 10s;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(shownNs - std::stoll(starts.back())));
  }

  // Waits for the random delay, sends Alt-X (and then `after`, as typed)
  // and returns how long it took until the program had ended.
  std::chrono::milliseconds QuitProgram(std::mt19937& random, const std::string& after = "") {
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
    const size_t ended = Lines(Ends).size();
    const int64_t sentNs = RealNowNs();
    EXPECT_TRUE(Session->SendKeys({"M-x"}));
    if (!after.empty()) {
      std::this_thread::sleep_for(100ms);  // the program has read Alt-X by then, even on a loaded machine
      EXPECT_TRUE(Session->SendText(after));
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<std::string> ends = Lines(Ends);
    while (ends.size() <= ended && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
      ends = Lines(Ends);
    }
    if (ends.size() <= ended) {
      ADD_FAILURE() << "the program did not end";
      return 10s;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(std::stoll(ends.back()) - sentNs));
  }

  std::unique_ptr<TmuxSession> Session;
  std::string Dir, Output, ReadLines, Starts, Ends;
};

TEST_F(StartAndExit, FirstScreenAndExitComeAtOnce) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  for (int run = 0; run < 5; ++run) {
    const auto start = StartProgram(random);
    const auto exit = QuitProgram(random);
    EXPECT_LT(start, kFirstScreenBound) << "run " << run << ", seed " << seed;
    EXPECT_LT(exit, kExitBound) << "run " << run << ", seed " << seed;
  }
}

TEST_F(StartAndExit, ALineTypedRightAfterAltXReachesTheShell) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  for (int run = 0; run < 3; ++run) {
    StartProgram(random);
    const std::string line = "typed " + std::to_string(run);
    QuitProgram(random, line + "\n");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::vector<std::string> lines = Lines(ReadLines);
    while ((lines.empty() || lines.back() != line) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      lines = Lines(ReadLines);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), line) << "run " << run << ", seed " << seed;
  }
}

}  // namespace
