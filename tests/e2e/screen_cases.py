"""Every screen in both themes and both languages, at the start size and at the minimum size, over
a home that gives each something to show: nothing of the frame is cut off or overflows the window,
and no control is covered or cut. With ORVANE_E2E_SHOTS set, the screenshots are kept there
(<size>-<language>-<theme>-<pane>.png) for a person to look at."""
import os

from harness import case, check, start
from page_cases import (SIDEBAR_PANES, choose, finish_onboarding, go, mac_named, page_errors, page_ready, run_overview,
                        settled, shot)
import geometry

FITS = """
const foot = document.querySelector('.sidebar-foot .nav-item').getBoundingClientRect();
const pane = document.querySelector('.pane:not(.hidden)');
return {foot: foot.bottom, view: innerHeight, width: document.documentElement.scrollWidth, viewWidth: innerWidth,
        paneWidth: pane.scrollWidth, paneClient: pane.clientWidth};
"""


def lived_in(home):
    """Projects with dependencies (cleanup, projects), two equal files (duplicates), two large files and
    folders of many sizes (treemap), their blocks reserved rather than written."""
    def reserve(path, size):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            os.posix_fallocate(f.fileno(), 0, size)
    for name in ["web-app", "api-server", "notes"]:
        os.makedirs(os.path.join(home, "code", name))
        with open(os.path.join(home, "code", name, "package.json"), "w") as f:
            f.write("{}")
        reserve(os.path.join(home, "code", name, "node_modules", "pkg", "index.js"), 300_000)
    for copy in ["Downloads/photo.jpg", "Pictures/photo (1).jpg"]:
        reserve(os.path.join(home, copy), 11_000_000)
    reserve(os.path.join(home, "Movies", "holiday.mov"), 121_000_000)
    reserve(os.path.join(home, "Downloads", "installer.iso"), 105_000_000)
    for i in range(12):
        reserve(os.path.join(home, "Documents", f"project-{i:02d}", "data"), 1_200_000 + int(30_000_000 * 0.7 ** i))


def every_screen(build, env, width, height):
    lived_in(env["HOME"])
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        d.call("POST", "/window/rect", {"width": width, "height": height})
        d.wait_for(f"return innerWidth === {width} && innerHeight === {height}")
        run_overview(d)
        overflowing = []
        covered = []
        named = []
        for lang_index, lang in [(0, "ko"), (1, "en")]:
            for theme_index, theme in [(0, "light"), (1, "dark")]:
                go(d, "settings")
                choose(d, 0, theme_index)
                choose(d, 1, lang_index)
                for pane in SIDEBAR_PANES + ["settings"]:
                    go(d, pane)
                    settled(d)
                    shot(d, f"{width}x{height}-{lang}-{theme}-{pane}")
                    fits = d.execute(FITS)
                    where = f"{pane} ({lang}, {theme}, {width}x{height})"
                    check(fits["foot"] <= fits["view"], f"{where}: the settings button is cut off: {fits}")
                    if fits["width"] > fits["viewWidth"] or fits["paneWidth"] > fits["paneClient"]:
                        overflowing.append(f"{where}: page {fits['width']} px, pane {fits['paneWidth']} px wide")
                    covered.extend(f"{where}: {fault}" for fault in geometry.faults(d, ".window"))
                    if theme == "light":
                        named.extend(f"{pane} ({lang}): {text!r}" for text in mac_named(d, ".window"))
        check(not overflowing, "wider than the window:\n" + "\n".join(overflowing))
        check(not covered, "controls covered or cut:\n" + "\n".join(covered))
        check(not named, "texts that name macOS things:\n" + "\n".join(named))
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


@case
def screens_at_start_size(build, env):
    every_screen(build, env, 1000, 700)


@case
def screens_at_minimum_size(build, env):
    every_screen(build, env, 800, 600)
