// The kernel's voluntary hot paths on the POSIX machine (Real mode, 100 Hz),
// each beside its reference measured in the same run:
//   - Yield between two processes against a Boost.Context jump_fcontext
//     ping-pong (when the bench build found Boost.Context), with the same
//     Yield loop made from one call site beside it (see BM_YieldVsFcontext),
//     and the same against a Yield three calls deep in each flow;
//   - Yield with 2 processes yielding and 0, 14, 62 or 254 asleep against
//     the same with none asleep;
//   - a message round trip (send, receive, send back, receive, the message
//     reused) against three Yield switches;
//   - Yield and the message round trip with the schedule's trace recording
//     against the same with it off.
// A pair is measured alternately, five runs of each side, and the medians
// are reported with their ratio. The UI context drives every loop: it
// yields, and the processes behind it take their turn before it runs again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

#if defined(QUORIN_BENCH_FCONTEXT)
#include <boost/context/detail/fcontext.hpp>

#include "kernel/stack.h"
#endif

namespace quorin {
namespace {

constexpr int kRuns = 5;
constexpr int64_t kLoopsPerRun = 2'000'000;

double Median(std::array<double, kRuns> v) {
  std::sort(v.begin(), v.end());
  return v[kRuns / 2];
}

// Nanoseconds per loop of body over kLoopsPerRun loops.
double TimeLoops(const std::function<void(int64_t)>& body) {
  const auto start = std::chrono::steady_clock::now();
  body(kLoopsPerRun);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / double(kLoopsPerRun);
}

// The paired figure: runs reference and subject alternately kRuns times,
// reports both medians (scaled to per-switch or per-trip figures by the
// caller's divisors) and subject / reference.
void ReportPair(benchmark::State& state, const char* refName, double refDivisor,
                const std::function<double()>& reference, const char* subjectName, double subjectDivisor,
                const std::function<double()>& subject) {
  std::array<double, kRuns> ref{}, sub{};
  for (int r = 0; r < kRuns; ++r) {
    ref[r] = reference() / refDivisor;
    sub[r] = subject() / subjectDivisor;
  }
  const double refNs = Median(ref), subNs = Median(sub);
  state.counters[refName] = refNs;
  state.counters[subjectName] = subNs;
  state.counters["ratio"] = subNs / refNs;
}

// --- The kernel set-up: the POSIX machine, Real mode, 100 Hz, started once
// per benchmark (a start waits for a clock second). ---

class TKernelRun {
 public:
  TKernelRun() {
    UseMachine(PosixMachine());
    KernelInit(smReal, 100);
  }
  ~TKernelRun() { KernelDone(); }
  TKernelRun(const TKernelRun&) = delete;
  TKernelRun& operator=(const TKernelRun&) = delete;
};

// n Yields from one call site. Neither inlined nor cloned: every flow that
// loops here returns from Yield to the same place.
[[gnu::noipa]] void YieldFromOneSite(int64_t n) {
  for (int64_t i = 0; i < n; ++i) Yield();
}

void Yielder() {
  for (;;) YieldFromOneSite(INT64_MAX);
}

void SleepForever() {
  for (;;) Sleep(0);
}

void Settle() {
  for (int i = 0; i < 3; ++i) Yield();  // every process started and at its loop
}

// Small stacks: 256 processes with larger ones would not fit the heap.
void Start(const char* name, int16_t priority, TProcessBody body, uint16_t box = 0) {
  TProcess* p = NewProcess<TProcess>(name, true, priority, 500, box, BytesToParas(1024), body, nullptr);
  if (p == nullptr || StartProcess(p) != krOk) FatalStop("Benchmark: cannot start ", name);
}

void Numbered(char (&name)[16], char kind, int i) { std::snprintf(name, sizeof name, "%c%d", kind, i); }

void StartYielders() {
  Start("Y0", 1000, &Yielder);
  Start("Y1", 1001, &Yielder);
}

// Sleepers stand in front of the yielders (higher priority), so the UI
// context's choice meets them all.
void StartSleepers(int n) {
  char name[16];
  for (int i = 0; i < n; ++i) {
    Numbered(name, 'S', i);
    Start(name, int16_t(10 + i), &SleepForever);
  }
  Settle();
}

void DeleteSleepers(int n) {
  char name[16];
  for (int i = 0; i < n; ++i) {
    Numbered(name, 'S', i);
    DeleteProcess(name);
  }
}

// The UI context's loop: with the two yielders, UI -> Y0 -> Y1 -> UI, three
// Yield switches per loop.
double YieldLoops() {
  return TimeLoops([](int64_t n) {
    for (int64_t i = 0; i < n; ++i) Yield();
  });
}

#if defined(QUORIN_BENCH_FCONTEXT)
// The UI context's loop through the yielders' own call site (see
// BM_YieldVsFcontext).
double YieldLoopsFromOneSite() { return TimeLoops(&YieldFromOneSite); }

namespace bc = boost::context::detail;

void FcontextPeer(bc::transfer_t t) {
  for (;;) t = bc::jump_fcontext(t.fctx, nullptr);
}

// Main -> peer -> main: two switches per loop.
double FcontextLoops() {
  TStack stack;
  stack.Allocate(64 * 1024);
  bc::fcontext_t peer = bc::make_fcontext(stack.Top(), stack.Size(), &FcontextPeer);
  return TimeLoops([&peer](int64_t n) {
    for (int64_t i = 0; i < n; ++i) peer = bc::jump_fcontext(peer, nullptr).fctx;
  });
}

// The figure is yield_ns: the UI context yields from its own loop and the
// yielders from theirs, as flows of a real program yield from places of
// their own, and the reference's two sides also jump from two places. A
// switch that ended with ret would pay a mispredicted return there: the
// processor's return-address stack predicts the return of the flow that
// left, not of the one resumed (jump_fcontext, like the kernel's yield,
// goes back to the resumed flow's caller by an indirect jump). one_site_ns
// is the same loop with the UI context yielding through the yielders' own
// call site, where every return would be predicted: the two are about
// equal when no return is mispredicted, and the rest is the kernel's work
// (bookkeeping, the choice, errno and the exception record carried). It is
// shown beside the figure, not in place of it.
void BM_YieldVsFcontext(benchmark::State& state) {
  TKernelRun kernel;
  StartYielders();
  Settle();
  for (auto _ : state) {
    // The one-site loop runs after each run of the pair, so that all three
    // see the same load.
    std::array<double, kRuns> oneSite{};
    int run = 0;
    ReportPair(state, "fcontext_ns", 2, &FcontextLoops, "yield_ns", 3, [&oneSite, &run] {
      const double ns = YieldLoops();
      oneSite[run++] = YieldLoopsFromOneSite() / 3;
      return ns;
    });
    state.counters["one_site_ns"] = Median(oneSite);
    state.counters["one_site_ratio"] = Median(oneSite) / state.counters["fcontext_ns"];
  }
  state.SetLabel("per switch; ratio = Yield / jump_fcontext");
}
BENCHMARK(BM_YieldVsFcontext)->Iterations(1)->Unit(benchmark::kMillisecond);

// A Yield three calls deep, through functions of the flow's own (flow 0 is
// the UI context, 1 and 2 the two yielders), as a real program yields from
// inside its own routines: each switch then lands in a call chain the
// processor's return predictions must follow.
// The empty statement after each call keeps it a call (no tail jump).
template <int Flow, int Depth>
[[gnu::noipa]] void YieldThroughChain() {
  if constexpr (Depth == 0)
    Yield();
  else
    YieldThroughChain<Flow, Depth - 1>();
  asm volatile("" ::: "memory");
}

template <int Flow>
void ChainYielder() {
  for (;;) YieldThroughChain<Flow, 3>();
}

double ChainLoops() {
  return TimeLoops([](int64_t n) {
    for (int64_t i = 0; i < n; ++i) YieldThroughChain<0, 3>();
  });
}

void BM_YieldThroughCallChain(benchmark::State& state) {
  TKernelRun kernel;
  Start("C1", 1000, &ChainYielder<1>);
  Start("C2", 1001, &ChainYielder<2>);
  Settle();
  for (auto _ : state) ReportPair(state, "fcontext_ns", 2, &FcontextLoops, "chain_ns", 3, &ChainLoops);
  state.SetLabel("per switch, Yield three calls deep; ratio = Yield / jump_fcontext");
}
BENCHMARK(BM_YieldThroughCallChain)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// Two yielders and range(0) - 2 sleepers, against the two yielders alone.
void BM_YieldWithSleepers(benchmark::State& state) {
  const int sleepers = int(state.range(0)) - 2;
  TKernelRun kernel;
  StartYielders();
  Settle();
  for (auto _ : state)
    ReportPair(state, "none_asleep_ns", 3, &YieldLoops, "yield_ns", 3, [sleepers] {
      StartSleepers(sleepers);
      const double ns = YieldLoops();
      DeleteSleepers(sleepers);
      return ns;
    });
  char label[64];
  std::snprintf(label, sizeof label, "processes registered: %d, 2 yielding", int(state.range(0)));
  state.SetLabel(label);
}
BENCHMARK(BM_YieldWithSleepers)->Arg(2)->Arg(16)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

// The trace's ring: 2 MiB, overwritten many times over in each run, as a
// long recording is.
constexpr uint32_t kTraceEvents = 1 << 16;

// loops() with the trace recording.
double Traced(double (*loops)()) {
  if (!KernelTraceStart(kTraceEvents)) FatalStop("Benchmark: no memory for the trace", "");
  const double ns = loops();
  KernelTraceRelease();
  return ns;
}

// The two yielders' loop with the trace off and recording every switch.
void BM_YieldTraceOnVsOff(benchmark::State& state) {
  TKernelRun kernel;
  StartYielders();
  Settle();
  for (auto _ : state)
    ReportPair(state, "off_ns", 3, &YieldLoops, "on_ns", 3, [] { return Traced(&YieldLoops); });
  state.SetLabel("per switch; ratio = Yield recording / Yield not recording");
}
BENCHMARK(BM_YieldTraceOnVsOff)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- The message round trip. The UI context yields to Ping, which sends
// its one message to Pong and waits for it to come back; Pong takes it,
// sends it back and waits again, so the turn passes to the UI context, and
// at the UI context's next Yield Ping finds the message home: per loop two
// sends, two receives and three switches. The reference is the yielders'
// loop, three switches. Each side runs while the other's pair is locked. ---
TMessage* Ball = nullptr;

void Ping() {
  KernelResult r;
  for (;;) {
    SendMessage("Pong", -1, Ball);
    Ball = ReceiveMessage("", -1, r);
  }
}

void Pong() {
  KernelResult r;
  for (;;) {
    TMessage* m = ReceiveMessage("", -1, r);
    SendMessage("Ping", -1, m);
  }
}

double LockedPairLoops(const char* run0, const char* run1, const char* idle0, const char* idle1) {
  LockProcess(idle0);
  LockProcess(idle1);
  UnlockProcess(run0);
  UnlockProcess(run1);
  return YieldLoops();
}

void BM_MessageRoundTrip(benchmark::State& state) {
  TKernelRun kernel;
  TMessage ball(nullptr, 0, false);
  Ball = &ball;
  Start("Ping", 100, &Ping, 4);
  Start("Pong", 101, &Pong, 4);
  StartYielders();
  Settle();
  for (auto _ : state)
    ReportPair(
        state, "three_yields_ns", 1, [] { return LockedPairLoops("Y0", "Y1", "Ping", "Pong"); }, "round_trip_ns",
        1, [] { return LockedPairLoops("Ping", "Pong", "Y0", "Y1"); });
  // What the messages add to the switches: two sends, two receives, two
  // failed attempts, the name lookups, locks and wait flags.
  state.counters["non_switch_ns"] = state.counters["round_trip_ns"] - state.counters["three_yields_ns"];
  state.SetLabel("ratio = round trip / three Yield switches");
  // The processes go before the message they pass.
  DeleteProcess("Ping");
  DeleteProcess("Pong");
  Ball = nullptr;
}
BENCHMARK(BM_MessageRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

double RoundTripLoops() { return LockedPairLoops("Ping", "Pong", "Y0", "Y1"); }

void BM_MessageRoundTripTraceOnVsOff(benchmark::State& state) {
  TKernelRun kernel;
  TMessage ball(nullptr, 0, false);
  Ball = &ball;
  Start("Ping", 100, &Ping, 4);
  Start("Pong", 101, &Pong, 4);
  StartYielders();
  Settle();
  for (auto _ : state)
    ReportPair(state, "off_ns", 1, &RoundTripLoops, "on_ns", 1, [] { return Traced(&RoundTripLoops); });
  state.SetLabel("per round trip; ratio = recording / not recording");
  DeleteProcess("Ping");
  DeleteProcess("Pong");
  Ball = nullptr;
}
BENCHMARK(BM_MessageRoundTripTraceOnVsOff)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
