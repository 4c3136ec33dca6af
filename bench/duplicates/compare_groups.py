#!/usr/bin/env python3
"""Compares the duplicate groups of orvane-harness with those of jdupes, fdupes, rdfind and rmlint.

Usage: compare_groups.py MIN_BYTES ORVANE_JSONL [TOOL=FILE ...]
TOOL is one of jdupes, fdupes (blank-line separated groups), rdfind (its results file) or rmlint
(its json output). Paths are compared as text, invalid UTF-8 replaced as the core replaces it.

The core groups files by allocated size and content, from `MIN_BYTES` allocated bytes; the peers
group by content with a minimum on the logical length, and they leave empty files out (fdupes
aside). Before comparing, the core's groups are therefore merged by hash and kept only when their
logical length reaches the minimum (and is not 0 for the tools that skip empty files). Every
difference that remains is printed.
"""
import json
import os
import sys


def text(raw: bytes) -> str:
    return raw.decode("utf-8", "replace")


def orvane_groups(path):
    by_hash = {}
    alloc_sizes = {}
    with open(path, "rb") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            rec = json.loads(line)
            if rec.get("event") != "dup:group":
                continue
            p = rec["payload"]
            by_hash.setdefault(p["hash"], set()).update(x["path"] for x in p["paths"])
            alloc_sizes.setdefault(p["hash"], set()).add(p["size"])
    split = sum(1 for sizes in alloc_sizes.values() if len(sizes) > 1)
    return by_hash, split


def blank_separated(path):
    groups, current = [], []
    with open(path, "rb") as f:
        for line in f.read().split(b"\n"):
            if line == b"":
                if current:
                    groups.append(frozenset(current))
                current = []
            else:
                current.append(text(line))
    if current:
        groups.append(frozenset(current))
    return groups


def rdfind_groups(path):
    sets = {}
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b"#"):
                continue
            parts = line.rstrip(b"\n").split(b" ", 7)
            if len(parts) < 8:
                continue
            sets.setdefault(abs(int(parts[1])), []).append(text(parts[7]))
    return [frozenset(v) for v in sets.values() if len(v) > 1]


def rmlint_groups(path):
    with open(path, "rb") as f:
        records = json.loads(f.read().decode("utf-8", "surrogateescape"))
    # Each set is written as a run that starts with its original (sets of hard links carry no
    # checksum, so the runs are the only grouping every record has).
    sets, current = [], []
    for r in records:
        if r.get("type") != "duplicate_file":
            continue
        if r.get("is_original") and current:
            sets.append(current)
            current = []
        current.append(text(r["path"].encode("utf-8", "surrogateescape")))
    if current:
        sets.append(current)
    return [frozenset(v) for v in sets if len(v) > 1]


READERS = {"jdupes": blank_separated, "fdupes": blank_separated, "rdfind": rdfind_groups, "rmlint": rmlint_groups}
KEEPS_EMPTY = {"fdupes"}


def logical_length(path_text):
    try:
        return os.lstat(path_text).st_size
    except OSError:
        return None


def explain(group, min_bytes):
    """Why a peer's group has no match among the core's, when a rule of the core accounts for it."""
    try:
        stats = [os.lstat(p) for p in group]
    except OSError:
        return None
    blocks = {st.st_blocks for st in stats}
    if len(blocks) > 1:
        return "equal content, different allocated sizes (the core groups by allocated size)"
    if all(st.st_blocks * 512 < min_bytes for st in stats):
        return "allocated size below the minimum"
    if all(st.st_size < min_bytes for st in stats):
        return "logical length below the minimum (rmlint's 1M is 10^6 bytes)"
    return None


def main():
    min_bytes = int(sys.argv[1])
    mine_by_hash, split = orvane_groups(sys.argv[2])
    lengths = {h: logical_length(next(iter(paths))) for h, paths in mine_by_hash.items()}
    print(f"orvane: {len(mine_by_hash)} groups by hash; {split} hashes split over several allocated sizes")
    ok = True
    for arg in sys.argv[3:]:
        tool, _, file = arg.partition("=")
        theirs = set(READERS[tool](file))
        mine = set()
        below = 0
        for h, paths in mine_by_hash.items():
            n = lengths[h]
            if n is not None and n < min_bytes:
                below += 1  # allocated size reaches the minimum, logical length does not
                continue
            if n == 0 and tool not in KEEPS_EMPTY:
                continue
            mine.add(frozenset(paths))
        only_mine, only_theirs = mine - theirs, theirs - mine
        unexplained = [g for g in only_mine] + [g for g in only_theirs if explain(g, min_bytes) is None]
        verdict = "same groups" if not only_mine and not only_theirs else (
            "same groups where the rules agree" if not unexplained else "DIFFERENT")
        ok &= not unexplained
        print(f"{tool}: {len(theirs)} groups, orvane {len(mine)} comparable"
              f" ({below} left out: allocated >= minimum > logical length): {verdict}")
        for g in sorted(only_mine, key=sorted)[:5]:
            print(f"  only orvane: {sorted(g)[:3]}{' ...' if len(g) > 3 else ''} ({len(g)} files)")
        for g in sorted(only_theirs, key=sorted)[:5]:
            why = explain(g, min_bytes) or "unexplained"
            print(f"  only {tool}: {sorted(g)[:3]}{' ...' if len(g) > 3 else ''} ({len(g)} files): {why}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
