// The cost of the process-creation and mailbox demonstrations, each against
// a kernel reference measured in the same run:
//
//  - start plus self-deletion of one temporary process (the Maker's
//    settings), against one Yield switch: simulated machine, Pseudo mode,
//    no tick; medians of three alternating runs of each, and their ratio;
//  - a full Maker burst of 256 temporaries (each busy for 10 ms of its own
//    processor time five times) on the POSIX machine in the Force mode at
//    1000 Hz: the worst time a sleeper at priority 100 and one at 200 (the
//    temporaries' own) waited for the processor beyond its 10 ms sleep, and
//    the heap figure before and after;
//  - messages per second from 8 senders that never sleep to one receiver
//    with a box of 8 (the demonstration's message work without its windows),
//    against the kernel's own send + receive round trip (two messages each).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "bench/sim_kernel.h"
#include "demos/line_text.h"
#include "demos/maker.h"
#include "demos/mail_processes.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

namespace quorin {
namespace {

using Clock = std::chrono::steady_clock;

double NsSince(Clock::time_point start) { return double(std::chrono::nanoseconds(Clock::now() - start).count()); }

template <class F>
double MedianOfThree(F run) {
  std::array<double, 3> v{run(), run(), run()};
  std::sort(v.begin(), v.end());
  return v[1];
}

// --- Start and self-deletion of a temporary against one Yield switch. ---
void Yielder() {
  for (;;) Yield();
}

[[noreturn]] void DeletesItself() {
  DeleteProcess("");
  for (;;) Sleep(-1);  // not reached
}

constexpr int kCycles = 20000;

// ns per switch: each Yield of the UI context is two switches (there and back).
double YieldRun() {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kCycles; ++i) Yield();
  return NsSince(start) / (2.0 * kCycles);
}

// ns per temporary: made, started, run (it deletes itself at once), gone.
double TempRun() {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kCycles; ++i) {
    StartProcess(NewProcess<TProcess>("* Temp 1", true, int16_t(200), uint16_t(32767), uint16_t(0), BytesToParas(600),
                                      &DeletesItself, nullptr));
    Yield();
  }
  return NsSince(start) / kCycles;
}

void BM_TempStartAndSelfDeleteVsYield(benchmark::State& state) {
  for (auto _ : state) {
    double yieldNs = 0, tempNs = 0;
    {
      TBenchKernel kernel;
      StartProcess(NewProcess<TProcess>("Y", true, 1, 500, 0, BytesToParas(4096), &Yielder, nullptr));
      Yield();
      std::array<double, 3> y{}, t{};
      for (int i = 0; i < 3; ++i) {
        y[size_t(i)] = YieldRun();
        DeleteProcess("Y");
        t[size_t(i)] = TempRun();
        StartProcess(NewProcess<TProcess>("Y", true, 1, 500, 0, BytesToParas(4096), &Yielder, nullptr));
        Yield();
      }
      std::sort(y.begin(), y.end());
      std::sort(t.begin(), t.end());
      yieldNs = y[1];
      tempNs = t[1];
    }
    state.counters["yield_switch_ns"] = yieldNs;
    state.counters["temp_ns"] = tempNs;
    state.counters["temp_vs_yield"] = tempNs / yieldNs;
  }
}
BENCHMARK(BM_TempStartAndSelfDeleteVsYield)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- A full burst at 1000 Hz in the Force mode. ---
struct TWatch {
  const char* Name;
  int16_t Priority;
  double WorstLateMs = 0;
  long Wakes = 0;
};
TWatch Watches[] = {{"Watch 100", 100}, {"Watch 200", 200}};
volatile bool Watching = false;

void Watcher() {
  TWatch& w = *static_cast<TWatch*>(GetParam());
  for (;;) {
    const Clock::time_point start = Clock::now();
    Sleep(10);
    const double late = NsSince(start) / 1e6 - 10.0;
    if (Watching) {
      w.WorstLateMs = std::max(w.WorstLateMs, late);
      ++w.Wakes;
    }
  }
}

int Temps() {
  TSwitchLocked locked;
  int n = 0;
  for (int16_t i = 0; i < SystemTable->Count(); ++i)
    if (std::string_view(SystemTable->At(i)->Name.get()).starts_with(kTempPrefix)) ++n;
  return n;
}

void BM_MakerBurstForce1000Hz(benchmark::State& state) {
  for (auto _ : state) {
    UseMachine(PosixMachine());
    KernelInit(smForce, 1000);
    for (TWatch& w : Watches) {
      TSwitchLocked locked;
      StartProcess(NewProcess<TProcess>(w.Name, true, w.Priority, uint16_t(500), uint16_t(0), BytesToParas(2000),
                                        &Watcher, &w));
    }
    // A first round of processes of the same sizes fills the allocator's
    // per-thread cache, which the heap figure counts as in use.
    for (int i = 0; i < 16; ++i) {
      TSwitchLocked locked;
      const std::string name = kTempPrefix + std::to_string(i + 1);
      StartProcess(NewProcess<TProcess>(name.c_str(), true, int16_t(200), uint16_t(32767), uint16_t(0),
                                        BytesToParas(i == 0 ? 3000 : 600), &DeletesItself, nullptr));
    }
    const Clock::time_point settle = Clock::now();
    while (NsSince(settle) < 300e6) KernelHalt(-1);
    const uint32_t heapBefore = Machine().HeapFree();
    Watching = true;
    StartMaker();
    // The burst takes 5.12 s; its last temporaries are gone 25.05 s later at
    // most. The next burst would begin 25.12 s after the first: the Maker
    // goes once this one is complete.
    const Clock::time_point start = Clock::now();
    int most = 0;
    bool makerGone = false;
    while (NsSince(start) < 40e9) {
      KernelHalt(-1);
      most = std::max(most, Temps());
      if (!makerGone && NsSince(start) > 6e9) {
        DeleteProcess(kMakerName);
        makerGone = true;
      }
      if (makerGone && Temps() == 0) break;
    }
    Watching = false;
    const double seconds = NsSince(start) / 1e9;
    const uint32_t heapAfter = Machine().HeapFree();
    KernelDone();
    state.counters["temps_at_once"] = most;
    state.counters["burst_life_s"] = seconds;
    state.counters["worst_wait_ms_prio100"] = Watches[0].WorstLateMs;
    state.counters["worst_wait_ms_prio200"] = Watches[1].WorstLateMs;
    state.counters["wakes_prio200"] = double(Watches[1].Wakes);
    state.counters["heap_before"] = heapBefore;
    state.counters["heap_after"] = heapAfter;
    state.counters["heap_lost_bytes"] = double(int64_t(heapBefore) - int64_t(heapAfter));
  }
}
BENCHMARK(BM_MakerBurstForce1000Hz)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// --- Eight senders to one receiver against the kernel's round trip. ---
long Received = 0;

void Sender() {
  const char* name = GetCurrentName();
  for (;;) {
    TSwitchLocked locked;
    TMessage* m = NewTextMessage(SenderText(name, uint32_t(NowMs())).CStr());
    if (SendMessage(kReceiverName, 1000, m) != krOk) ReleaseMessage(m);
  }
}

void Receiver() {
  for (;;) {
    TSwitchLocked locked;
    KernelResult r = krOk;
    TMessage* m = ReceiveMessage("", 1000, r);
    if (r == krOk) {
      TLine line;
      if (const auto* t = dynamic_cast<const TTextMessage*>(m)) line << t->Text();
      benchmark::DoNotOptimize(line);
      ReleaseMessage(m);
      ++Received;
    }
  }
}

long RoundTrips = 0;

void Pinger() {
  for (;;) {
    SendMessage("Q", 0, NewTextMessage("ping"));
    KernelResult r;
    TMessage* m = ReceiveMessage("", -1, r);
    ReleaseMessage(m);
    ++RoundTrips;
  }
}

void Ponger() {
  for (;;) {
    KernelResult r;
    TMessage* m = ReceiveMessage("", -1, r);
    ReleaseMessage(m);
    SendMessage("P", 0, NewTextMessage("pong"));
  }
}

constexpr int kTurns = 20000;

// Messages per second while the UI context yields kTurns times.
template <class Counter>
double Rate(Counter count) {
  const long before = count();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kTurns; ++i) Yield();
  return double(count() - before) / (NsSince(start) / 1e9);
}

void BM_EightSendersToOneReceiverVsRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    double fanIn = 0, roundTrip = 0;
    {
      TBenchKernel kernel;
      std::array<double, 3> f{}, r{};
      for (int i = 0; i < 3; ++i) {
        {
          TSwitchLocked locked;
          StartProcess(NewProcess<TProcess>(kReceiverName, true, int16_t(150), uint16_t(500), uint16_t(8),
                                            BytesToParas(4096), &Receiver, nullptr));
          for (int s = 0; s < 8; ++s)
            StartProcess(NewProcess<TProcess>((kSenderPrefix + std::to_string(s + 1)).c_str(), true, int16_t(300),
                                              uint16_t(500), uint16_t(0), BytesToParas(4096), &Sender, nullptr));
        }
        Yield();
        f[size_t(i)] = Rate([] { return Received; });
        DeleteProcess(kReceiverName);
        for (int s = 0; s < 8; ++s) DeleteProcess((kSenderPrefix + std::to_string(s + 1)).c_str());
        StartProcess(NewProcess<TProcess>("P", true, 1, 500, 4, BytesToParas(4096), &Pinger, nullptr));
        StartProcess(NewProcess<TProcess>("Q", true, 2, 500, 4, BytesToParas(4096), &Ponger, nullptr));
        Yield();
        Yield();
        r[size_t(i)] = 2 * Rate([] { return RoundTrips; });
        DeleteProcess("P");
        DeleteProcess("Q");
      }
      std::sort(f.begin(), f.end());
      std::sort(r.begin(), r.end());
      fanIn = f[1];
      roundTrip = r[1];
    }
    state.counters["fan_in_msgs_per_s"] = fanIn;
    state.counters["round_trip_msgs_per_s"] = roundTrip;
    state.counters["fan_in_vs_round_trip"] = fanIn / roundTrip;
  }
}
BENCHMARK(BM_EightSendersToOneReceiverVsRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
