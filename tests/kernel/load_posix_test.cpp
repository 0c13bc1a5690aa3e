// Processor accounting on the POSIX machine: real ticks from the interval
// timer. Each flow measures the processor time it gets itself (the
// thread's CPU clock, read between its steps); the ticks charged to it must
// give about the same share. The tolerances hold on a loaded 2-core
// machine: what the host takes away is missing from both measures alike.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

namespace quorin::test {
namespace {

int64_t CpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

enum TFlow { kBusy, kSleeperA, kSleeperB, kMain, kFlows };
constexpr const char* kNames[kFlows] = {"Busy", "Sleeper A", "Sleeper B", ""};

// Processor time of each flow in ns, written only by that flow.
std::atomic<int64_t> CpuOf[kFlows];

// A step of work, partly in the program's own code and partly in the C
// library, added to the flow's time when no other flow ran since its last
// step (a gap of a tick or more means it was switched away).
struct TMeter {
  int64_t Last = CpuNs();
  void Step(TFlow flow) {
    volatile uint64_t sink = 0;
    for (int i = 0; i < 2000; ++i) sink = sink + uint64_t(i);
    char text[64];
    std::snprintf(text, sizeof text, "%d %f", int(sink), double(sink) / 3.0);
    static char block[4096];
    void* (*volatile fill)(void*, int, size_t) = &std::memset;
    fill(block, text[0], sizeof block);
    const int64_t now = CpuNs();
    if (now - Last < 1000000) CpuOf[flow].fetch_add(now - Last, std::memory_order_relaxed);
    Last = now;
  }
};

// Never gives up the processor: punished after each 100 ms it runs, so
// that a measure of a few seconds spans many such turns.
void BusyBody() {
  TMeter meter;
  for (;;) meter.Step(kBusy);
}

// Wakes every 100 ms and works about 1 ms.
void SleeperBody() {
  const TFlow flow = GetCurrentName()[8] == 'A' ? kSleeperA : kSleeperB;
  for (;;) {
    Sleep(100);
    TMeter meter;
    const int64_t end = CpuNs() + 1000000;
    while (CpuNs() < end) meter.Step(flow);
  }
}

uint64_t TicksOf(const TLoadSnapshot& s, int flow) {
  if (flow == kMain) return s.MainTicks;
  for (int16_t i = 0; i < s.Count; ++i)
    if (std::strcmp(s.Processes[size_t(i)].Name, kNames[flow]) == 0) return s.Processes[size_t(i)].Ticks;
  return 0;
}

class PosixLoad : public ::testing::Test {
 protected:
  void SetUp() override { UseMachine(PosixMachine()); }
  void TearDown() override { KernelDone(); }
};

TEST_F(PosixLoad, ABusyProcessBesideTwoSleepersGetsTheShareItRuns) {
  KernelInit(smReal, 100);
  for (int f = 0; f < kFlows; ++f) CpuOf[f] = 0;
  StartProcess(NewProcess<TProcess>(kNames[kBusy], true, 200, 100, 0, BytesToParas(4096), &BusyBody, nullptr));
  StartProcess(NewProcess<TProcess>(kNames[kSleeperA], true, 100, 500, 0, BytesToParas(4096), &SleeperBody, nullptr));
  StartProcess(NewProcess<TProcess>(kNames[kSleeperB], true, 150, 500, 0, BytesToParas(4096), &SleeperBody, nullptr));

  // The main flow works too whenever it has the processor; the counts are
  // taken from 0.5 s to 4.5 s.
  auto before = std::make_unique<TLoadSnapshot>();
  auto after = std::make_unique<TLoadSnapshot>();
  int64_t cpuBefore[kFlows] = {};
  TMeter meter;
  while (NowMs() < 500) meter.Step(kMain);
  TakeLoadSnapshot(*before);
  for (int f = 0; f < kFlows; ++f) cpuBefore[f] = CpuOf[f].load();
  while (NowMs() < 4500) meter.Step(kMain);
  TakeLoadSnapshot(*after);

  uint64_t ticks[kFlows];
  int64_t cpu[kFlows];
  uint64_t allTicks = 0;
  int64_t allCpu = 0;
  for (int f = 0; f < kFlows; ++f) {
    ticks[f] = TicksOf(*after, f) - TicksOf(*before, f);
    cpu[f] = CpuOf[f].load() - cpuBefore[f];
    allTicks += ticks[f];
    allCpu += cpu[f];
  }
  EXPECT_EQ(allTicks, after->TotalTicks - before->TotalTicks);  // nobody else ran
  ASSERT_GT(allTicks, 100u) << "4 s at 100 Hz";
  ASSERT_GT(allCpu, 0);
  std::string shown;
  double tickShare[kFlows], cpuShare[kFlows];
  for (int f = 0; f < kFlows; ++f) {
    tickShare[f] = 100.0 * double(ticks[f]) / double(allTicks);
    cpuShare[f] = 100.0 * double(cpu[f]) / double(allCpu);
    char line[96];
    std::snprintf(line, sizeof line, "%s: %.1f %% of %llu ticks, %.1f %% of the time\n", f == kMain ? "main" : kNames[f],
                  tickShare[f], (unsigned long long)allTicks, cpuShare[f]);
    shown += line;
  }
  EXPECT_GT(cpuShare[kBusy], 25.0) << shown;
  for (int f = 0; f < kFlows; ++f) EXPECT_NEAR(tickShare[f], cpuShare[f], 8.0) << shown;
  EXPECT_LT(tickShare[kSleeperA], 5.0) << shown;
  EXPECT_LT(tickShare[kSleeperB], 5.0) << shown;
  std::fputs(shown.c_str(), stdout);
}

}  // namespace
}  // namespace quorin::test
