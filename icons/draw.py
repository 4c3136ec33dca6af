#!/usr/bin/env python3
"""Draws the program's icon: the page's logo (the "hard-drive" mark in white on the primary colour
in a rounded square) as PNGs. A development-time tool (needs rsvg-convert, Debian's librsvg2-bin);
its output is committed, so a build needs neither.

    icons/draw.py        rewrites icons/icon.png (512 x 512) and icons/<n>x<n>.png
"""
import json
import os
import re
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_SET = os.path.join(HERE, "..", "ui", "src", "lib", "ui", "icons.ts")
SIZES = [512, 256, 128, 64, 48, 32, 16]
PRIMARY = "#0066ff"  # --color-primary-normal of the light theme

# The page's logo: a 28 px square with an 8 px radius holding the mark at 17 px.
MARGIN = 24
SQUARE = 512 - 2 * MARGIN
RADIUS = SQUARE * 8 / 28
MARK = SQUARE * 17 / 28


def mark_elements():
    """The "hard-drive" entry of the page's icon set, as SVG elements on lucide's 24-unit grid."""
    with open(ICON_SET) as f:
        text = f.read()
    found = re.search(r'^\s*"hard-drive":\s*(\[.*\]),?\s*$', text, re.M)
    if not found:
        raise SystemExit("no hard-drive icon in " + ICON_SET)
    elements = []
    for tag, attrs in json.loads(found.group(1)):
        elements.append("<%s %s/>" % (tag, " ".join('%s="%s"' % kv for kv in attrs.items())))
    return "".join(elements)


def svg():
    offset = (512 - MARK) / 2
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">'
            f'<rect x="{MARGIN}" y="{MARGIN}" width="{SQUARE}" height="{SQUARE}" rx="{RADIUS:.2f}" fill="{PRIMARY}"/>'
            f'<g transform="translate({offset:.2f} {offset:.2f}) scale({MARK / 24:.4f})" fill="none" stroke="#ffffff"'
            f' stroke-width="2" stroke-linecap="round" stroke-linejoin="round">{mark_elements()}</g></svg>')


def main():
    source = svg().encode()
    for size in SIZES:
        name = "icon.png" if size == 512 else f"{size}x{size}.png"
        subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), "--format", "png",
                        "--output", os.path.join(HERE, name)], input=source, check=True)


if __name__ == "__main__":
    main()
