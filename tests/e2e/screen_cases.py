"""Every screen in both themes and both languages, at the start size and at the minimum size:
nothing of the frame is cut off or overflows the window. With ORVANE_E2E_SHOTS set, the
screenshots are kept there (<size>-<language>-<theme>-<pane>.png) for a person to look at."""
from harness import case, check, start
from page_cases import SIDEBAR_PANES, choose, finish_onboarding, go, page_errors, page_ready, run_overview, settled, shot

FITS = """
const foot = document.querySelector('.sidebar-foot .nav-item').getBoundingClientRect();
const pane = document.querySelector('.pane:not(.hidden)');
return {foot: foot.bottom, view: innerHeight, width: document.documentElement.scrollWidth, viewWidth: innerWidth,
        paneWidth: pane.scrollWidth, paneClient: pane.clientWidth};
"""


def every_screen(build, env, width, height):
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        d.call("POST", "/window/rect", {"width": width, "height": height})
        d.wait_for(f"return innerWidth === {width} && innerHeight === {height}")
        run_overview(d)
        overflowing = []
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
        check(not overflowing, "wider than the window:\n" + "\n".join(overflowing))
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


@case
def screens_at_start_size(build, env):
    every_screen(build, env, 1000, 700)


@case
def screens_at_minimum_size(build, env):
    every_screen(build, env, 800, 600)
