// Messages between processes and control by name on a full table. The
// kernel runs on the simulated machine: no tick disturbs the measurement.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/sim_kernel.h"
#include "kernel/kernel.h"
#include "kernel/core/message.h"

namespace quorin {
namespace {

void Idle() {
  for (;;) Yield();
}

// Fills the table with 256 processes "P#0".."P#255"; priority(i) gives each
// its priority.
template <class Priority>
void FillTable(Priority priority) {
  for (int i = 0; i < kSystemTableLimit; ++i) {
    const std::string name = "P#" + std::to_string(i);
    StartProcess(NewProcess<TProcess>(name.c_str(), false, int16_t(priority(i)), 100, 0, 16, &Idle, nullptr));
  }
}

// --- A round trip: P sends a message to Q and waits; Q takes it out and
// sends it back; P takes the reply out. Each Yield of the UI context runs
// one round trip: UI -> P -> Q -> UI, three switches, two sends, two
// receives. ---
bool FreshMessages = true;  // a new text message per round trip, else one reused

void Pinger() {
  TMessage* m = NewTextMessage("ping");
  for (;;) {
    if (FreshMessages) {
      ReleaseMessage(m);
      m = NewTextMessage("ping");
    }
    SendMessage("Q", 0, m);
    KernelResult r;
    m = ReceiveMessage("", -1, r);
  }
}

void Ponger() {
  for (;;) {
    KernelResult r;
    TMessage* m = ReceiveMessage("", -1, r);
    SendMessage("P", 0, m);
  }
}

void BM_SendReceiveRoundTrip(benchmark::State& state) {
  TBenchKernel kernel;
  FreshMessages = state.range(0) != 0;
  StartProcess(NewProcess<TProcess>("P", true, 1, 500, 4, BytesToParas(4096), &Pinger, nullptr));
  StartProcess(NewProcess<TProcess>("Q", true, 2, 500, 4, BytesToParas(4096), &Ponger, nullptr));
  Yield();
  Yield();  // steady state: P waits for its reply
  const int32_t first = MessageCount;
  for (auto _ : state) Yield();
  if (FreshMessages && MessageCount - first != int32_t(state.iterations()))
    state.SkipWithError("not one round trip per iteration");
  state.SetLabel(FreshMessages ? "new text message each time" : "one message reused");
}
BENCHMARK(BM_SendReceiveRoundTrip)->Arg(1)->Arg(0);

// --- By name on a full table: the worst case is the last entry. ---
void BM_FindProcessLastOf256(benchmark::State& state) {
  TBenchKernel kernel;
  FillTable([](int i) { return i; });
  for (auto _ : state) benchmark::DoNotOptimize(FindProcess("P#255"));
  if (FindProcess("P#255") != SystemTable->At(kSystemTableLimit - 1)) state.SkipWithError("not the last entry");
}
BENCHMARK(BM_FindProcessLastOf256);

void BM_FindProcessMissingOf256(benchmark::State& state) {
  TBenchKernel kernel;
  FillTable([](int i) { return i; });
  for (auto _ : state) benchmark::DoNotOptimize(FindProcess("Nobody"));
}
BENCHMARK(BM_FindProcessMissingOf256);

void BM_ResumeProcessLastOf256(benchmark::State& state) {
  TBenchKernel kernel;
  FillTable([](int i) { return i; });
  for (auto _ : state) benchmark::DoNotOptimize(ResumeProcess("P#255"));
}
BENCHMARK(BM_ResumeProcessLastOf256);

// --- Priorities on a full table. ---
// One process moves from the top of the table to the bottom and back: each
// call takes it out and inserts it again across the whole table.
void BM_SetPriorityAcrossFullTable(benchmark::State& state) {
  TBenchKernel kernel;
  FillTable([](int i) { return i + 1; });
  bool top = false;
  for (auto _ : state) {
    SetPriority("P#128", top ? 0 : 1000);
    top = !top;
  }
}
BENCHMARK(BM_SetPriorityAcrossFullTable);

// One run of 256 equals, or 128 runs of two: every entry moves.
void BM_RotatePrioritiesFullTable(benchmark::State& state) {
  TBenchKernel kernel;
  const bool pairs = state.range(0) != 0;
  FillTable([pairs](int i) { return pairs ? 100 + i / 2 : 200; });
  for (auto _ : state) RotatePriorities(0, 32767);
  state.SetLabel(pairs ? "128 runs of 2" : "one run of 256");
}
BENCHMARK(BM_RotatePrioritiesFullTable)->Arg(0)->Arg(1);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
