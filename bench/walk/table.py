#!/usr/bin/env python3
"""Prints the walk benchmark's results as Markdown tables: one row per case with every program's
mean time and its ratio to the engine, the engine's and the whole overview command's distance from
the floor, and the engine's memory per entry.

Usage: table.py OUT  (the folder with the run's <case>.json, <case>.log and <case>.report files)
"""
import json
import os
import re
import sys

CASES = [
    ("warm", "warm, home, all cores"),
    ("two", "warm, home, 2 cores"),
    ("large", "warm, large home, all cores"),
    ("cold", "cold, home, all cores"),
    ("cold-large", "cold, large home, all cores"),
    ("cap", "warm, above the cap, all cores"),
]


def load(path):
    with open(path) as f:
        return {r["command"]: r for r in json.load(f)["results"]}


def entries(report):
    """The number of entries the engine recorded, from a report file."""
    if not os.path.exists(report):
        return None
    text = open(report).read()
    m = re.search(r"engine: (\d+) entries", text)
    return int(m.group(1)) if m else None


def main() -> int:
    out = sys.argv[1]
    print("\n| case | entries | floor | engine | engine / floor | overview | overview / floor | du | gdu | ncdu | "
          "gdu / engine | du / engine | ncdu / engine |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for case, title in CASES:
        path = os.path.join(out, f"{case}.json")
        if not os.path.exists(path):
            continue
        r = load(path)
        n = entries(os.path.join(out, f"{case}.report")) or entries(
            os.path.join(out, {"two": "warm", "cold": "warm", "cold-large": "large"}.get(case, case) + ".report"))
        e = r["engine"]["mean"]

        def cell(name):
            if name not in r:
                return "—"
            m, s = r[name]["mean"], r[name]["stddev"] or 0.0
            return f"{m * 1000:.0f} ± {s * 1000:.0f} ms"

        def ratio(name):
            return f"{r[name]['mean'] / e:.2f}" if name in r else "—"

        floor = r["floor"]["mean"]
        whole = f"{r['overview']['mean'] / floor:.2f}" if "overview" in r else "—"
        print(f"| {title} | {n if n else '?'} | {cell('floor')} | {cell('engine')} | {e / floor:.2f} | "
              f"{cell('overview')} | {whole} | "
              f"{cell('du')} | {cell('gdu')} | {cell('ncdu')} | {ratio('gdu')} | {ratio('du')} | {ratio('ncdu')} |")

    print("\n| tree | entries | files counted | floor's files | walk | index | tree + index | peak RSS growth | peak RSS | truncated |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for case in ("warm", "large", "cap"):
        report = os.path.join(out, f"{case}.report")
        if not os.path.exists(report):
            continue
        text = open(report).read()
        m = re.search(r"engine: (\d+) entries, (\d+) files, .* walk ([\d.]+) ms, index ([\d.]+) ms", text)
        mem = re.search(r"([\d.]+) bytes/entry held by tree\+index, ([\d.]+) bytes/entry peak RSS growth", text)
        peak = re.search(r"peak RSS ([\d.]+) MiB", text)
        trunc = re.search(r"truncated (\w+)", text)
        floor = re.search(r"floor: (\d+) files", text)
        if not m or not mem:
            continue
        print(f"| {case} | {m.group(1)} | {m.group(2)} | {floor.group(1) if floor else '?'} | "
              f"{float(m.group(3)):.0f} ms | {float(m.group(4)):.0f} ms | {mem.group(1)} B/entry | "
              f"{mem.group(2)} B/entry | {peak.group(1) + ' MiB' if peak else '?'} | {trunc.group(1) if trunc else '?'} |")
    print("\nMean ± standard deviation of hyperfine's runs; ratios compare means within one case.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
