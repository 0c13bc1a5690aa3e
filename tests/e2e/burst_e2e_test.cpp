// A burst of keys pasted into the running application in a real terminal:
// every key arrives, in order, and the whole burst is handled at once
// rather than one key a tick (which took half a minute for 3000 keys).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace {

using e2e::TmuxSession;
using namespace std::chrono_literals;

// The probe's counters as shown, or false when its line is not on screen.
bool ReadCounters(const std::string& screen, int& keys, int& bad, long& span) {
  const size_t at = screen.find("keys=");
  return at != std::string::npos && std::sscanf(screen.c_str() + at, "keys=%d bad=%d span=%ld", &keys, &bad, &span) == 3;
}

TEST(KeyBurst, ThreeThousandKeysAreHandledInOrderAtOnce) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session(BURST_PROBE_PATH);
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitForText("keys=0 ")) << session.Capture();
  // The start-up's work (the first refresh of the process table) is over.
  std::this_thread::sleep_for(1500ms);

  constexpr int kKeys = 3000;
  std::string text;
  for (int i = 0; i < kKeys; ++i) text += char('a' + i % 26);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(session.SendText(text));
  int keys = 0, bad = 0;
  long span = 0;
  std::string screen;
  // Generous for a loaded machine; one key a tick would need 30 s.
  for (auto end = sent + 10s; std::chrono::steady_clock::now() < end;) {
    screen = session.Capture();
    if (ReadCounters(screen, keys, bad, span) && keys >= kKeys) break;
    std::this_thread::sleep_for(5ms);
  }
  const auto seen = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  ASSERT_EQ(keys, kKeys) << screen;
  EXPECT_EQ(bad, 0) << screen;
  std::printf("3000 keys: first to last handled %ld ms; sent to all shown %lld ms\n", span,
              static_cast<long long>(seen.count()));
  EXPECT_LT(seen, 5s);
  session.SendKeys({"M-x"});
}

}  // namespace
