// How far the kernel clock wanders from the host's monotonic clock, at 100
// and 1000 Hz, against a bare POSIX interval timer whose count of
// expirations (its overruns included) is read as a clock the same way.
//
// The UI context of a kernel in the Real mode idles as the program does
// (KernelIdle, KernelHalt) and, after every wake-up, compares NowMs with the
// monotonic time since KernelInit. A reading right after a tick shows the
// clock's own error; a late reading (the host gave the processor away
// meanwhile) shows the clock behind by that lateness too. Reported: the
// worst the clock was ahead (ahead_ms), behind (behind_ms), and the worst of
// the per-second best readings (second_ms: the clock's error once each
// second's lateness is taken away), each against the bare timer's. The
// length of a run: QUORIN_CLOCK_SECONDS (default 30).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "kernel/kernel.h"

namespace quorin {
namespace {

int64_t MonotonicUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

int RunSeconds() {
  const char* s = std::getenv("QUORIN_CLOCK_SECONDS");
  return s != nullptr && std::atoi(s) > 0 ? std::atoi(s) : 30;
}

// The worst figures of one run, in milliseconds.
struct TWander {
  double Ahead = 0;   // clock ahead of the monotonic time
  double Behind = 0;  // clock behind it
  double Second = 0;  // worst |best reading of a second|
};

// Samples clock() - elapsed after every wake() for the run's length.
template <typename Clock, typename Wake>
TWander Sample(int64_t startUs, Clock clock, Wake wake) {
  TWander w;
  const int64_t endUs = startUs + int64_t(RunSeconds()) * 1'000'000;
  int64_t second = 0;
  double bestOfSecond = -1e9;
  for (int64_t now = MonotonicUs(); now < endUs; now = MonotonicUs()) {
    wake();
    const int64_t before = MonotonicUs();
    const double clockMs = clock();
    const int64_t after = MonotonicUs();
    if (after - before > 200) continue;  // the reading itself was interrupted
    const double offset = clockMs - double(before - startUs) / 1000.0;
    w.Ahead = std::max(w.Ahead, offset);
    w.Behind = std::max(w.Behind, -offset);
    if ((before - startUs) / 1'000'000 != second) {
      if (second > 0) w.Second = std::max(w.Second, std::abs(bestOfSecond));
      second = (before - startUs) / 1'000'000;
      bestOfSecond = -1e9;
    }
    bestOfSecond = std::max(bestOfSecond, offset);
  }
  return w;
}

void Report(benchmark::State& state, const TWander& kernel, const TWander& bare) {
  state.counters["ahead_ms"] = kernel.Ahead;
  state.counters["behind_ms"] = kernel.Behind;
  state.counters["second_ms"] = kernel.Second;
  state.counters["bare_ahead_ms"] = bare.Ahead;
  state.counters["bare_behind_ms"] = bare.Behind;
  state.counters["bare_second_ms"] = bare.Second;
  state.counters["second_ratio"] = bare.Second > 0 ? kernel.Second / bare.Second : 0;
}

volatile sig_atomic_t BareTicks = 0;
void OnBareTick(int, siginfo_t* info, void*) { BareTicks = BareTicks + 1 + info->si_overrun; }

TWander BareTimer(int hz) {
  struct sigaction action {};
  action.sa_sigaction = &OnBareTick;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  const int signal = SIGRTMIN + 5;
  sigaction(signal, &action, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = signal;
  timer_t timer{};
  timer_create(CLOCK_MONOTONIC, &event, &timer);
  const long periodNs = 1'000'000'000L / hz;
  itimerspec every{{0, periodNs}, {0, periodNs}};
  BareTicks = 0;
  const int64_t start = MonotonicUs();
  timer_settime(timer, 0, &every, nullptr);
  const timespec tick{0, periodNs};
  const TWander w = Sample(
      start, [hz] { return double(BareTicks) * 1000.0 / hz; }, [&tick] { ppoll(nullptr, 0, &tick, nullptr); });
  timer_delete(timer);
  return w;
}

TWander KernelClock(int hz) {
  KernelInit(smReal, uint16_t(hz));
  const int64_t start = MonotonicUs();
  const TWander w = Sample(
      start, [] { return double(NowMs()); },
      [] {
        KernelIdle();
        KernelHalt(-1);
      });
  KernelDone();
  return w;
}

void BM_ClockWander(benchmark::State& state) {
  const int hz = int(state.range(0));
  for (auto _ : state) Report(state, KernelClock(hz), BareTimer(hz));
}
BENCHMARK(BM_ClockWander)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
