#!/usr/bin/env python3
"""Writes a tree just above the walker's entry cap, cheaply: every leaf folder holds one empty file
and 1000 hard links to it, so four million names cost a few thousand inodes and no data blocks.

Usage: gen_cap.py DEST [--leaves N]
DEST gets 41 group folders of leaf folders (4018 leaves by default: 4,026,077 entries in all). A
stamp next to DEST (DEST.stamp) lets later runs reuse the tree; delete both to free the space.
"""
import argparse
import json
import multiprocessing
import os
import shutil
import sys

GROUPS = 41
LINKS = 1000


def fill_group(job):
    dest, group, leaves = job
    g = os.path.join(dest, f"g{group:02d}")
    os.mkdir(g)
    for leaf in range(leaves):
        d = os.path.join(g, f"d{leaf:04d}")
        os.mkdir(d)
        first = os.path.join(d, "f")
        open(first, "wb").close()
        for i in range(LINKS):
            os.link(first, os.path.join(d, f"l{i:04d}"))
    return leaves


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dest")
    ap.add_argument("--leaves", type=int, default=4018)
    a = ap.parse_args()
    dest = os.path.abspath(a.dest)
    stamp = dest + ".stamp"
    per_group = [a.leaves // GROUPS + (1 if g < a.leaves % GROUPS else 0) for g in range(GROUPS)]
    entries = GROUPS + a.leaves * (LINKS + 2)
    want = {"leaves": a.leaves, "links": LINKS, "entries": entries, "version": 1}
    if os.path.isdir(dest) and os.path.exists(stamp):
        with open(stamp) as f:
            if json.load(f) == want:
                print(json.dumps(want))
                return 0
    if os.path.lexists(dest):
        shutil.rmtree(dest)
    os.makedirs(dest)
    with multiprocessing.Pool(4) as pool:
        pool.map(fill_group, [(dest, g, n) for g, n in enumerate(per_group)])
    with open(stamp, "w") as f:
        json.dump(want, f)
    print(json.dumps(want))
    return 0


if __name__ == "__main__":
    sys.exit(main())
