#!/usr/bin/env bash
# Idle CPU of the demo program in a real terminal (tmux, 80x25, the desktop
# as it starts: the System Table window open) against a bare timer waking
# ppoll at the same rate, measured the same way in the same run: the run
# time the scheduler counts (/proc/PID/schedstat, in nanoseconds) and
# utime+stime from /proc/PID/stat over a fixed time, both pinned to one
# core. Runs alternate, five of each per rate; the medians and their ratios
# are printed. The ratio is the schedstat one: /proc/PID/stat counts in
# clock ticks of 10 ms, so over 20 s a bare 100 Hz timer is 3 or 4 of them
# and its ratio moves by a third with one tick more or less.
#   scripts/idle_cpu.sh [build-dir]   env: RATES="100 1000" SECONDS_PER_RUN=20 RUNS=5 CORE=1
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
rates=${RATES:-"100 1000"}
span=${SECONDS_PER_RUN:-20}
runs=${RUNS:-5}
core=${CORE:-1}
hz_clock=$(getconf CLK_TCK)
socket="quorin-idle-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT

# cpu_of PROGRAM ARGS...: prints "stat_percent schedstat_percent".
cpu_of() {
  tmux_ kill-server 2>/dev/null || true
  tmux_ new-session -d -x 80 -y 25 "exec taskset -c $core $*"
  local pid
  pid=$(tmux_ list-panes -F '#{pane_pid}')
  sleep 2  # start-up done, screen drawn
  local s0 r0 s1 r1
  s0=$(awk '{print $14 + $15}' "/proc/$pid/stat"); r0=$(awk '{print $1}' "/proc/$pid/schedstat")
  sleep "$span"
  s1=$(awk '{print $14 + $15}' "/proc/$pid/stat"); r1=$(awk '{print $1}' "/proc/$pid/schedstat")
  tmux_ kill-server 2>/dev/null || true
  awk -v s="$((s1 - s0))" -v r="$((r1 - r0))" -v t="$span" -v c="$hz_clock" \
    'BEGIN { printf "%.3f %.3f\n", 100 * s / c / t, 100 * r / 1e9 / t }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for hz in $rates; do
  demo_stat=(); demo_sched=(); ref_stat=(); ref_sched=()
  for ((i = 0; i < runs; ++i)); do
    read -r a b < <(cpu_of "$build/quorin" --hz "$hz"); demo_stat+=("$a"); demo_sched+=("$b")
    read -r a b < <(cpu_of "$build/bench/idle_reference" "$hz"); ref_stat+=("$a"); ref_sched+=("$b")
    echo "  $hz Hz run $((i + 1)): demo ${demo_stat[-1]} % (sched ${demo_sched[-1]} %), bare timer ${ref_stat[-1]} % (sched ${ref_sched[-1]} %)"
  done
  ds=$(printf '%s\n' "${demo_stat[@]}" | median); rs=$(printf '%s\n' "${ref_stat[@]}" | median)
  dq=$(printf '%s\n' "${demo_sched[@]}" | median); rq=$(printf '%s\n' "${ref_sched[@]}" | median)
  awk -v hz="$hz" -v ds="$ds" -v rs="$rs" -v dq="$dq" -v rq="$rq" -v n="$runs" -v t="$span" 'BEGIN {
    printf "idle %d Hz, medians of %d runs of %d s: demo %.3f %% of a core, bare timer %.3f %%, ratio %.2f (stat, 10 ms ticks: %.3f %% / %.3f %% = %.2f)\n",
      hz, n, t, dq, rq, (rq > 0 ? dq / rq : 0), ds, rs, (rs > 0 ? ds / rs : 0) }'
done
