#!/usr/bin/env python3
"""Checks a schedule trace written by the kernel (trace-event JSON).

    trace_check.py TRACE [--load SHARES.json] [--points N] [--overwritten] [--track NAME]...

Always: the file is JSON with the trace-event layout; every track used is
named, the UI context's track is 0; the flows' slices, taken in time order,
follow each other on one processor without overlapping (so neither do two
slices of one track), each slice's "from" is the track of the slice before
it, and every reason is one the kernel gives.
--load: a JSON object {track name: percent} of the same run's Load figures;
each flow's share of the slices' time must lie within N points of it
(default 5).
--overwritten: the ring must have overwritten events and counted them.
--track: a track of that name must hold at least one slice.
Exit status 0 when every check holds; 1 with the failures printed.
"""
import argparse
import json
import sys

REASONS = {"yield", "tick", "sleep", "message wait", "punishment", "unlock", "deferred", "ended"}
# Decimal microseconds with three places: a few nanoseconds of rounding.
EPSILON_US = 0.005


def check(path, load, points, overwritten, tracks):
    failures = []
    with open(path, encoding="utf-8") as f:
        trace = json.load(f)
    events = trace["traceEvents"]
    other = trace["otherData"]
    names = {}
    for e in events:
        if e["ph"] == "M" and e["name"] == "thread_name":
            names[e["tid"]] = e["args"]["name"]
    if names.get(0) != "UI context":
        failures.append("track 0 is not the UI context: %r" % names.get(0))
    for e in events:
        if e["ph"] != "M" and e.get("tid") not in names:
            failures.append("event on an unnamed track: %r" % e)
            break

    slices = sorted((e for e in events if e["ph"] == "X"), key=lambda e: e["ts"])
    if not slices:
        failures.append("no slices")
    last_end = {}
    for k, s in enumerate(slices):
        if s["dur"] < 0:
            failures.append("slice of negative length: %r" % s)
        if s["tid"] in last_end and s["ts"] < last_end[s["tid"]] - EPSILON_US:
            failures.append("slices overlap on track %s at %s" % (s["tid"], s["ts"]))
        last_end[s["tid"]] = s["ts"] + s["dur"]
        if k == 0:
            continue
        before = slices[k - 1]
        if s["ts"] < before["ts"] + before["dur"] - EPSILON_US:
            failures.append("two flows on the processor at once at %s" % s["ts"])
        if s["args"].get("from") != before["tid"]:
            failures.append("switch at %s comes from %r, but %r ran before it"
                            % (s["ts"], s["args"].get("from"), before["tid"]))
        if s["args"].get("why") not in REASONS:
            failures.append("unknown reason %r" % s["args"].get("why"))
    switches = len(slices) - 1
    ran = {names.get(s["tid"]) for s in slices}
    for name in tracks:
        if name not in ran:
            failures.append("no slice on a track named %r" % name)

    if slices:
        span = slices[-1]["ts"] + slices[-1]["dur"] - slices[0]["ts"]
        time_of = {}
        for s in slices:
            time_of[s["tid"]] = time_of.get(s["tid"], 0.0) + s["dur"]
        shares = {names.get(t, str(t)): 100.0 * d / span for t, d in time_of.items()} if span > 0 else {}
        if load is not None:
            for name, share in load.items():
                got = shares.get(name, 0.0)
                if abs(got - share) > points:
                    failures.append("%s: %.1f %% of the trace's time, %.1f %% of the ticks" % (name, got, share))
        largest = sorted(shares.items(), key=lambda kv: -kv[1])[:8]
        print("%d switches over %.0f ms, %d tracks; largest shares: %s" % (
            switches, span / 1000.0, len(time_of), ", ".join("%s %.1f %%" % kv for kv in largest)))

    held = other["recorded"] - other["overwritten"]
    if held < 0 or held > other["capacity"]:
        failures.append("the counts do not add up: %r" % other)
    if overwritten and (other["overwritten"] <= 0 or held != other["capacity"]):
        failures.append("no overwrite counted: %r" % other)
    print("recorded %d, overwritten %d, capacity %d" % (other["recorded"], other["overwritten"], other["capacity"]))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trace")
    parser.add_argument("--load")
    parser.add_argument("--points", type=float, default=5.0)
    parser.add_argument("--overwritten", action="store_true")
    parser.add_argument("--track", action="append", default=[])
    args = parser.parse_args()
    load = None
    if args.load:
        with open(args.load, encoding="utf-8") as f:
            load = json.load(f)
    failures = check(args.trace, load, args.points, args.overwritten, args.track)
    for f in failures[:20]:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
