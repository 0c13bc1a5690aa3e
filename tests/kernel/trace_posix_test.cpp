// The schedule's trace on the POSIX machine: real ticks at 1000 Hz, a hog
// beside a sleeper. The written file is read by a JSON parser
// (trace_check.py) that checks the switches' chain, the slices and the
// flows' shares against the Load figures of the same run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <ctime>

#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

namespace quorin::test {
namespace {

void HogBody() {
  volatile uint64_t sink = 0;
  for (;;) sink = sink + 1;
}

int64_t MonotonicUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Wakes every 10 ms and works about 1 ms.
void SleeperBody() {
  for (;;) {
    Sleep(10);
    const int64_t end = MonotonicUs() + 1000;
    while (MonotonicUs() < end) {
    }
  }
}

void SlowSleeperBody() {
  for (;;) Sleep(200);
}

uint64_t TicksNamed(const TLoadSnapshot& s, const char* name) {
  for (int16_t i = 0; i < s.Count; ++i)
    if (std::strcmp(s.Processes[size_t(i)].Name, name) == 0) return s.Processes[size_t(i)].Ticks;
  return 0;
}

void RunUntil(int32_t ms) {
  while (NowMs() < ms) {
    KernelIdle();
    KernelHalt(-1);
  }
}

int Check(const std::string& arguments) {
  const std::string command = "python3 " QUORIN_TRACE_CHECK " " + arguments;
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PosixTrace : public ::testing::Test {
 protected:
  void SetUp() override { UseMachine(PosixMachine()); }
  void TearDown() override {
    KernelDone();
    KernelTraceRelease();
  }
  const std::string Dir = ::testing::TempDir();
};

TEST_F(PosixTrace, HogBesideASleeperGivesAConsistentTraceWithTheLoadFiguresShares) {
  KernelInit(smReal, 1000);
  StartProcess(NewProcess<TProcess>("Hog", true, 200, 100, 0, BytesToParas(4096), &HogBody, nullptr));
  StartProcess(NewProcess<TProcess>("Sleeper", true, 100, 500, 0, BytesToParas(4096), &SleeperBody, nullptr));
  // A name the file must escape to stay JSON.
  StartProcess(NewProcess<TProcess>("Odd \"name\" \\ \t \xe9", true, 50, 500, 0, BytesToParas(4096), &SlowSleeperBody,
                                    nullptr));
  RunUntil(300);

  auto before = std::make_unique<TLoadSnapshot>();
  auto after = std::make_unique<TLoadSnapshot>();
  ASSERT_TRUE(KernelTraceStart(1 << 17));
  TakeLoadSnapshot(*before);
  RunUntil(1800);
  TakeLoadSnapshot(*after);
  KernelTraceStop();
  const std::string whole = Dir + "quorin_trace_whole.json";
  ASSERT_TRUE(KernelTraceWrite(whole.c_str()));
  EXPECT_EQ(KernelTraceCounts().Overwritten, 0u);

  const double total = double(after->TotalTicks - before->TotalTicks);
  ASSERT_GT(total, 1000.0);
  auto share = [&](uint64_t ticks) { return 100.0 * double(ticks) / total; };
  const std::string load = Dir + "quorin_trace_load.json";
  std::FILE* f = std::fopen(load.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "{\"UI context\": %.2f, \"Hog\": %.2f, \"Sleeper\": %.2f}\n",
               share(after->MainTicks - before->MainTicks),
               share(TicksNamed(*after, "Hog") - TicksNamed(*before, "Hog")),
               share(TicksNamed(*after, "Sleeper") - TicksNamed(*before, "Sleeper")));
  std::fclose(f);
  EXPECT_EQ(Check(whole + " --load " + load + " --points 5"), 0);

  // A small ring, written while it records: it has lost its oldest events
  // and says how many.
  ASSERT_TRUE(KernelTraceStart(256));
  RunUntil(2300);
  const std::string small = Dir + "quorin_trace_small.json";
  ASSERT_TRUE(KernelTraceWrite(small.c_str()));
  EXPECT_GT(KernelTraceCounts().Overwritten, 0u);
  EXPECT_EQ(Check(small + " --overwritten"), 0);
}

}  // namespace
}  // namespace quorin::test
