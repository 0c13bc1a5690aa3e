#!/usr/bin/env python3
"""How long the demonstration program takes from its start to its first
screen, and from Alt-X to its end, in a real terminal (tmux, 80 by 25),
against the framework's example program (a desktop with a menu bar and a
status line on the same terminal driver, without the kernel) measured the
same way in the same run.

A shell in the pane runs the program whenever it reads the line "go" and
writes down the moment it started it and the moment it ended; the first
screen is the moment "Exit" of the status line reaches the pane's output.
Each start and each Alt-X comes after a random part of a second, so that no
run falls near a second of the clock by luck. Runs of the two programs
alternate; the medians and their ratios are printed.

    scripts/start_exit.py [build-dir] [runs]      (default build-bench, 12)
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIMEOUT = 10.0


class Pane:
    def __init__(self, program):
        self.dir = tempfile.mkdtemp(prefix="quorin-start-exit-")
        self.socket = os.path.join(self.dir, "tmux")
        self.output = os.path.join(self.dir, "output")
        loop = ('while read -r line; do if [ "$line" = go ]; then date +%s%N >>starts; '
                f'{program}; date +%s%N >>ends; fi; done')
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-c", self.dir, loop)
        self.tmux("pipe-pane", "-o", f"cat >> '{self.output}'")

    def tmux(self, *args):
        subprocess.run(["tmux", "-S", self.socket, *args], capture_output=True, check=False)

    def read(self, name):
        try:
            with open(os.path.join(self.dir, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def lines(self, name):
        return self.read(name).split()

    def start(self):
        """Starts the program; ms until its status line was shown."""
        seen = len(self.read("output"))
        started = len(self.lines("starts"))
        self.tmux("send-keys", "-l", "go\n")
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if self.read("output").find(b"Exit", seen) >= 0:
                shown = time.time_ns()
                starts = self.lines("starts")
                if len(starts) > started:
                    return (shown - int(starts[-1])) / 1e6
            time.sleep(0.0005)
        raise RuntimeError("no first screen")

    def quit(self):
        """Sends Alt-X; ms until the program had ended."""
        ended = len(self.lines("ends"))
        sent = time.time_ns()
        self.tmux("send-keys", "M-x")
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            ends = self.lines("ends")
            if len(ends) > ended:
                return (int(ends[-1]) - sent) / 1e6
            time.sleep(0.0005)
        raise RuntimeError("the program did not end")

    def close(self):
        self.tmux("kill-server")
        shutil.rmtree(self.dir, ignore_errors=True)


def main():
    build = os.path.join(ROOT, sys.argv[1] if len(sys.argv) > 1 else "build-bench")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    programs = {"quorin": os.path.join(build, "quorin"),
                "framework example": os.path.join(build, "examples", "tv_example")}
    figures = {name: {"start": [], "exit": []} for name in programs}
    panes = {name: Pane(path) for name, path in programs.items()}
    try:
        for run in range(runs):
            for name, pane in panes.items():
                time.sleep(random.random())
                start = pane.start()
                time.sleep(random.random())
                end = pane.quit()
                figures[name]["start"].append(start)
                figures[name]["exit"].append(end)
                print(f"  run {run + 1:2d} {name:17s}: first screen {start:7.1f} ms, Alt-X to the end {end:7.1f} ms")
    finally:
        for pane in panes.values():
            pane.close()
    ref = figures["framework example"]
    for what, label in (("start", "start to the first screen"), ("exit", "Alt-X to the end")):
        q = figures["quorin"][what]
        r = ref[what]
        print(f"{label}, {runs} runs: quorin {min(q):.1f}-{max(q):.1f} ms, median {statistics.median(q):.1f} ms; "
              f"framework example {min(r):.1f}-{max(r):.1f} ms, median {statistics.median(r):.1f} ms; "
              f"ratio of medians {statistics.median(q) / statistics.median(r):.2f}")


if __name__ == "__main__":
    main()
