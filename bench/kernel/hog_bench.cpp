// How late a sleeper wakes beside a process that never gives up the
// processor, by the code the hog runs (the set-up of tests/kernel/hogs.h,
// 5 s per run). Each row runs the hog in the program's own code first as
// the reference: vs_own is the row's mean lateness over the reference's.
#include <benchmark/benchmark.h>

#include "tests/kernel/hogs.h"

namespace quorin {
namespace {

using namespace quorin::hogs;

constexpr int64_t kRunUs = 5000000;

void BM_SleeperBesideHog(benchmark::State& state) {
  const THogKind& kind = kHogs[state.range(0)];
  state.SetLabel(kind.Name);
  for (auto _ : state) {
    const THogRun own = RunBesideSleeper(&OwnArithmetic, kRunUs);
    const THogRun run = RunBesideSleeper(kind.Work, kRunUs);
    state.counters["wakeups"] = run.Wakes;
    state.counters["mean_late_ms"] = double(run.MeanLateUs) / 1000.0;
    state.counters["worst_late_ms"] = double(run.WorstLateUs) / 1000.0;
    state.counters["punished_after_ms"] = double(run.PunishedAfterUs) / 1000.0;
    state.counters["own_mean_late_ms"] = double(own.MeanLateUs) / 1000.0;
    state.counters["vs_own"] = own.MeanLateUs > 0 ? double(run.MeanLateUs) / double(own.MeanLateUs) : 0;
  }
}
BENCHMARK(BM_SleeperBesideHog)->DenseRange(1, 4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
