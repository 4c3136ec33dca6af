#!/usr/bin/env python3
"""Fails when a folder of src/ includes a folder above it or beside it.

The layers, lowest first: common < platform < scan < removal, update < analyses, cleanup < app < shell.
Folders of one line (removal and update; analyses and cleanup) stand side by side: neither includes
the other. Usage: check_layers.py [SRC_DIR]
"""
import pathlib
import re
import sys

# Each folder and the folders it may include besides itself.
ALLOWED = {
    "common": set(),
    "platform": {"common"},
    "scan": {"common", "platform"},
    "removal": {"common", "platform", "scan"},
    "update": {"common", "platform", "scan"},
    "analyses": {"common", "platform", "scan", "removal", "update"},
    "cleanup": {"common", "platform", "scan", "removal", "update"},
    "app": {"common", "platform", "scan", "removal", "update", "analyses", "cleanup"},
    "shell": {"common", "platform", "scan", "removal", "update", "analyses", "cleanup", "app"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2] / "src")
    problems = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in ALLOWED:
            problems.append(f"src/{folder}/ is no layer of the table in {pathlib.Path(__file__).name}")
            continue
        for file in sorted((src / folder).rglob("*")):
            if file.suffix not in (".h", ".cpp", ".in"):
                continue
            for number, line in enumerate(file.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if target == folder or target not in ALLOWED:
                    continue
                if target not in ALLOWED[folder]:
                    problems.append(f"{file.relative_to(src.parent)}:{number}: {folder} includes {target}/")
    for p in problems:
        print(p)
    print(f"layers: {len(problems)} include(s) against the order" if problems else "layers: every include points down")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
