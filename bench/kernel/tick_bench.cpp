// The tick's own work on the simulated machine with a full table, the
// same with the schedule's trace recording against not recording, and the
// clock read every scheduler pass makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "kernel/core/clock.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_sim.h"

namespace quorin {
namespace {

void Never() {
  for (;;) Yield();
}

// 256 registered processes, all asleep until resumed: every tick counts
// down 256 delays and scans all 256 entries before it falls back to the UI
// context, the longest path a tick without a switch takes.
void StartSleepingTable(int processes) {
  for (int i = 0; i < processes; ++i) {
    TProcess* p = NewProcess<TProcess>(("P" + std::to_string(i)).c_str(), false, int16_t(i), 500, 0,
                                       BytesToParas(256), &Never, nullptr);
    p->State = psActive;
    p->Delay = -1;
    StartProcess(p);
  }
}

void BM_TimerTickFullTable(benchmark::State& state) {
  TSimMachine sim;
  UseMachine(sim);
  KernelInit(smReal, 100);
  StartSleepingTable(kSystemTableLimit);
  for (auto _ : state) sim.Tick();
  state.SetItemsProcessed(state.iterations());
  KernelDone();
}
BENCHMARK(BM_TimerTickFullTable);

// ns per tick over many ticks, recording or not.
double TickNs(TSimMachine& sim, bool traced) {
  constexpr int kTicks = 200000;
  if (traced) KernelTraceStart(1 << 16);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTicks; ++i) sim.Tick();
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  KernelTraceRelease();
  return ns / kTicks;
}

// The tick of a table of range(0) sleepers (every one met by the trace's
// look for sleeps that ran out), recording against not recording: five
// alternating runs of each, medians and their ratio.
void BM_TimerTickTraceOnVsOff(benchmark::State& state) {
  TSimMachine sim;
  UseMachine(sim);
  KernelInit(smReal, 100);
  StartSleepingTable(int(state.range(0)));
  for (auto _ : state) {
    std::array<double, 5> off{}, on{};
    for (int r = 0; r < 5; ++r) {
      off[size_t(r)] = TickNs(sim, false);
      on[size_t(r)] = TickNs(sim, true);
    }
    std::sort(off.begin(), off.end());
    std::sort(on.begin(), on.end());
    state.counters["off_ns"] = off[2];
    state.counters["on_ns"] = on[2];
    state.counters["ratio"] = on[2] / off[2];
  }
  sim.SetClockStep(250);
  KernelDone();
}
BENCHMARK(BM_TimerTickTraceOnVsOff)->ArgName("processes")->Arg(16)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NowMs(benchmark::State& state) {
  TSimMachine sim;
  UseMachine(sim);
  KernelInit(smReal, 100);
  TicksThisSecond = 57;
  for (auto _ : state) benchmark::DoNotOptimize(NowMs());
  KernelDone();
}
BENCHMARK(BM_NowMs);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
