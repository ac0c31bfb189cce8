#!/usr/bin/python3
"""Plots a frame's time against the particles on and off the screen, from
the JSON of `grimble_bench --benchmark_out=FILE --benchmark_out_format=json`
(medians when it ran with repetitions), one pair of lines per label; with
several files for a label, the median of their figures.

    scripts/measure/plot_frames.py OUT.png LABEL=FILE.json[,FILE.json...] [LABEL=...]

Needs Debian's python3-matplotlib.
"""
import json
import re
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

NAME = re.compile(r"BM_FrameByParticles/particles:(\d+)/onScreen:(\d)")


def frames(path):
    """{onScreen: [(particles, microseconds)]}, medians where there are any."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    has_medians = any(r.get("aggregate_name") == "median" for r in runs)
    found = {"1": {}, "0": {}}
    for r in runs:
        if has_medians and r.get("aggregate_name") != "median":
            continue
        m = NAME.match(r.get("run_name", r["name"]))
        if not m:
            continue
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[r["time_unit"]]
        found[m.group(2)][int(m.group(1))] = r["real_time"] * scale
    return found


def merged(paths):
    """The median over the files of each figure, as (particles, µs) lists."""
    runs = [frames(p) for p in paths]
    out = {}
    for on in ("1", "0"):
        counts = sorted(set().union(*(r[on].keys() for r in runs)))
        out[on] = [(n, statistics.median(r[on][n] for r in runs if n in r[on])) for n in counts]
    return out


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out = sys.argv[1]
    fig, ax = plt.subplots(figsize=(7, 4.2), dpi=100)
    for arg in sys.argv[2:]:
        label, paths = arg.split("=", 1)
        data = merged(paths.split(","))
        for on, style in (("1", "-o"), ("0", "--s")):
            if data[on]:
                xs, ys = zip(*data[on])
                where = "on screen" if on == "1" else "below the screen"
                ax.plot(xs, ys, style, label=f"{label}: {where}")
    ax.set_xlabel("resting particles")
    ax.set_ylabel("frame time (µs, median)")
    ax.set_title("A frame of play against the particles")
    ax.set_ylim(bottom=0)
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(out)


if __name__ == "__main__":
    main()
