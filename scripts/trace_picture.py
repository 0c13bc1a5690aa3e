#!/usr/bin/python3
"""Draws a schedule trace (the kernel's trace-event JSON) as a viewer shows
it: one row per track, a bar wherever its flow had the processor, over a
window of the run.

    scripts/trace_picture.py TRACE OUT.png [--from MS] [--span MS] [--width PX]

The short-lived "* Temp N" processes share one row. Ticks are left out (one
a millisecond would hide the bars); punishments are marked with a red
triangle, sleeps with a dark stroke under the row and wake-ups (the
moment a sleep ran out, or a resume) with a green one. Needs Pillow
(Debian: python3-pil).
"""
import argparse
import json

from PIL import Image, ImageDraw, ImageFont

ROW = 22
LEFT = 150
TOP = 34
BOTTOM = 28
COLOURS = ["#4e79a7", "#f28e2b", "#59a14f", "#b07aa1", "#76b7b2", "#edc948", "#9c755f", "#ff9da7", "#bab0ac"]


def font(size):
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",):
        try:
            return ImageFont.truetype(path, size)
        except OSError:
            pass
    return ImageFont.load_default()


def row_of(name):
    return "* Temp (each a few ms)" if name.startswith("* Temp") else name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trace")
    parser.add_argument("out")
    parser.add_argument("--from", dest="start", type=float, default=None, help="ms after the first event")
    parser.add_argument("--span", type=float, default=400.0, help="ms shown")
    parser.add_argument("--width", type=int, default=1000)
    args = parser.parse_args()

    with open(args.trace, encoding="utf-8") as f:
        trace = json.load(f)
    events = trace["traceEvents"]
    names = {e["tid"]: e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
    timed = [e for e in events if e["ph"] in ("X", "i")]
    first = min(e["ts"] for e in timed)
    last = max(e["ts"] + e.get("dur", 0) for e in timed)
    start = first + (args.start * 1000 if args.start is not None else (last - first) / 2)
    end = start + args.span * 1000

    rows = []
    for tid in sorted(names):
        r = row_of(names[tid])
        if r not in rows:
            rows.append(r)
    used = {row_of(names[e["tid"]]) for e in timed if e["ph"] == "X" and e["ts"] < end and e["ts"] + e["dur"] > start}
    rows = [r for r in rows if r in used]

    width = args.width
    height = TOP + ROW * len(rows) + BOTTOM
    image = Image.new("RGB", (width, height), "white")
    draw = ImageDraw.Draw(image)
    small, label = font(11), font(12)
    plot = width - LEFT - 10

    def x_of(ts):
        return LEFT + (ts - start) / (end - start) * plot

    other = trace["otherData"]
    draw.text((8, 8), "%d Hz, %s mode: %.0f ms of the run, one row per track; "
              "green: a sleep ran out, dark: goes to sleep, red: punished" % (
                  other["hz"], other["mode"], args.span), fill="black", font=label)
    for i, r in enumerate(rows):
        y = TOP + i * ROW
        if i % 2 == 0:
            draw.rectangle([LEFT, y, width - 10, y + ROW - 1], fill="#f4f4f4")
        draw.text((8, y + 4), r, fill="black", font=small)
    for e in timed:
        r = row_of(names.get(e["tid"], "?"))
        if r not in rows:
            continue
        y = TOP + rows.index(r) * ROW
        if e["ph"] == "X":
            a, b = e["ts"], e["ts"] + e["dur"]
            if b < start or a > end:
                continue
            x0, x1 = max(x_of(a), LEFT), min(x_of(b), width - 10)
            draw.rectangle([x0, y + 3, max(x1, x0 + 1), y + ROW - 4], fill=COLOURS[rows.index(r) % len(COLOURS)])
        elif start <= e["ts"] <= end:
            x = x_of(e["ts"])
            if e["name"] == "punishment":
                draw.polygon([(x - 5, y + 1), (x + 5, y + 1), (x, y + 10)], fill="#d62728")
            elif e["name"] == "sleep":
                draw.line([(x, y + ROW - 4), (x, y + ROW)], fill="#555555", width=2)
            elif e["name"] == "wake":
                draw.polygon([(x - 4, y + ROW), (x + 4, y + ROW), (x, y + ROW - 7)], fill="#2ca02c")
    axis = TOP + ROW * len(rows) + 4
    draw.line([(LEFT, axis), (width - 10, axis)], fill="black")
    step = 2 if args.span <= 30 else 5 if args.span <= 100 else 50 if args.span <= 500 else 100 if args.span <= 1000 else 500
    t = 0.0
    while t <= args.span + 1e-9:
        x = x_of(start + t * 1000)
        draw.line([(x, axis), (x, axis + 4)], fill="black")
        draw.text((x - 10, axis + 6), "%+.0f ms" % t if t else "0", fill="black", font=small)
        t += step
    image.convert("P", palette=Image.ADAPTIVE, colors=32).save(args.out, optimize=True)


if __name__ == "__main__":
    main()
