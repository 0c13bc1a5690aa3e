#!/usr/bin/env python3
"""A soak of the demonstration program under a seeded random heavy user.

Runs the sanitizer build of the program in a tmux session of its own and
plays a random user on it for the given minutes: terminals of every kind,
copies of generated files, About windows, senders and receiver, Rotate,
Maker, the Actions and System Table commands, Close all, tile and cascade,
window keys, resizes, and bursts of keys and mouse reports. Then it quits
with Alt-X.

It fails on a crash, a sanitizer report, a hang (the status-line clock
standing still for 3 s), an exit status other than 0, a terminal left not
restored, a copy whose output differs from its input, or resident memory
still growing over the last third of the run. The sanitizer's quarantine of
freed memory is off, so that resident memory follows what is in use.

    scripts/soak.py MINUTES PROGRAM [quorin options...]

SOAK_SEED fixes the seed (the one used is printed either way); SOAK_KEEP=1
keeps the working directory (generated files, outputs, sanitizer logs).
Demonstrations the program does not offer yet (a command that opens
nothing) are noticed once and left out, so the soak runs on any build.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HANG_SECONDS = 3.0
SIZES = [(80, 25), (100, 30), (120, 40), (90, 28), (132, 43), (80, 24), (160, 50)]
# Keys of a burst: moving around, typing, lists and dialogs; nothing that
# quits (Alt-X, an "x" that may pick Exit in an open menu) or interrupts
# (Ctrl-C).
BURST_KEYS = (["Up", "Down", "Left", "Right", "Tab", "BTab", "Enter", "Escape", "Home", "End",
               "PPage", "NPage", "Space", "BSpace", "F6", "S-F6", "F5", "DC", "IC"]
              + list("abcdefghijklmnopqrstuvwyz0123456789"))


class Failure(Exception):
    pass


class Tmux:
    """One tmux server of our own, one session, one pane."""

    def __init__(self, directory, width, height, command):
        self.socket = os.path.join(directory, "tmux.socket")
        config = os.path.join(directory, "tmux.conf")
        with open(config, "w") as f:
            f.write("set -g remain-on-exit on\nset -g status off\n"
                    "set -g default-terminal tmux-256color\nset -g history-limit 100\n")
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        subprocess.run(["tmux", "-S", self.socket, "-f", config, "new-session", "-d", "-s", "soak",
                        "-x", str(width), "-y", str(height), command], check=True, env=env)

    def run(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], capture_output=True, text=True).stdout

    def keys(self, *keys):
        self.run("send-keys", "-t", "soak", *keys)

    def text(self, text):
        self.run("send-keys", "-t", "soak", "-l", text)

    def raw(self, data):
        self.run("send-keys", "-t", "soak", "-H", *["%02x" % b for b in data])

    def capture(self):
        return self.run("capture-pane", "-p", "-t", "soak")

    def fmt(self, f):
        return self.run("display-message", "-p", "-t", "soak", f).strip()

    def resize(self, width, height):
        self.run("resize-window", "-t", "soak", "-x", str(width), "-y", str(height))

    def kill(self):
        self.run("kill-server")


def child_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            words = f.read().split()
        return int(words[0]) if words else -1
    except OSError:
        return -1


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


CLOCK = re.compile(r"(\d\d:\d\d:\d\d)\s*$")
PROCESSES = re.compile(r"Processes:\s+(\d+)")


class Watch(threading.Thread):
    """Samples the screen and the program while the user plays: the clock
    (a hang when it stands still for HANG_SECONDS), resident memory, the
    process count the System Table window shows."""

    def __init__(self, tmux, pid):
        super().__init__(daemon=True)
        self.tmux, self.pid = tmux, pid
        self.stop = threading.Event()
        self.rss = []            # (seconds since start, kB)
        self.max_processes = 0
        self.hang = None
        self.dead = False
        self.start_time = time.monotonic()

    def run(self):
        last_clock, since = None, time.monotonic()
        next_rss = 0.0
        while not self.stop.is_set():
            now = time.monotonic()
            if self.tmux.fmt("#{pane_dead}") == "1":
                self.dead = True
                return
            screen = self.tmux.capture()
            lines = screen.split("\n")
            match = CLOCK.search(lines[0]) if lines else None
            clock = match.group(1) if match else None
            if clock is not None and clock != last_clock:
                last_clock, since = clock, now
            elif now - since > HANG_SECONDS and self.hang is None:
                self.hang = "the clock stood at %s for %.1f s" % (last_clock, now - since)
            for m in PROCESSES.finditer(screen):
                self.max_processes = max(self.max_processes, int(m.group(1)))
            if now >= next_rss:
                kb = rss_kb(self.pid)
                if kb > 0:
                    self.rss.append((now - self.start_time, kb))
                next_rss = now + 2.0
            time.sleep(0.2)


class User:
    """The seeded random heavy user. An action is a key, a menu item, or a
    method named act_*; the tables give their weights. A new demonstration
    is one more entry."""

    # name: (weight, keys pressed after closing any menu)
    KEYS = {
        "term200": (6, ["S-F1"]), "term_random": (5, ["S-F2"]), "system_table": (2, ["S-F5"]),
        "term_bad": (2, ["M-p", "7"]), "about": (3, ["M-p", "6"]), "sender": (3, ["M-p", "8"]),
        "receiver": (2, ["M-p", "9"]), "rotate": (2, ["M-p", "0"]), "maker": (2, ["M-p", "m"]),
        "close_all": (1, ["M-w", "o"]), "tile": (2, ["M-w", "t"]), "cascade": (2, ["M-w", "a"]),
    }
    # name: weight, for the methods act_<name>
    METHODS = {
        "text_copy": 2, "stream_copy": 2, "actions_menu": 6, "system_table_command": 6,
        "window_key": 5, "move_window": 2, "resize": 2, "key_burst": 4, "mouse_burst": 4,
    }

    def __init__(self, tmux, rng, work):
        self.tmux, self.rng, self.work = tmux, rng, work
        self.counts = {}
        self.missing = set()     # commands this build does not offer
        self.offered = set()     # commands seen to open their prompt
        self.refused = {}
        self.size = (80, 25)
        self.copies = []   # (input, output) of every copy started
        self.terminals = 0

    def pause(self, low=0.02, high=0.25):
        time.sleep(self.rng.uniform(low, high))

    def calm(self):
        """Closes menus and leaves the menu bar."""
        self.tmux.keys("Escape")
        time.sleep(0.06)
        self.tmux.keys("Escape")
        time.sleep(0.06)

    def step(self):
        weights = {n: w for n, (w, _) in self.KEYS.items()}
        weights.update(self.METHODS)
        names = [n for n in weights if n not in self.missing]
        name = self.rng.choices(names, [weights[n] for n in names])[0]
        if name in self.KEYS:
            self.press(self.KEYS[name][1])
            if name.startswith("term"):
                self.terminals += 1
        else:
            getattr(self, "act_" + name)()
        self.counts[name] = self.counts.get(name, 0) + 1
        self.pause()

    def press(self, keys):
        """Presses keys one at a time (a menu opens before its item key)."""
        self.calm()
        for i, key in enumerate(keys):
            if i > 0:
                time.sleep(0.08)
            self.tmux.keys(key)

    def wait_text(self, text, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.tmux.capture():
                return True
            time.sleep(0.05)
        return False

    # Copies: the prompts are answered with generated files; a build
    # without copies opens no prompt and the action is left out.
    def copy(self, name, key, input_prompt, output_prompt, inputs):
        self.press([key])
        if not self.wait_text(input_prompt, 3.0):
            # A full process table refuses a copy too: only a command that
            # never opened a prompt in three tries counts as not offered.
            self.refused[name] = self.refused.get(name, 0) + 1
            if self.refused[name] >= 3 and name not in self.offered:
                print("soak: %s offers no prompt; left out" % name, flush=True)
                self.missing.add(name)
            self.calm()
            return
        self.offered.add(name)
        source = self.rng.choice(inputs)
        target = os.path.join(self.work, "out", "%s-%d" % (name, len(self.copies) + 1))
        self.tmux.text(source)
        self.tmux.keys("Enter")
        if self.wait_text(output_prompt, 3.0):
            self.tmux.text(target)
            self.tmux.keys("Enter")
            self.copies.append((source, target))
        else:
            self.calm()

    def act_text_copy(self):
        self.copy("text_copy", "S-F3", "Enter input text file", "Enter output file name", self.work_texts)

    def act_stream_copy(self):
        self.copy("stream_copy", "S-F4", "Enter input stream file:", "Enter output stream", self.work_streams)

    # Commands on processes and windows.
    def act_actions_menu(self):
        self.press(["M-a", self.rng.choice("1234567")])

    def act_system_table_command(self):
        self.calm()
        self.tmux.keys("S-F5")
        time.sleep(0.1)
        for _ in range(self.rng.randint(0, 6)):
            self.tmux.keys(self.rng.choice(["Down", "Up"]))
        self.tmux.keys(self.rng.choice(["M-e", "M-l", "M-u", "M-c", "M-s", "M-r", "M-d",
                                        "KP-", "KP+", "C-DC", "C-IC"]))

    def act_window_key(self):
        self.calm()
        self.tmux.keys(self.rng.choice(["F5", "F6", "S-F6", "M-F3", "M-1", "M-2", "M-3"]))

    def act_move_window(self):
        self.calm()
        self.tmux.keys("C-F5")
        for _ in range(self.rng.randint(1, 12)):
            self.tmux.keys(self.rng.choice(["Up", "Down", "Left", "Right", "S-Left", "S-Right",
                                            "S-Up", "S-Down"]))
        self.tmux.keys("Enter")

    def act_resize(self):
        self.size = self.rng.choice(SIZES)
        self.tmux.resize(*self.size)

    # Bursts.
    def act_key_burst(self):
        self.calm()
        keys = [self.rng.choice(BURST_KEYS) for _ in range(self.rng.randint(10, 120))]
        for i in range(0, len(keys), 20):
            self.tmux.keys(*keys[i:i + 20])

    def act_mouse_burst(self):
        """SGR mouse reports anywhere on the desktop (the menu bar and the
        status line's exit are left alone: a click there may quit)."""
        self.calm()
        width, height = self.size
        data = b""
        for _ in range(self.rng.randint(5, 60)):
            x, y = self.rng.randint(1, width), self.rng.randint(2, height - 1)
            kind = self.rng.random()
            if kind < 0.15:
                wheel = self.rng.choice([64, 65])
                data += b"\x1b[<%d;%d;%dM" % (wheel, x, y)
            elif kind < 0.55:
                data += b"\x1b[<0;%d;%dM\x1b[<0;%d;%dm" % (x, y, x, y)
            else:
                x2 = max(1, min(width, x + self.rng.randint(-10, 10)))
                y2 = max(2, min(height - 1, y + self.rng.randint(-5, 5)))
                data += b"\x1b[<0;%d;%dM\x1b[<32;%d;%dM\x1b[<0;%d;%dm" % (x, y, x2, y2, x2, y2)
        for i in range(0, len(data), 400):
            self.tmux.raw(data[i:i + 400])


def generate_inputs(rng, work):
    os.makedirs(os.path.join(work, "in"))
    os.makedirs(os.path.join(work, "out"))
    texts, streams = [], []
    for i, lines in enumerate([0, 1, 40, 400, 3000]):
        path = os.path.join(work, "in", "text%d.txt" % i)
        with open(path, "w") as f:
            for n in range(lines):
                width = rng.randint(0, 200)
                f.write("%05d %s\n" % (n, "".join(rng.choice("abcdefghij KLMNOP-") for _ in range(width))))
        texts.append(path)
    for size in [0, 1, 511, 512, 513, 70001, 1 << 20]:
        path = os.path.join(work, "in", "stream%d.bin" % size)
        with open(path, "wb") as f:
            f.write(bytes(rng.getrandbits(8) for _ in range(size)))
        streams.append(path)
    return texts, streams


def memory_trend(rss, seconds):
    """Resident memory over the last third of the run: the medians of its
    first and second halves, and the growth between them that counts as
    still growing: 4 MiB or 5 %, whichever is more (windows opened late raise
    it by a few MiB within the program's heap budget); in a run of less than
    ten minutes, which has not reached its peak yet, 10 MiB (more than the
    9 MiB heap budget can explain)."""
    last = [kb for t, kb in rss if t >= seconds * 2 / 3]
    if len(last) < 6:
        return None
    half = len(last) // 2
    first = sorted(last[:half])[half // 2]
    second = sorted(last[half:])[(len(last) - half) // 2]
    return first, second, max(4096, first // 20) if seconds >= 600 else 10240


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    minutes = float(sys.argv[1])
    program = os.path.abspath(sys.argv[2])
    options = sys.argv[3:]
    seed = int(os.environ.get("SOAK_SEED", str(int(time.time()) % 1000000)))
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="quorin-soak-")
    print("soak: %.1f min, seed %d, %s %s, in %s" % (minutes, seed, program, " ".join(options), work),
          flush=True)
    texts, streams = generate_inputs(rng, work)

    asan = ":".join(["log_path=" + os.path.join(work, "asan"), "detect_leaks=1",
                     "quarantine_size_mb=0", "thread_local_quarantine_size_kb=0"])
    ubsan = "print_stacktrace=1:log_path=" + os.path.join(work, "ubsan")
    quoted = " ".join("'%s'" % a for a in [program] + options)
    command = ("cd '%s'; ulimit -c 0; ASAN_OPTIONS='%s' UBSAN_OPTIONS='%s' %s; "
               "echo \"soak status $?\"; stty -a | tr -s ' ;' '\\n\\n' | "
               "grep -E '^-?(icanon|echo|icrnl)$' | tr '\\n' ' '; echo; echo soak done; exec sleep 100000"
               % (work, asan, ubsan, quoted))
    tmux = Tmux(work, 80, 25, command)
    failures = []
    user = None
    watch = None
    try:
        shell = int(tmux.fmt("#{pane_pid}"))
        pid = -1
        for _ in range(100):
            pid = child_of(shell)
            if pid > 0:
                break
            time.sleep(0.05)
        if pid <= 0 or not wait_for(tmux, "Alt-X Exit", 20):
            raise Failure("the program did not start:\n" + tmux.capture())
        user = User(tmux, rng, work)
        user.work_texts, user.work_streams = texts, streams
        watch = Watch(tmux, pid)
        watch.start()
        start = time.monotonic()
        seconds = minutes * 60
        actions = 0
        while time.monotonic() - start < seconds:
            if watch.dead:
                raise Failure("the program ended during the soak:\n" + tmux.capture())
            if watch.hang:
                raise Failure("hang: %s after %d actions\n%s" % (watch.hang, actions, tmux.capture()))
            user.step()
            actions += 1
        # The copies still running: every output is its input or a part of
        # it being written; a fresh copy of each kind must come out whole.
        user.calm()
        tmux.resize(80, 25)
        user.size = (80, 25)
        user.press(["M-w", "o"])  # Close all: room in the process table
        time.sleep(1.0)
        final = []
        for name in ("text_copy", "stream_copy"):
            for _ in range(5):
                if name in user.missing:
                    break
                before = len(user.copies)
                getattr(user, "act_" + name)()
                if len(user.copies) > before:
                    final.append(user.copies[-1])
                    break
                time.sleep(1.0)
            else:
                failures.append("%s could not be started at the end" % name)
        for source, target in final:
            if not wait_whole(source, target, 60):
                failures.append("copy %s -> %s never came out whole" % (source, target))
        watch.stop.set()
        watch.join()
        if watch.hang:
            failures.append("hang: " + watch.hang)
        # Alt-X.
        user.calm()
        tmux.keys("M-x")
        if not wait_for(tmux, "soak done", 60):
            raise Failure("Alt-X did not end the program:\n" + tmux.capture())
        screen = tmux.capture()
        status = re.search(r"soak status (\d+)", screen)
        if not status or status.group(1) != "0":
            failures.append("exit status %s" % (status.group(1) if status else "missing"))
        if "icrnl icanon echo" not in screen:
            failures.append("terminal modes not restored:\n" + screen)
        modes = tmux.fmt("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{keypad_flag}")
        if modes != "0 1 0 0":
            failures.append("terminal not restored: alternate, cursor, mouse, keypad = " + modes)
        for source, target in user.copies:
            if os.path.exists(target) and not is_prefix(target, source):
                failures.append("copy %s -> %s differs" % (source, target))
        with open(os.path.join(work, "rss.txt"), "w") as f:
            f.writelines("%.1f %d\n" % sample for sample in watch.rss)
        trend = memory_trend(watch.rss, seconds)
        if trend is not None and trend[1] - trend[0] > trend[2]:
            failures.append("resident memory grew by %d kB over the last third" % (trend[1] - trend[0]))
        print("soak: %d actions: %s" % (actions, ", ".join(
            "%s %d" % (k, v) for k, v in sorted(user.counts.items()))), flush=True)
        print("soak: terminals started %d, copies %d (%d checked whole at the end), most processes seen %d"
              % (user.terminals, len(user.copies), len(final), watch.max_processes), flush=True)
        if watch.rss:
            print("soak: resident memory kB: first %d, peak %d, last %d; last third's halves %s"
                  % (watch.rss[0][1], max(kb for _, kb in watch.rss), watch.rss[-1][1],
                     "median %d then %d (limit +%d)" % trend if trend else "too short to judge"),
                  flush=True)
    except Failure as f:
        failures.append(str(f))
        if user is not None:
            print("soak: after %s" % ", ".join("%s %d" % kv for kv in sorted(user.counts.items())))
    finally:
        if watch is not None:
            watch.stop.set()
        tmux.kill()
    for log in sorted(os.listdir(work)):
        if log.startswith("asan") or log.startswith("ubsan"):
            with open(os.path.join(work, log), errors="replace") as f:
                failures.append("sanitizer report %s:\n%s" % (log, f.read()[:4000]))
    if failures:
        print("soak: FAILED (seed %d)" % seed)
        for f in failures:
            print(" - " + f)
    else:
        print("soak: passed (seed %d)" % seed)
    if os.environ.get("SOAK_KEEP") == "1" or failures:
        print("soak: files kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


def wait_for(tmux, text, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if text in tmux.capture():
            return True
        time.sleep(0.1)
    return False


def is_prefix(target, source):
    with open(target, "rb") as t, open(source, "rb") as s:
        out = t.read()
        return s.read(len(out) + 1)[:len(out)] == out and len(out) <= os.path.getsize(source)


def wait_whole(source, target, timeout):
    """Waits until the output equals its input (cmp), as between two passes."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(target) and subprocess.run(["cmp", "-s", source, target]).returncode == 0:
            return True
        time.sleep(0.05)
    return False


if __name__ == "__main__":
    sys.exit(main())
