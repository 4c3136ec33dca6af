"""What covers what in the real window, by the boxes drawn: the search field's whole box takes the
pointer for its text box, small controls are pointer targets of 24 px, a notification never covers
a footer's buttons, the cleanup footer keeps to two lines at the smallest size, a treemap cell's size
is in sight whole or not at all, and onboarding's buttons share one middle line."""
import os
import shutil

from harness import case, check, start
from access_cases import confirmation_box, node_projects, press, window_of
from page_cases import choose, click, finish_onboarding, go, page_errors, page_ready, type_into
import geometry

SIZES = [(1000, 700), (800, 600)]


def resize(d, width, height):
    d.call("POST", "/window/rect", {"width": width, "height": height})
    d.wait_for(f"return innerWidth === {width} && innerHeight === {height}")


def press_at(d, x, y):
    """A real pointer press and release at (x, y) of the window's page."""
    # WebDriver's pointer origins are the viewport's corner or an element's middle.
    d.call("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                             "actions": [{"type": "pointerMove", "duration": 0, "origin": "viewport",
                                                          "x": int(round(x)), "y": int(round(y))},
                                                         {"type": "pointerDown", "button": 0},
                                                         {"type": "pointerUp", "button": 0}]}]})
    d.call("DELETE", "/actions")


@case
def search_field_takes_the_pointer(build, env):
    os.makedirs(os.path.join(env["HOME"], "Documents"))
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        go(d, "tree")
        field = ".pane[data-pane=tree] .filters .search"
        d.wait_for(f"return !!document.querySelector('{field} input')", timeout=30)
        left, top, right, bottom, width, height = geometry.rect(d, field)
        icon = geometry.rect(d, f"{field} svg")
        middle = (top + bottom) / 2
        # The magnifier, the field's edges beside and above the text, and its end past the text.
        points = {"the magnifier": ((icon[0] + icon[2]) / 2, (icon[1] + icon[3]) / 2),
                  "its left edge": (left + 3, middle), "6 px below its top edge": (left + width / 2, top + 6),
                  "4 px above its bottom edge": (left + width / 2, bottom - 4), "its right edge": (right - 3, middle)}
        missed = []
        for where, (x, y) in points.items():
            d.execute("document.activeElement && document.activeElement.blur()")
            press_at(d, x, y)
            if not d.execute(f"return document.activeElement === document.querySelector('{field} input')"):
                missed.append(where)
        check(not missed, f"a press on {missed} of the search field does not focus its text box")
        type_into(d, f"{field} input", "docs")
        clear = geometry.rect(d, f"{field} .clear")
        check(min(clear[4], clear[5]) >= 24, f"the clear button is {clear[4]} x {clear[5]} px")
        click(d, f"{field} .clear")
        state = d.execute(f"const i = document.querySelector('{field} input'); return [i.value, document.activeElement === i]")
        check(state == ["", True], f"after the clear button the box holds {state[0]!r}, focused: {state[1]}")
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


# The cleanup footer: its controls' boxes, the lines they take and the rows of the list fully in sight.
FOOTER = geometry.SIGHT + r"""
const pane = document.querySelector('.pane[data-pane=cleanup]');
const footer = pane.querySelector('.ls-footer');
const parts = [...footer.querySelectorAll('button, .ls-result, .summary')].map(e => e.getBoundingClientRect());
const lines = [];
for (const r of parts) if (!lines.some(top => Math.abs(top - r.top) < r.height / 2 && top <= r.bottom)) lines.push(r.top);
const rows = [...pane.querySelectorAll('.ls-row')].filter(r => sight(r).whole).length;
return {buttons: [...footer.querySelectorAll('button')].map(b => { const r = b.getBoundingClientRect();
          return [b.textContent.trim(), r.left, r.top, r.right, r.bottom]; }),
        lines: lines.length, height: footer.getBoundingClientRect().height, rows, text: footer.textContent};
"""


@case
def nothing_covers_the_footer(build, env):
    check(shutil.which("xdotool"), "xdotool is missing (Debian package xdotool)")
    home = env["HOME"]
    node_projects(home, [f"p{i}" for i in range(9)])
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        window = window_of(env)
        faults = []
        for width, height in SIZES:
            resize(d, width, height)
            for lang_index, lang in [(0, "ko"), (1, "en")]:
                go(d, "settings")
                choose(d, 1, lang_index)
                go(d, "cleanup")
                where = f"{width}x{height}, {lang}"
                d.wait_for("return document.querySelectorAll('.pane[data-pane=cleanup] .ls-row').length >= 2 &&"
                           " !document.querySelector('.pane[data-pane=cleanup] .ls-progress')", timeout=30)
                d.execute("const p = document.querySelector('.pane[data-pane=cleanup]');"
                          "[...p.querySelectorAll('.ls-footer button')].find(b => /선택 해제|Clear selection/"
                          ".test(b.textContent)).click();"
                          "p.querySelector('.ls-row [role=checkbox]').click()")
                d.wait_for("return !document.querySelector('.pane[data-pane=cleanup] .ls-footer .ls-side:last-child"
                           " button:last-child').disabled")
                d.execute("document.querySelector('.pane[data-pane=cleanup] .ls-footer .ls-side:last-child"
                          " button:last-child').focus()")
                press(env, window, "Return")
                box = confirmation_box(env)
                check(box, f"{where}: the confirmation box did not open")
                press(env, box, "Tab", "space")  # from the focused Cancel on to Ok
                d.wait_for("return !!document.querySelector('.toast') &&"
                           " !!document.querySelector('.pane[data-pane=cleanup] .ls-result')", timeout=30)
                # A second box ticked, so both of the footer's buttons are live while the notification shows.
                d.execute("document.querySelector('.pane[data-pane=cleanup] .ls-row [role=checkbox]').click()")
                d.wait_for("return document.getAnimations().length === 0")
                footer = d.execute(FOOTER)
                toast = geometry.rect(d, ".toast")
                for text, *button in footer["buttons"]:
                    if geometry.overlap(toast, button):
                        faults.append(f"{where}: the notification {toast[:4]} covers {text!r} {button}")
                close = geometry.rect(d, ".toast .close")
                if min(close[4], close[5]) < 24:
                    faults.append(f"{where}: the notification's close button is {close[4]} x {close[5]} px")
                if footer["lines"] > 2:
                    faults.append(f"{where}: the footer takes {footer['lines']} lines ({footer['height']} px): "
                                  f"{footer['text']}")
                if height == 600 and footer["rows"] < 4:
                    faults.append(f"{where}: {footer['rows']} items in sight above the footer")
                d.execute("document.querySelector('.toast .close').click()")
                d.wait_for("return !document.querySelector('.toast')")
        check(not faults, "\n".join(faults))
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


@case
def treemap_sizes_whole_or_absent(build, env):
    home = env["HOME"]
    # 24 folders the treemap keeps, from 41 MB down to 1.2 MB: cells wide enough for their size
    # and cells too narrow for it.
    for i in range(24):
        folder = os.path.join(home, f"folder-{i:02d}")
        os.makedirs(folder)
        with open(os.path.join(folder, "data"), "wb") as f:
            os.posix_fallocate(f.fileno(), 0, 1_200_000 + int(40_000_000 * 0.8 ** i))
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        go(d, "treemap")
        d.wait_for("return document.querySelectorAll('.pane[data-pane=treemap] .cell').length >= 20", timeout=60)
        faults = []
        for width, height in SIZES:
            resize(d, width, height)
            d.wait_for("return document.getAnimations().length === 0")
            d.execute_async("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
            sizes = geometry.whole_or_absent(d, ".pane[data-pane=treemap] .area", ".cell-size")
            check(sizes["whole"] >= 3, f"{width}x{height}: only {sizes['whole']} sizes in sight")
            faults += [f"{width}x{height}: {part}" for part in sizes["partial"]]
        check(not faults, "a cell's size is cut:\n" + "\n".join(faults))
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


@case
def onboarding_buttons_share_a_line(build, env):
    d = start(build, env)
    try:
        page_ready(d)
        d.wait_for("return !!document.querySelector('.overlay [role=dialog]')")
        d.execute("document.querySelector('.overlay .foot .nav button:last-child').click()")
        d.wait_for("return document.querySelectorAll('.overlay .foot .nav button').length === 2")
        d.wait_for("return document.getAnimations().length === 0")
        middles = d.execute("return [...document.querySelectorAll('.overlay .foot .nav button')].map(b => {"
                            " const r = b.getBoundingClientRect(); return (r.top + r.bottom) / 2; })")
        check(abs(middles[0] - middles[1]) < 0.5, f"Back's middle line is at {middles[0]}, the main button's at {middles[1]}")
    finally:
        d.close()
