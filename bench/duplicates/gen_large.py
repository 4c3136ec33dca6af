#!/usr/bin/env python3
"""Writes a small seeded folder of large duplicates for the 1 MiB group check: copies of files
from 1 to 24 MiB, a hard link, a pair just under 1 MiB long (whose allocated size reaches 1 MiB)
and a sparse copy (same content, fewer allocated blocks).

Usage: gen_large.py DEST
"""
import os
import random
import subprocess
import sys

MIB = 1 << 20


def main() -> int:
    dest = sys.argv[1]
    rng = random.Random(20261215)
    os.makedirs(dest)
    blobs = []
    for i in range(8):
        size = rng.randint(1, 24) * MIB + rng.randint(0, 4095)
        blobs.append(rng.randbytes(size))
    for i, blob in enumerate(blobs):
        for copy in range(2 + i % 3):
            d = os.path.join(dest, f"set{i}", f"copy{copy}")
            os.makedirs(d)
            with open(os.path.join(d, "data.bin"), "wb") as f:
                f.write(blob)
    # Unique files that share a length with a duplicate set, and one that shares only its size class.
    for i in range(3):
        with open(os.path.join(dest, f"unique{i}.bin"), "wb") as f:
            f.write(rng.randbytes(len(blobs[i])))
    os.link(os.path.join(dest, "set0", "copy0", "data.bin"), os.path.join(dest, "set0", "hard-link.bin"))
    short = rng.randbytes(MIB - 100)
    for name in ("short-a.bin", "short-b.bin"):
        with open(os.path.join(dest, name), "wb") as f:
            f.write(short)
    # A copy of set1 with its zero run punched out: equal content, fewer blocks.
    zeros = bytearray(blobs[1])
    zeros[MIB: 3 * MIB] = bytes(2 * MIB)
    for name in ("dense.bin", "sparse.bin"):
        with open(os.path.join(dest, name), "wb") as f:
            f.write(zeros)
    # Python has no hole punching; fallocate(1) from util-linux does it.
    subprocess.run(["fallocate", "--punch-hole", "--offset", str(MIB), "--length", str(2 * MIB),
                    os.path.join(dest, "sparse.bin")], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
