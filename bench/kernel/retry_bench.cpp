// What the retries of a deferred switch cost, on the POSIX machine at
// 1000 Hz in the Force mode, beside a sleeper that wakes every tick (so a
// switch is due at nearly every tick):
//   - a process in a long foreign computation (zlib's compress2) against
//     the same calls made without the kernel in the same run: the ratio of
//     their times (the goal: at most 1.10);
//   - a process blocked in a read() of a pipe for a second: the program's
//     share of a core meanwhile, ticks and retries included (the goal: at
//     most 5 %).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <vector>

#include "kernel/kernel.h"

namespace quorin {
namespace {

constexpr int kCalls = 8;

int64_t NowNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::vector<Bytef> Input;
std::vector<Bytef> Output;

void Compress(int calls) {
  for (int i = 0; i < calls; ++i) {
    uLongf size = uLongf(Output.size());
    compress2(Output.data(), &size, Input.data(), uLong(Input.size()), 6);
  }
}

std::atomic<bool> Done{false};
std::atomic<int64_t> WorkNs{0};

void TickSleeper() {
  for (;;) Sleep(1);
}

void CompressingProcess() {
  const int64_t start = NowNs(CLOCK_MONOTONIC);
  Compress(kCalls);
  WorkNs = NowNs(CLOCK_MONOTONIC) - start;
  Done = true;
  for (;;) Sleep(0);
}

int ReadEnd = -1;
void BlockedReader() {
  char byte = 0;
  const ssize_t n = read(ReadEnd, &byte, 1);  // blocks until the UI context writes
  (void)n;
  Done = true;
  for (;;) Sleep(0);
}

void RunKernelUntilDone(int64_t limitNs) {
  const int64_t end = NowNs(CLOCK_MONOTONIC) + limitNs;
  while (!Done.load() && NowNs(CLOCK_MONOTONIC) < end) {
    KernelIdle();
    KernelHalt(-1);
  }
}

void BM_RetryCostInAForeignComputation(benchmark::State& state) {
  Input.resize(2 << 20);
  uint64_t x = 1;
  for (Bytef& b : Input) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    b = Bytef((x >> 60) + 'a');
  }
  Output.resize(compressBound(uLong(Input.size())));
  for (auto _ : state) {
    const int64_t start = NowNs(CLOCK_MONOTONIC);
    Compress(kCalls);
    const int64_t bareNs = NowNs(CLOCK_MONOTONIC) - start;

    UseMachine(PosixMachine());
    KernelInit(smForce, 1000);
    Done = false;
    StartProcess(NewProcess<TProcess>("Sleeper", true, 10, 500, 0, BytesToParas(4096), &TickSleeper, nullptr));
    StartProcess(NewProcess<TProcess>("Zlib", true, 200, 10000, 0, BytesToParas(4096), &CompressingProcess, nullptr));
    RunKernelUntilDone(int64_t(60) * 1000000000);
    KernelDone();
    state.counters["bare_ms"] = double(bareNs) / 1e6;
    state.counters["kernel_ms"] = double(WorkNs.load()) / 1e6;
    state.counters["ratio"] = double(WorkNs.load()) / double(bareNs);
  }
}

void BM_CoreShareWhileBlockedInARead(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) state.SkipWithError("no pipe");
    ReadEnd = fds[0];
    UseMachine(PosixMachine());
    KernelInit(smForce, 1000);
    // Another program writes the byte a second from now: until then the
    // reader, and with it the whole thread, waits in the system call.
    const pid_t writer = fork();
    if (writer == 0) {
      const timespec second{1, 0};
      nanosleep(&second, nullptr);
      const char byte = 1;
      _exit(write(fds[1], &byte, 1) == 1 ? 0 : 1);
    }
    Done = false;
    const int64_t wall0 = NowNs(CLOCK_MONOTONIC);
    const int64_t cpu0 = NowNs(CLOCK_PROCESS_CPUTIME_ID);
    StartProcess(NewProcess<TProcess>("Sleeper", true, 10, 500, 0, BytesToParas(4096), &TickSleeper, nullptr));
    StartProcess(NewProcess<TProcess>("Reader", true, 200, 10000, 0, BytesToParas(4096), &BlockedReader, nullptr));
    RunKernelUntilDone(int64_t(10) * 1000000000);
    const int64_t cpuNs = NowNs(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const int64_t wallNs = NowNs(CLOCK_MONOTONIC) - wall0;
    KernelDone();
    close(fds[0]);
    close(fds[1]);
    int status = 0;
    waitpid(writer, &status, 0);
    state.counters["blocked_ms"] = double(wallNs) / 1e6;
    state.counters["core_share"] = double(cpuNs) / double(wallNs);
  }
}

BENCHMARK(BM_RetryCostInAForeignComputation)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreShareWhileBlockedInARead)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
