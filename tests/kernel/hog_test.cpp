// A process that never gives up the processor, on the POSIX machine, while
// it runs the program's own code or the runtime library: a sleeper beside it
// must still wake on time, and the hog must be punished after about its time
// limit. Tolerances hold on a loaded 2-core machine.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kernel/kernel.h"
#include "kernel/machine_posix.h"

namespace quorin::test {
namespace {

int64_t MonotonicUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

std::atomic<bool> Finish{false};
std::atomic<int> Wakes{0};
std::atomic<int64_t> LateSumUs{0};
std::atomic<int64_t> WorstLateUs{0};
std::atomic<int64_t> HogStartUs{0};

// Sleeps 100 ms in a loop and records how late each wake-up is.
void Sleeper() {
  while (!Finish.load()) {
    const int64_t before = MonotonicUs();
    Sleep(100);
    const int64_t late = std::max<int64_t>(0, MonotonicUs() - before - 100000);
    ++Wakes;
    LateSumUs += late;
    if (late > WorstLateUs.load()) WorstLateUs = late;
  }
  CurrentProcess->Delete();
}

volatile uint64_t Sink = 0;

void OwnArithmetic() {
  uint64_t x = Sink;
  for (int i = 0; i < 100000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
  Sink = x;
}

void Formatting() {
  char line[64];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(line, sizeof line, "%d %f", i, i * 0.25);
    Sink = Sink + uint64_t(line[0]);
  }
}

constexpr std::size_t kBlock = 1 << 20;
char BlockA[kBlock];
char BlockB[kBlock];
void* (*volatile Fill)(void*, int, std::size_t) = &std::memset;
void* (*volatile Copy)(void*, const void*, std::size_t) = &std::memcpy;

void MemoryFill() { Fill(BlockA, int(Sink & 0xff), kBlock); }
void MemoryCopy() {
  Copy(BlockB, BlockA, kBlock);
  Copy(BlockA, BlockB, kBlock);
}

volatile double Angle = 0.5;
void Maths() {
  double x = Angle;
  for (int i = 0; i < 1000; ++i) x = std::sin(x) + std::exp(x * 1e-3) + std::pow(x, 0.5);
  Angle = x > 100 ? 0.5 : x;
}

void (*volatile HogWork)() = nullptr;

void Hog() {
  HogStartUs = MonotonicUs();
  while (!Finish.load()) HogWork();
  CurrentProcess->Delete();
}

TEST(HogBesideASleeper, SleeperWakesOnTimeAndTheHogIsPunishedWhateverCodeItRuns) {
  const struct {
    const char* Name;
    void (*Work)();
  } hogs[] = {
      {"own arithmetic", &OwnArithmetic},
      {"snprintf", &Formatting},
      {"memset of 1 MiB", &MemoryFill},
      {"memcpy of 1 MiB", &MemoryCopy},
      {"sin, exp, pow", &Maths},
  };
  UseMachine(PosixMachine());
  constexpr int64_t kRunUs = 3000000;
  for (const auto& h : hogs) {
    KernelInit(smReal, 100);
    Finish = false;
    Wakes = 0;
    LateSumUs = 0;
    WorstLateUs = 0;
    HogStartUs = 0;
    HogWork = h.Work;
    StartProcess(NewProcess<TProcess>("Sleeper", true, 100, 500, 0, BytesToParas(4096), &Sleeper, nullptr));
    TProcess* hog = NewProcess<TProcess>("Hog", true, 200, 200, 0, BytesToParas(4096), &Hog, nullptr);
    StartProcess(hog);
    const int64_t start = MonotonicUs();
    int64_t punishedUs = 0;
    while (MonotonicUs() - start < kRunUs) {
      KernelIdle();
      KernelHalt(-1);
      TSwitchLocked locked;
      if (punishedUs == 0 && hog->Priority == kPunishedPriority) punishedUs = MonotonicUs();
    }
    Finish = true;
    while (SystemTable->Count() > 0 && MonotonicUs() - start < 2 * kRunUs) {
      KernelIdle();
      KernelHalt(-1);
    }
    KernelDone();
    const int wakes = Wakes.load();
    std::printf("%-16s wake-ups %d, mean late %.2f ms, worst %.2f ms, punished after %.0f ms\n", h.Name, wakes,
                wakes > 0 ? double(LateSumUs.load()) / wakes / 1000.0 : 0.0, double(WorstLateUs.load()) / 1000.0,
                punishedUs != 0 ? double(punishedUs - HogStartUs.load()) / 1000.0 : -1.0);
    ASSERT_GT(wakes, 20) << h.Name;  // 30 if every wake-up is on time
    EXPECT_LE(LateSumUs.load() / wakes, 20000) << h.Name << ": mean lateness over two ticks";
    EXPECT_LE(WorstLateUs.load(), 80000) << h.Name << ": a wake-up more than a few ticks late";
    ASSERT_NE(punishedUs, 0) << h.Name << ": never punished";
    // 20 counted ticks; the UI context's and the sleeper's ticks come between.
    EXPECT_GE(punishedUs - HogStartUs.load(), 190000) << h.Name;
    EXPECT_LE(punishedUs - HogStartUs.load(), 1000000) << h.Name;
  }
}

}  // namespace
}  // namespace quorin::test
