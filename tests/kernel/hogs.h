#pragma once
// A process that never gives up the processor beside a sleeper, on the POSIX
// machine: the Real mode at 100 Hz, a sleeper at priority 100 sleeping
// 100 ms in a loop and recording how late each wake-up is, a hog at priority
// 200 with a 200 ms time limit looping on some work, the UI context idling
// with KernelIdle and KernelHalt. The kernel's hog test and hog benchmark
// both run it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kernel/core/dispatcher.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

namespace quorin::hogs {

inline int64_t MonotonicUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

inline std::atomic<bool> Finish{false};
inline std::atomic<int> Wakes{0};
inline std::atomic<int64_t> LateSumUs{0};
inline std::atomic<int64_t> WorstLateUs{0};
inline std::atomic<int64_t> HogStartUs{0};
inline void (*volatile HogWork)() = nullptr;

inline void Sleeper() {
  while (!Finish.load()) {
    const int64_t before = MonotonicUs();
    Sleep(100);
    const int64_t late = std::max<int64_t>(0, MonotonicUs() - before - 100000);
    ++Wakes;
    LateSumUs += late;
    WorstLateUs = std::max(WorstLateUs.load(), late);
  }
  CurrentProcess->Delete();
}

inline void Hog() {
  HogStartUs = MonotonicUs();
  while (!Finish.load()) HogWork();
  CurrentProcess->Delete();
}

// The work of the hogs: arithmetic in the program's own code, formatting,
// memory routines of large buffers called through pointers, maths routines.
inline volatile uint64_t Sink = 0;
constexpr std::size_t kBlock = 1 << 20;
inline char BlockA[kBlock];
inline char BlockB[kBlock];
inline void* (*volatile Fill)(void*, int, std::size_t) = &std::memset;
inline void* (*volatile Copy)(void*, const void*, std::size_t) = &std::memcpy;
inline volatile double Angle = 0.5;

inline void OwnArithmetic() {
  uint64_t x = Sink;
  for (int i = 0; i < 100000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
  Sink = x;
}
inline void Formatting() {
  char line[64];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(line, sizeof line, "%d %f", i, i * 0.25);
    Sink = Sink + uint64_t(line[0]);
  }
}
inline void MemoryFill() { Fill(BlockA, int(Sink & 0xff), kBlock); }
inline void MemoryCopy() {
  Copy(BlockB, BlockA, kBlock);
  Copy(BlockA, BlockB, kBlock);
}
inline void Maths() {
  double x = Angle;
  for (int i = 0; i < 1000; ++i) x = std::sin(x) + std::exp(x * 1e-3) + std::pow(x, 0.5);
  Angle = x > 100 ? 0.5 : x;
}

struct THogKind {
  const char* Name;
  void (*Work)();
};
// The first, the hog in own code, is the reference for the others.
inline const THogKind kHogs[] = {
    {"own arithmetic", &OwnArithmetic}, {"snprintf", &Formatting}, {"memset 1 MiB", &MemoryFill},
    {"memcpy 1 MiB", &MemoryCopy},      {"sin exp pow", &Maths},
};

struct THogRun {
  int Wakes = 0;
  int64_t MeanLateUs = 0;
  int64_t WorstLateUs = 0;
  int64_t PunishedAfterUs = -1;  // from the hog's start; -1: never punished
};

// Runs the kernel with the sleeper and a hog doing work for runUs.
inline THogRun RunBesideSleeper(void (*work)(), int64_t runUs) {
  UseMachine(PosixMachine());
  KernelInit(smReal, 100);
  Finish = false;
  Wakes = 0;
  LateSumUs = 0;
  WorstLateUs = 0;
  HogStartUs = 0;
  HogWork = work;
  StartProcess(NewProcess<TProcess>("Sleeper", true, 100, 500, 0, BytesToParas(4096), &Sleeper, nullptr));
  TProcess* hog = NewProcess<TProcess>("Hog", true, 200, 200, 0, BytesToParas(4096), &Hog, nullptr);
  StartProcess(hog);
  const int64_t start = MonotonicUs();
  int64_t punishedUs = 0;
  while (MonotonicUs() - start < runUs) {
    KernelIdle();
    KernelHalt(-1);
    LockSwitch();
    if (punishedUs == 0 && hog->Priority == kPunishedPriority) punishedUs = MonotonicUs();
    UnlockSwitch();
  }
  Finish = true;
  while (SystemTable->Count() > 0 && MonotonicUs() - start < 2 * runUs) {
    KernelIdle();
    KernelHalt(-1);
  }
  KernelDone();
  THogRun run;
  run.Wakes = Wakes.load();
  run.MeanLateUs = run.Wakes > 0 ? LateSumUs.load() / run.Wakes : 0;
  run.WorstLateUs = WorstLateUs.load();
  if (punishedUs != 0) run.PunishedAfterUs = punishedUs - HogStartUs.load();
  return run;
}

}  // namespace quorin::hogs
