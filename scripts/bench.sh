#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them, pinned to one core
# (CORE, default 1).
#   scripts/bench.sh [TARGET] [benchmark options...]
# TARGET:
#   all       every *_bench program (the default; also when the first
#             argument is an option)
#   hotpaths  Yield against a jump_fcontext ping-pong, Yield with sleepers
#             (2, 16, 64, 256 processes), the message round trip against
#             three Yield switches, and the whole tick against a bare timer
#             signal (100 Hz, and 1000 Hz with 2, 16, 64, 256 processes)
#   yield     the first three of hotpaths, and Yield three calls deep
#   tick      the last of hotpaths (ticks that switch and ticks that switch
#             nothing reported apart)
#   trace     the schedule's trace: Yield, the message round trip and the
#             tick (the whole tick, and its own work on the simulated
#             machine) recording against not recording, and a 5-second run of
#             the program at 1000 Hz traced, written, its size and write time
#   retry     what the retries of a deferred switch cost beside a sleeper
#             due every tick: zlib's compress2 against the same calls
#             without the kernel (ratio), and the share of a core while a
#             process waits 1 s in a blocking read
#   hogs      a sleeper's lateness beside a hog in its own code, snprintf,
#             memset, memcpy and maths routines (5 s each, own code as the
#             reference)
#   idle      idle CPU of the demo against a bare timer waking ppoll, at
#             100 and 1000 Hz, in tmux (scripts/idle_cpu.sh)
#   clock     the kernel clock's wander from the monotonic clock at 100 and
#             1000 Hz against a bare interval timer's count (30 s per run;
#             QUORIN_CLOCK_SECONDS sets it)
#   startexit the demo's start to its first screen and Alt-X to its end,
#             12 runs, against the framework's example program, in tmux
#             (scripts/start_exit.py; RUNS sets the count)
#   paste     a key behind a pasted 1 and 4 MiB against one on the idle
#             desktop, and the paste's memory (the program in a
#             pseudo-terminal)
set -euo pipefail
cd "$(dirname "$0")/.."
target=all
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  target=$1
  shift
fi
core=${CORE:-1}
QUORIN_BENCH_DEPS=1 scripts/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)"
run() {
  echo "== $1"
  taskset -c "$core" "$@"
}
case $target in
  all)
    for b in build-bench/bench/*_bench; do
      [ -x "$b" ] || continue
      run "$b" "$@"
    done
    ;;
  hotpaths)
    run build-bench/bench/kernel_hotpath_bench "$@"
    run build-bench/bench/kernel_signal_bench --benchmark_filter='TickCost|TickTrace' "$@"
    ;;
  yield) run build-bench/bench/kernel_hotpath_bench "$@" ;;
  tick) run build-bench/bench/kernel_signal_bench --benchmark_filter=TickCost "$@" ;;
  trace)
    run build-bench/bench/kernel_hotpath_bench --benchmark_filter=TraceOnVsOff "$@"
    run build-bench/bench/kernel_signal_bench --benchmark_filter=TickTrace "$@"
    run build-bench/bench/kernel_tick_bench --benchmark_filter=TraceOnVsOff "$@"
    run build-bench/bench/app_trace_bench "$@"
    ;;
  hogs) run build-bench/bench/kernel_hog_bench "$@" ;;
  retry) run build-bench/bench/kernel_retry_bench "$@" ;;
  idle) CORE=$core scripts/idle_cpu.sh build-bench ;;
  clock) run build-bench/bench/kernel_clock_bench "$@" ;;
  startexit) python3 scripts/start_exit.py build-bench "${RUNS:-12}" ;;
  paste) run build-bench/bench/app_paste_bench "$@" ;;
  *)
    echo "scripts/bench.sh: unknown target $target (all, hotpaths, yield, tick, trace, hogs, retry, idle, clock, startexit, paste)" >&2
    exit 2
    ;;
esac
