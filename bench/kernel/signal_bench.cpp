// The whole cost of one tick on the POSIX machine against a bare signal.
//
// A busy loop reads the time-stamp counter and a tick count at every step.
// A step that took far longer than the others and saw the tick count move
// (in it or in the step before) was interrupted by the tick, and its length
// is what the tick cost the interrupted code: delivery, handler, return
// and, for the kernel, the tick's work and any switch. Steps interrupted by the host alone (its own
// timer interrupts, other programs) are left out. The loop runs in a busy
// process and in the UI context alike (they share the last stamp), so the
// time a context spends on its own turn is work, not cost, and only the
// interruptions count. Measured at 100 and 1000 Hz, alternating:
//   - Bare: a POSIX timer delivering a real-time signal to a handler that
//     only counts it.
//   - Kernel: the kernel ticking in the Real mode with one busy process and
//     the rest of 2, 16, 64 or 256 registered processes asleep until
//     resumed (they stand in front of the busy one, so every choice meets
//     them).
// Throughput of the loop (loops per second) is reported beside them, with
// no timer at all as the reference. A kernel tick that switched (the
// context running the loop changed across the gap: the busy process gave
// the UI context its tick, or took the processor back) and one that
// switched nothing are reported apart: kernel_switch_ns, kernel_stay_ns.
// BM_TickTraceOnVsOff: the kernel's runs with the schedule's trace
// recording against the same without.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "kernel/core/dispatcher.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

namespace quorin {
namespace {

constexpr double kRunSeconds = 1.0;
constexpr uint64_t kMinGapCycles = 1500;        // an ordinary step takes a few dozen
constexpr uint64_t kMaxGapCycles = 20'000'000;  // beyond: the host took the processor
constexpr std::size_t kMaxGaps = 1 << 16;

std::array<uint32_t, kMaxGaps> Gaps{};
volatile std::size_t GapCount = 0;
std::array<uint32_t, kMaxGaps> SwitchGaps{};  // the gaps across which the context changed
volatile std::size_t SwitchGapCount = 0;
TProcess* volatile LastContext = nullptr;
volatile uint64_t LastStamp = 0;
volatile uint64_t Loops = 0;
volatile uint32_t LastTicks = 0;
volatile uint32_t EarlierTicks = 0;  // as read one step before LastTicks
uint32_t (*ReadTicks)() = nullptr;  // the tick count of the run

// One step of the busy loop.
inline void Step() {
  const uint64_t now = __rdtsc();
  const uint32_t ticks = ReadTicks();
  const uint64_t gap = now - LastStamp;
  // A tick that lands between the two reads of a step shows in the count
  // of one step and in the gap of the next: look one step further back.
  const bool ticked = ticks != EarlierTicks;
  TProcess* const context = CurrentProcess;
  const bool switched = context != LastContext;
  LastContext = context;
  LastStamp = now;
  EarlierTicks = LastTicks;
  LastTicks = ticks;
  Loops = Loops + 1;
  if (ticked && gap > kMinGapCycles && gap < kMaxGapCycles) {
    if (!switched && GapCount < kMaxGaps) {
      Gaps[GapCount] = uint32_t(gap);
      GapCount = GapCount + 1;
    } else if (switched && SwitchGapCount < kMaxGaps) {
      SwitchGaps[SwitchGapCount] = uint32_t(gap);
      SwitchGapCount = SwitchGapCount + 1;
    }
  }
}

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct TRun {
  double LoopsPerSecond = 0;
  double MedianGapNs = 0;        // ticks that switched nothing
  double MedianSwitchGapNs = 0;  // ticks that switched
  double Interruptions = 0;
};

// Runs the loop in the calling context for the run's length.
TRun Measure() {
  GapCount = 0;
  SwitchGapCount = 0;
  LastContext = CurrentProcess;
  Loops = 0;
  const int64_t startNs = MonotonicNs();
  const uint64_t startTsc = __rdtsc();
  LastStamp = startTsc;
  const int64_t endNs = startNs + int64_t(kRunSeconds * 1e9);
  while (MonotonicNs() < endNs)
    for (int i = 0; i < 4096; ++i) Step();
  const double ns = double(MonotonicNs() - startNs);
  const double cyclesPerNs = double(__rdtsc() - startTsc) / ns;
  TRun run;
  run.LoopsPerSecond = double(Loops) / (ns / 1e9);
  const std::size_t n = GapCount;
  run.Interruptions = double(n);
  if (n > 0) {
    std::sort(Gaps.begin(), Gaps.begin() + long(n));
    run.MedianGapNs = double(Gaps[n / 2]) / cyclesPerNs;
  }
  const std::size_t m = SwitchGapCount;
  if (m > 0) {
    std::sort(SwitchGaps.begin(), SwitchGaps.begin() + long(m));
    run.MedianSwitchGapNs = double(SwitchGaps[m / 2]) / cyclesPerNs;
  }
  return run;
}

void Report(benchmark::State& state, const TRun& run) {
  state.counters["loops_per_s"] = run.LoopsPerSecond;
  state.counters["median_cost_ns"] = run.MedianGapNs;
  state.counters["interruptions"] = run.Interruptions;
}

volatile uint32_t BareTicks = 0;
uint32_t ReadBareTicks() { return BareTicks; }
uint32_t ReadBiosTicks() { return PosixMachine().BiosTicks(); }

void BM_NoTimer(benchmark::State& state) {
  ReadTicks = &ReadBareTicks;
  for (auto _ : state) Report(state, Measure());
}

void CountingHandler(int, siginfo_t*, void*) { BareTicks = BareTicks + 1; }
void EmptyHandler(int, siginfo_t*, void*) {}

TRun MeasureBare(int hz) {
  const int signal = SIGRTMIN + 6;
  ReadTicks = &ReadBareTicks;
  struct sigaction action {};
  action.sa_sigaction = &CountingHandler;
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signal;
  event._sigev_un._tid = gettid();
  timer_t timer{};
  timer_create(CLOCK_MONOTONIC, &event, &timer);
  const long period = 1000000000L / hz;
  itimerspec every{{0, period}, {0, period}};
  timer_settime(timer, 0, &every, nullptr);
  const TRun run = Measure();
  timer_delete(timer);
  return run;
}

void Busy() {
  for (;;)
    for (int i = 0; i < 4096; ++i) Step();
}

void SleepForever() {
  for (;;) Sleep(0);
}

TRun MeasureKernel(int hz, int processes, bool traced = false) {
  UseMachine(PosixMachine());
  KernelInit(smReal, uint16_t(hz));
  if (traced && !KernelTraceStart(1 << 16)) FatalStop("Tick benchmark: no memory for the trace", "");
  ReadTicks = &ReadBiosTicks;
  for (int i = 1; i < processes; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%d", i);
    StartProcess(NewProcess<TProcess>(name, true, int16_t(i), 500, 0, BytesToParas(256), &SleepForever, nullptr));
  }
  StartProcess(NewProcess<TProcess>("Busy", true, 1000, 500, 0, BytesToParas(4096), &Busy, nullptr));
  Yield();  // the sleepers started and asleep
  if (SystemTable->Count() != processes) FatalStop("Tick benchmark: processes missing from the table", "");
  const TRun run = Measure();
  KernelDone();
  KernelTraceRelease();
  return run;
}

constexpr int kRuns = 5;

template <class Field>
double MedianOf(const std::array<TRun, kRuns>& runs, Field field) {
  std::array<double, kRuns> v{};
  for (int r = 0; r < kRuns; ++r) v[r] = runs[r].*field;
  std::sort(v.begin(), v.end());
  return v[kRuns / 2];
}

// Bare and kernel runs alternate five times at the same rate; the median
// of each side's five medians is reported, and their ratio.
void BM_TickCost(benchmark::State& state) {
  const int hz = int(state.range(0));
  const int processes = int(state.range(1));
  for (auto _ : state) {
    std::array<TRun, kRuns> bare, kernel;
    for (int r = 0; r < kRuns; ++r) {
      bare[r] = MeasureBare(hz);
      kernel[r] = MeasureKernel(hz, processes);
    }
    const double bareNs = MedianOf(bare, &TRun::MedianGapNs);
    const double kernelNs = MedianOf(kernel, &TRun::MedianGapNs);
    const double switchNs = MedianOf(kernel, &TRun::MedianSwitchGapNs);
    state.counters["bare_ns"] = bareNs;
    state.counters["kernel_stay_ns"] = kernelNs;
    state.counters["stay_vs_bare"] = kernelNs / bareNs;
    state.counters["kernel_switch_ns"] = switchNs;
    state.counters["switch_vs_bare"] = switchNs / bareNs;
    state.counters["bare_loops_per_s"] = MedianOf(bare, &TRun::LoopsPerSecond);
    state.counters["kernel_loops_per_s"] = MedianOf(kernel, &TRun::LoopsPerSecond);
  }
}

// The kernel's runs as in BM_TickCost, not recording and recording,
// alternating.
void BM_TickTraceOnVsOff(benchmark::State& state) {
  const int hz = int(state.range(0));
  const int processes = int(state.range(1));
  for (auto _ : state) {
    std::array<TRun, kRuns> off, on;
    for (int r = 0; r < kRuns; ++r) {
      off[r] = MeasureKernel(hz, processes);
      on[r] = MeasureKernel(hz, processes, true);
    }
    const double offStay = MedianOf(off, &TRun::MedianGapNs);
    const double onStay = MedianOf(on, &TRun::MedianGapNs);
    const double offSwitch = MedianOf(off, &TRun::MedianSwitchGapNs);
    const double onSwitch = MedianOf(on, &TRun::MedianSwitchGapNs);
    state.counters["off_stay_ns"] = offStay;
    state.counters["on_stay_ns"] = onStay;
    state.counters["stay_ratio"] = onStay / offStay;
    state.counters["off_switch_ns"] = offSwitch;
    state.counters["on_switch_ns"] = onSwitch;
    state.counters["switch_ratio"] = onSwitch / offSwitch;
  }
}

// A signal sent to the own thread and handled: the round trip alone.
void BM_BareSignalRoundTrip(benchmark::State& state) {
  const int signal = SIGRTMIN + 7;
  struct sigaction action {};
  action.sa_sigaction = &EmptyHandler;
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  const pid_t pid = getpid();
  const pid_t tid = gettid();
  for (auto _ : state) syscall(SYS_tgkill, pid, tid, signal);
}

BENCHMARK(BM_NoTimer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSignalRoundTrip);
BENCHMARK(BM_TickCost)
    ->ArgNames({"hz", "processes"})
    ->Args({100, 2})
    ->Args({1000, 2})
    ->Args({1000, 16})
    ->Args({1000, 64})
    ->Args({1000, 256})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickTraceOnVsOff)
    ->ArgNames({"hz", "processes"})
    ->Args({1000, 2})
    ->Args({1000, 16})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
