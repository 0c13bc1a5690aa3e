#!/usr/bin/env python3
"""How long a key press takes to reach the screen of the demonstration program.

Runs build/quorin in a tmux session of its own (80 by 25), optionally starts
three Term_200 processes and one Term_Bad first ("load"), then presses Alt-P
again and again and measures the time until the Process menu ("Shift-F5")
shows in the captured pane; Esc closes it between presses. Every figure
includes the cost of one pane capture, printed as well.

    scripts/key_latency.py [idle|load] [presses]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(ROOT, "build", "quorin")
TIMEOUT = 30.0


def main():
    load = len(sys.argv) > 1 and sys.argv[1] == "load"
    presses = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    socket = os.path.join(tempfile.mkdtemp(), "tmux")

    def tmux(*args):
        return subprocess.run(["tmux", "-S", socket, *args], capture_output=True, text=True).stdout

    def shown():
        return "Shift-F5" in tmux("capture-pane", "-p")

    def wait(want):
        start = time.monotonic()
        while shown() != want and time.monotonic() - start < TIMEOUT:
            pass
        return time.monotonic() - start

    tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", PROGRAM)
    try:
        time.sleep(2)
        if load:
            for key in ["S-F1", "S-F1", "S-F1", "M-p", "7"]:
                tmux("send-keys", key)
                time.sleep(0.3)
            time.sleep(3)
        delays = []
        for _ in range(presses):
            tmux("send-keys", "M-p")
            delays.append(wait(True) * 1000)
            tmux("send-keys", "Escape")
            wait(False)
            tmux("send-keys", "Escape")  # leaves the menu bar
            time.sleep(1.0)
        start = time.monotonic()
        for _ in range(20):
            tmux("capture-pane", "-p")
        capture = (time.monotonic() - start) / 20 * 1000
        print(f"{'load' if load else 'idle'}: {presses} presses, mean {statistics.mean(delays):.1f} ms, "
              f"median {statistics.median(delays):.1f} ms, worst {max(delays):.1f} ms, "
              f"best {min(delays):.1f} ms (one capture costs {capture:.1f} ms)")
    finally:
        tmux("send-keys", "M-x")
        time.sleep(1)
        tmux("kill-server")


if __name__ == "__main__":
    main()
