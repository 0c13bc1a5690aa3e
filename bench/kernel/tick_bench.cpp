// The tick's own work on the simulated machine with a full table, and the
// clock read every scheduler pass makes.
#include <benchmark/benchmark.h>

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
void BM_TimerTickFullTable(benchmark::State& state) {
  TSimMachine sim;
  UseMachine(sim);
  KernelInit(smReal, 100);
  for (int i = 0; i < kSystemTableLimit; ++i) {
    TProcess* p = NewProcess<TProcess>(("P" + std::to_string(i)).c_str(), false, int16_t(i), 500, 0,
                                       BytesToParas(256), &Never, nullptr);
    p->State = psActive;
    p->Delay = -1;
    StartProcess(p);
  }
  for (auto _ : state) sim.Tick();
  state.SetItemsProcessed(state.iterations());
  KernelDone();
}
BENCHMARK(BM_TimerTickFullTable);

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
