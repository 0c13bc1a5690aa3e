// One Yield switch between processes against the raw context switch alone,
// in the same run. The kernel runs on the simulated machine: no tick
// disturbs the measurement, and the Yield path is the one programs use.
// This file builds twice: against the kernel whose switch ends with ret and
// against the one whose switch ends with pop and jmp (QUORIN_SWITCH_JMP).
#include <benchmark/benchmark.h>

#include "kernel/switch/context.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_sim.h"
#include "kernel/stack.h"

namespace quorin {
namespace {

// --- Raw: the UI context and one context ping-pong through the routine. ---
void* MainSp = nullptr;
void* PeerSp = nullptr;
using TSwitchRoutine = void (*)(void**, void*);
TSwitchRoutine Routine = nullptr;

void Peer(void*) {
  for (;;) Routine(&PeerSp, MainSp);
}

void RawSwitch(benchmark::State& state, TSwitchRoutine routine) {
  TStack stack;
  stack.Allocate(StackBlockBytes(4096));
  Routine = routine;
  PeerSp = LayStartFrame(stack.Top(), &Peer, nullptr);
  for (auto _ : state) routine(&MainSp, PeerSp);  // two switches: there and back
  state.counters["per_switch"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RawSwitchRet(benchmark::State& state) { RawSwitch(state, &QuorinSwitchRet); }
void BM_RawSwitchJmp(benchmark::State& state) { RawSwitch(state, &QuorinSwitchJmp); }
BENCHMARK(BM_RawSwitchRet);
BENCHMARK(BM_RawSwitchJmp);

// --- Yield: the UI context yields to A, A to B, B back to the UI context:
// three Yield switches per iteration. ---
void Yielder() {
  for (;;) Yield();
}

void BM_YieldSwitch(benchmark::State& state) {
  TSimMachine sim;
  UseMachine(sim);
  KernelInit(smPseudo, 100);
  StartProcess(NewProcess<TProcess>("A", true, 1, 500, 0, BytesToParas(4096), &Yielder, nullptr));
  StartProcess(NewProcess<TProcess>("B", true, 2, 500, 0, BytesToParas(4096), &Yielder, nullptr));
  Yield();  // both started
  for (auto _ : state) Yield();
  state.counters["per_switch"] =
      benchmark::Counter(3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(QuorinSwitch == QuorinSwitchJmp ? "kernel switch ends with pop; jmp" : "kernel switch ends with ret");
  KernelDone();
}
BENCHMARK(BM_YieldSwitch);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
