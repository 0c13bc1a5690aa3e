// The waits' wider forms: integers of any type and std::chrono durations,
// clamped instead of wrapped, so that a positive wait never becomes one
// without limit.
#include <chrono>
#include <climits>
#include <functional>

#include "agent.h"

namespace quorin::test {
namespace {

using namespace std::chrono_literals;

TEST(WaitMs, IntegersAndDurationsAreClampedNeverWrapped) {
  const struct {
    const char* Name;
    int16_t Got;
    int16_t Want;
  } cases[] = {
      {"int 500", WaitMs(500), 500},
      {"int 40000", WaitMs(40000), kMaxWaitMs},  // wrapped, it was -25536: without limit
      {"int 65536", WaitMs(65536), kMaxWaitMs},  // wrapped, it was 0
      {"int -1", WaitMs(-1), -1},
      {"int -40000", WaitMs(-40000), INT16_MIN},
      {"unsigned 65535", WaitMs(65535u), kMaxWaitMs},
      {"uint16 40000", WaitMs(uint16_t(40000)), kMaxWaitMs},
      {"int64 max", WaitMs(INT64_MAX), kMaxWaitMs},
      {"int64 min", WaitMs(INT64_MIN), INT16_MIN},
      {"uint64 max", WaitMs(UINT64_MAX), kMaxWaitMs},
      {"char 7", WaitMs(char(7)), 7},
      {"250 ms", WaitMs(250ms), 250},
      {"1500 us, rounded up", WaitMs(1500us), 2},
      {"1 ns, rounded up", WaitMs(1ns), 1},
      {"0.25 ms as double", WaitMs(std::chrono::duration<double, std::milli>(0.25)), 1},
      {"2000000 ns", WaitMs(2000000ns), 2},
      {"32767 ms", WaitMs(32767ms), kMaxWaitMs},
      {"40 s", WaitMs(40s), kMaxWaitMs},
      {"a million hours", WaitMs(std::chrono::hours(1000000)), kMaxWaitMs},
      {"nanoseconds max", WaitMs(std::chrono::nanoseconds::max()), kMaxWaitMs},
      {"0 ms", WaitMs(0ms), 0},
      {"-5 ms", WaitMs(-5ms), 0},
      {"hours min", WaitMs(std::chrono::hours::min()), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Want) << c.Name;
}

using Waits = AgentKernel;

// Each form from a process at 100 Hz: how many ticks it takes to return.
// 32767 ms are 3276 ticks of sleep, or a time-out after 3277 ticks.
TEST_F(Waits, EveryFormWaitsAsLongAsItsClampedValueAndNoLonger) {
  const struct {
    const char* Name;
    std::function<void()> Wait;
    int MinTicks;
    int MaxTicks;
  } cases[] = {
      {"Sleep(40000)", [] { Sleep(40000); }, 3276, 3277},
      {"Sleep(65536u)", [] { Sleep(65536u); }, 3276, 3277},
      {"Sleep(40 s)", [] { Sleep(40s); }, 3276, 3277},
      {"Sleep(25 ms)", [] { Sleep(25ms); }, 2, 3},
      {"Sleep(0 ms): one tick, not for ever", [] { Sleep(0ms); }, 1, 2},
      {"SuspendProcess(\"\", 2^40)", [] { SuspendProcess("", int64_t(1) << 40); }, 3276, 3277},
      {"SuspendProcess(\"\", 1 h)", [] { SuspendProcess("", std::chrono::hours(1)); }, 3276, 3277},
      {"ReceiveMessage(40000)",
       [] {
         KernelResult r;
         EXPECT_EQ(ReceiveMessage("", 40000, r), nullptr);
         EXPECT_EQ(r, krBoxEmpty);
       },
       3276, 3278},
      {"ReceiveMessage(1 min)",
       [] {
         KernelResult r;
         EXPECT_EQ(ReceiveMessage("", std::chrono::minutes(1), r), nullptr);
       },
       3276, 3278},
      {"WaitReply(7, 100000L)",
       [] {
         KernelResult r;
         EXPECT_EQ(WaitReply(7, 100000L, r), nullptr);
       },
       3276, 3278},
      {"ReceiveMessage(-5 ms): one attempt, not without limit",
       [] {
         KernelResult r;
         EXPECT_EQ(ReceiveMessage("", -5ms, r), nullptr);
       },
       0, 0},
  };
  Start(smReal, 100);
  TAgent& agent = Agent("W", 10, 4);
  Yield();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Run(agent, c.Wait);
    if (c.MinTicks > 0) {
      EXPECT_FALSE(TickUntilDone(agent, c.MinTicks - 1)) << "ended early";
    }
    EXPECT_TRUE(TickUntilDone(agent, c.MaxTicks - (c.MinTicks > 0 ? c.MinTicks - 1 : 0))) << "still waiting";
    // Whatever is left of a wait that went on ends here.
    if (!agent.Done) {
      ResumeProcess("W");
      TickUntilDone(agent, 4000);
    }
  }
}

}  // namespace
}  // namespace quorin::test
