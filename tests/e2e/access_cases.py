"""The page as a keyboard-only and a screen-reader user meets it: real key presses (xdotool) into
the window, and the focus, roles, names and states the page exposes afterwards."""
import os
import shutil
import time

from harness import Failed, case, check, eventually, start
from webdriver import WebDriverError
from desktop_cases import keys, top_level, wait_dialog, x11
from page_cases import choose, finish_onboarding, go, page_errors, page_ready, shot

# Where the focus is: the focused element's role, name and place, and the tree's active row.
FOCUS = """
const a = document.activeElement;
const inDialog = !!(a && a.closest('[role=dialog]'));
return {tag: a ? a.tagName.toLowerCase() : null, role: a && a.getAttribute('role'),
        cls: a ? String(a.className) : '', text: a ? a.textContent.trim().slice(0, 60) : '',
        body: a === document.body, inDialog};
"""

ACTIVE_ROW = """
const tree = document.querySelector('.pane[data-pane=tree] [role=tree]');
const id = tree && tree.getAttribute('aria-activedescendant');
const row = id ? document.getElementById(id) : null;
return row && [row.getAttribute('role'), row.querySelector('.name').textContent, row.getAttribute('aria-level'),
               row.getAttribute('aria-expanded'), document.activeElement === tree];
"""


def window_of(env):
    window = None
    deadline = time.monotonic() + 10
    while not window and time.monotonic() < deadline:
        window = top_level(env, "Orvane")
        time.sleep(0.1)
    check(window, "no single top-level Orvane window")
    return window


def press(env, window, *names):
    keys(env, window, *[("key", n) for n in names])


# The focused element before a key, marked so that its change can be waited for.
MARK_FOCUS = "window.__focusBefore = document.activeElement"
FOCUS_MOVED = "return document.activeElement !== window.__focusBefore"


def press_and_move(d, env, window, name):
    """Presses `name` and waits for the focus to leave the element it was on."""
    d.execute(MARK_FOCUS)
    press(env, window, name)
    eventually(d, FOCUS_MOVED, bool, f"{name} did not move the focus from {d.execute(FOCUS)}")


def focus(d, css):
    d.execute("document.querySelector(arguments[0]).focus()", css)


@case
def dialog_holds_the_focus(build, env):
    check(shutil.which("xdotool"), "xdotool is missing (Debian package xdotool)")
    d = start(build, env)
    try:
        page_ready(d)
        d.wait_for("return !!document.querySelector('.overlay [role=dialog]')")
        window = window_of(env)
        step = "return document.querySelector('.overlay .dots [role=status]').textContent"
        check(d.execute(step) in ("Step 1 of 3", "3단계 중 1단계"), f"the first step says {d.execute(step)!r}")
        check(d.execute("return document.querySelector('.overlay .backdrop').tabIndex") == -1,
              "the backdrop is a Tab stop")
        check(d.execute("return document.querySelector('.window').inert === true"), "the window behind is not inert")
        seen = []
        for name in ["Tab"] * 5 + ["shift+Tab"] * 5:
            press_and_move(d, env, window, name)
            where = d.execute(FOCUS)
            seen.append(where["text"] or where["cls"])
            check(where["inDialog"], f"{name} took the focus out of the dialog to {where} (after {seen})")
        check(not any("backdrop" in s for s in seen), f"the backdrop took the focus: {seen}")
        # Next by keyboard: the dialog says the new step, and the focus stays on its buttons.
        focus(d, ".overlay .foot .nav button:last-child")
        press(env, window, "Return")
        d.wait_for("const s = document.querySelector('.overlay .dots [role=status]').textContent;"
                   "return s === 'Step 2 of 3' || s === '3단계 중 2단계'")
        press(env, window, "Return")
        d.wait_for("const s = document.querySelector('.overlay .dots [role=status]').textContent;"
                   "return s === 'Step 3 of 3' || s === '3단계 중 3단계'")
        eventually(d, FOCUS, lambda w: w["inDialog"] and w["tag"] == "button", "after Next became Finish the focus is on")
        shot(d, "1000x700-onboarding-step-3-focus")
        press(env, window, "Escape")
        d.wait_for("return !document.querySelector('.overlay')")
        check(d.execute("return document.querySelector('.window').inert === false"), "the window stayed inert")
        # Opened over the page itself, the dialog leaves the focus on the screen's first control.
        try:
            d.wait_for("return document.activeElement !== document.body && "
                       "!!document.activeElement.closest('.pane:not(.hidden)')", timeout=5)
        except WebDriverError:
            raise Failed(f"after the dialog closed the focus is on {d.execute(FOCUS)}") from None
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


@case
def tree_and_choices_by_keyboard(build, env):
    check(shutil.which("xdotool"), "xdotool is missing (Debian package xdotool)")
    home = env["HOME"]
    os.makedirs(os.path.join(home, "Alpha", "inner"))
    with open(os.path.join(home, "Alpha", "inner", "f"), "wb") as f:
        f.write(b"x" * 400_000)
    with open(os.path.join(home, "b.txt"), "wb") as f:
        f.write(b"x" * 4096)
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        window = window_of(env)
        go(d, "tree")
        d.wait_for("return document.querySelectorAll('.pane[data-pane=tree] [role=treeitem]').length >= 2"
                   " && !document.querySelector('.pane[data-pane=tree] .progress')", timeout=30)
        buttons = d.execute("return [...document.querySelectorAll('.pane[data-pane=tree] .toolbar button')]"
                            ".map(b => b.textContent.trim())")
        check(buttons[1] == "Computer", f"the volume button reads {buttons[1]!r}")
        check(d.execute("return document.querySelector('.sidebar .nav-item[aria-current=page] span').textContent")
              == d.execute("return document.querySelector('.topbar .title').textContent"),
              "the sidebar's active screen carries no aria-current=page")
        check(len(d.execute("return [...document.querySelectorAll('[aria-current=page]')]")) == 1,
              "more than one screen is current")

        # The tree: one Tab stop, its rows tree items with levels, moved and opened by the arrows.
        tree = ".pane[data-pane=tree] [role=tree]"
        stops = d.execute("return [...document.querySelector(arguments[0]).querySelectorAll("
                          "'button, a, input, [tabindex]')].filter(e => e.tabIndex >= 0).length", tree)
        check(stops == 0, f"{stops} Tab stops inside the tree besides the tree itself")
        rows = d.execute(f"return [...document.querySelectorAll('{tree} [role=treeitem] .name')].map(n => n.textContent)")
        check(rows[0] == "Alpha", f"the largest row is not first: {rows}")
        focus(d, tree)
        check(d.execute(ACTIVE_ROW) == ["treeitem", "Alpha", "1", "false", True],
              f"on entering the tree: {d.execute(ACTIVE_ROW)}")
        press(env, window, "Down")
        eventually(d, ACTIVE_ROW, lambda r: r and r[1] == rows[1], f"Down (rows {rows})")
        press(env, window, "Up", "Right")
        d.wait_for("return [...document.querySelectorAll('.pane[data-pane=tree] [role=treeitem] .name')]"
                   ".some(n => n.textContent === 'inner')", timeout=30)
        check(d.execute(ACTIVE_ROW)[:4] == ["treeitem", "Alpha", "1", "true"], f"Right: {d.execute(ACTIVE_ROW)}")
        press(env, window, "Right")
        eventually(d, ACTIVE_ROW, lambda r: r and r[:3] == ["treeitem", "inner", "2"], "Right again")
        shot(d, "1000x700-tree-keyboard-focus")
        press(env, window, "Left")
        eventually(d, ACTIVE_ROW, lambda r: r and r[1] == "Alpha", "Left")
        press(env, window, "Left")
        eventually(d, ACTIVE_ROW, lambda r: r and r[:4] == ["treeitem", "Alpha", "1", "false"], "Left again")
        press(env, window, "Return")
        eventually(d, ACTIVE_ROW, lambda r: r and r[3] == "true", "Enter did not open")
        press_and_move(d, env, window, "Tab")
        check(not d.execute(f"return !!document.activeElement.closest('{tree}')"), "Tab stayed in the tree")
        press_and_move(d, env, window, "shift+Tab")
        check(d.execute(ACTIVE_ROW)[4], f"Shift+Tab did not come back to the tree: {d.execute(FOCUS)}")

        # The two-way choices: named radio groups, one Tab stop each, the arrows choosing.
        groups = ".pane[data-pane=tree] .filters [role=radiogroup]"
        names = d.execute(f"return [...document.querySelectorAll('{groups}')].map(g => g.getAttribute('aria-label'))")
        check(len(names) == 2 and all(names), f"the tree's radio groups are named {names}")
        check(not d.execute("return !!document.querySelector('[role=tablist], [role=tab]')"), "a choice is still a tab list")
        per_group = d.execute(f"return [...document.querySelectorAll('{groups}')].map(g =>"
                              "[...g.querySelectorAll('[role=radio]')].filter(t => t.tabIndex === 0).length)")
        check(per_group == [1, 1], f"Tab stops per group: {per_group}")
        focus(d, f"{groups} [role=radio][aria-checked=true]")
        press_and_move(d, env, window, "Right")
        chosen = d.execute(f"const t = document.querySelector('{groups} [role=radio][aria-checked=true]');"
                           "return [t.textContent.trim(), document.activeElement === t]")
        check(chosen[0] in ("Name", "이름") and chosen[1], f"Right in the sort group: {chosen}")
        press_and_move(d, env, window, "Tab")
        on = d.execute("return [document.activeElement.getAttribute('role'), document.activeElement.textContent.trim(),"
                       "document.activeElement.closest('[role=radiogroup]') && "
                       "document.activeElement.closest('[role=radiogroup]').getAttribute('aria-label')]")
        check(on[0] == "radio" and on[2] == names[1], f"Tab from the sort group went to {on}")
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


def confirmation_box(env, timeout=15):
    """The window of the page's confirmation box once it is shown, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        # The box's title is the page's "Orvane — …"; xwininfo would print its dash escaped.
        found = x11(env, "xdotool", "search", "--onlyvisible", "--name", "^Orvane .").split()
        if found:
            return found[0]
        time.sleep(0.2)
    return None


def node_projects(home, names, size=200_000):
    for name in names:
        os.makedirs(os.path.join(home, "code", name, "node_modules", "pkg"))
        with open(os.path.join(home, "code", name, "package.json"), "w") as f:
            f.write("{}")
        with open(os.path.join(home, "code", name, "node_modules", "pkg", "index.js"), "wb") as f:
            f.write(b"x" * size)


@case
def focus_goes_on(build, env):
    check(shutil.which("xdotool"), "xdotool is missing (Debian package xdotool)")
    home = env["HOME"]
    node_projects(home, ["alpha", "beta", "gamma"])
    for folder, size in [("Music", 900_000), ("Photos", 500_000)]:
        os.makedirs(os.path.join(home, folder, "inner"))
        for i in range(3):
            with open(os.path.join(home, folder, "inner", f"f{i}"), "wb") as f:
                f.write(b"x" * size)
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        d.call("POST", "/window/rect", {"width": 1000, "height": 700})
        window = window_of(env)

        # The overview's start button goes away: the focus goes on to the running scan, then the result.
        go(d, "overview")
        focus(d, ".overview .idle button")
        press(env, window, "Return")
        d.wait_for("return !!document.querySelector('.overview .summary')", timeout=30)
        d.wait_for("return document.activeElement === document.querySelector('.overview .summary')")
        said = d.wait_for("const s = [...document.querySelectorAll('[role=status][aria-live=polite]')]"
                          ".map(e => e.textContent).find(t => /Scan finished|스캔 완료/.test(t)); return s || null")
        check(said, "the end of the scan was not said")

        # The treemap: Enter zooms into a cell; the focus goes on to the new view's first cell.
        go(d, "treemap")
        d.wait_for("return !!document.querySelector('.pane[data-pane=treemap] .cell.zoomable')", timeout=30)
        d.execute("[...document.querySelectorAll('.pane[data-pane=treemap] .cell.zoomable')]"
                  ".find(c => c.textContent.includes('Music')).focus()")
        press(env, window, "Return")
        d.wait_for("return document.querySelectorAll('.pane[data-pane=treemap] .crumb').length === 2")
        eventually(d, FOCUS, lambda w: w["tag"] == "button" and "cell" in w["cls"], "after zooming the focus is on")
        current = d.execute("return [...document.querySelectorAll('.pane[data-pane=treemap] [aria-current]')]"
                            ".map(e => [e.getAttribute('aria-current'), e.textContent.trim()])")
        check(current == [["location", "Music"]], f"the path's current step: {current}")
        up = d.execute("const r = document.querySelector('.pane[data-pane=treemap] .up').getBoundingClientRect();"
                       "return [r.width, r.height]")
        check(min(up) >= 24, f"the Up button is {up}")

        # The cleanup list: named boxes of at least 24 px in rows of the same height; after a
        # confirmed move to the Trash the focus goes on to the list.
        go(d, "cleanup")
        d.wait_for("return document.querySelectorAll('.pane[data-pane=cleanup] .ls-row').length >= 3", timeout=30)
        boxes = d.execute("return [...document.querySelectorAll('.pane[data-pane=cleanup] .ls-row [role=checkbox]')]"
                          ".map(b => { const r = b.getBoundingClientRect(); return [b.getAttribute('aria-label'),"
                          "r.width, r.height, b.closest('.ls-row').getBoundingClientRect().height]; })")
        check(len(boxes) >= 3 and all(b[0] and " · /" in b[0] for b in boxes),
              f"item checkboxes without a name and path: {boxes}")
        check(all(b[3] == boxes[0][3] for b in boxes), f"rows of different heights: {boxes}")
        check(all(min(b[1], b[2]) >= 24 for b in boxes), f"item checkboxes below 24 px: {boxes}")
        link = d.execute("const r = [...document.querySelectorAll('.pane[data-pane=cleanup] .ls-footer button')]"
                         "[0].getBoundingClientRect(); return [r.width, r.height]")
        check(link[1] >= 24, f"'select all safe' is {link}")
        focus(d, ".pane[data-pane=cleanup] .ls-row [role=checkbox]")
        press(env, window, "space")
        d.wait_for("return !document.querySelector('.pane[data-pane=cleanup] .ls-footer .ls-side:last-child button:last-child').disabled")
        focus(d, ".pane[data-pane=cleanup] .ls-footer .ls-side:last-child button:last-child")
        press(env, window, "Return")
        box = confirmation_box(env)
        check(box, "the confirmation box did not open: " + x11(env, "xwininfo", "-root", "-children")[-600:]
              + str(d.execute(FOCUS)))
        press(env, box, "Tab", "space")  # from the focused Cancel on to Ok
        d.wait_for("return !!document.querySelector('.pane[data-pane=cleanup] .ls-result')", timeout=30)
        d.wait_for("return !!document.activeElement.closest('.pane[data-pane=cleanup] .vlist')", timeout=5)
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


# One confirmation box per round: what it answers to the keys pressed first thing.
CONFIRM = """
window.__answer = null;
window.__orvane.invoke('shell:message', {message: 'Sure?', title: arguments[0], kind: 'warning', buttons: 'OkCancel'})
  .then(v => { window.__answer = v; }, e => { window.__answer = 'error ' + e; });
"""


@case
def confirmation_box_starts_on_cancel(build, env):
    check(shutil.which("xdotool"), "xdotool is missing (Debian package xdotool)")
    d = start(build, env)
    try:
        for round_, (presses, answer) in enumerate([(["space"], "Cancel"), (["Return"], "Cancel"),
                                                    (["Tab", "space"], "Ok"), (["Escape"], "Cancel")]):
            title = f"E2E confirm {round_}"
            d.execute(CONFIRM, title)
            box = wait_dialog(env, title=title)
            check(box, "the confirmation box did not open")
            press(env, box, *presses)
            got = d.wait_for("return window.__answer")
            check(got == answer, f"{presses} in a fresh box answered {got!r}, not {answer!r}")
            check(wait_dialog(env, present=False, title=title), "the box stayed open")
    finally:
        d.close()


# The root path beside the total: the "…" drawn whole before the part of the path in sight, whose
# end meets the box's end.
ROOT_CUT = """
const root = document.querySelector('.pane[data-pane=tree] .summary .root');
const mark = root.querySelector('.mark');
const clip = root.querySelector('.clip').getBoundingClientRect();
const run = root.querySelector('.clip > bdi').firstChild;
const range = document.createRange();
const glyphs = [...run.data].map((_, i) => { range.setStart(run, i); range.setEnd(run, i + 1); return range.getBoundingClientRect(); });
const m = mark && mark.getBoundingClientRect();
const last = glyphs[glyphs.length - 1];
return {mark: mark && mark.textContent,
        markBefore: !!m && m.width > 0 && m.left >= root.getBoundingClientRect().left - 0.5 && m.right <= clip.left + 0.5,
        // The engine gives a glyph's box in whole pixels, neighbours overlapping by one.
        straddling: glyphs.filter(g => g.left < clip.left - 1.5 && g.right > clip.left + 1.5).length,
        endShown: last.right <= clip.right + 0.5 && last.left >= clip.left,
        startCut: glyphs[0].left < clip.left - 1, title: root.getAttribute('title')};
"""


@case
def long_root_path_is_cut_whole(build, env):
    long_home = os.path.join(env["HOME"], "a-folder-with-a-rather-long-name", "그리고-한국어로-된-긴-폴더-이름",
                             "and-one-more-level-deep", "home")
    os.makedirs(long_home)
    env = dict(env, HOME=long_home)
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        d.call("POST", "/window/rect", {"width": 800, "height": 600})
        d.wait_for("return innerWidth === 800 && innerHeight === 600")
        for lang_index, lang in [(0, "ko"), (1, "en")]:
            for theme_index, theme in [(0, "light"), (1, "dark")]:
                go(d, "settings")
                choose(d, 0, theme_index)
                choose(d, 1, lang_index)
                go(d, "tree")
                d.wait_for("return !!document.querySelector('.pane[data-pane=tree] .summary .root')", timeout=30)
                # The cut settles within a frame or two of the box's last change of size, which on
                # a busy machine may come well after the summary is there: wait for it to settle.
                def settled(got):
                    return (got["mark"] == "…" and got["markBefore"] and got["straddling"] == 0 and got["endShown"]
                            and got["startCut"])
                deadline = time.monotonic() + 5
                got = d.execute(ROOT_CUT)
                while not settled(got) and time.monotonic() < deadline:
                    time.sleep(0.1)
                    got = d.execute(ROOT_CUT)
                check(settled(got), f"{lang}, {theme}: the cut root path reads {got}")
                check(got["title"] == long_home, f"the root's tooltip is {got['title']!r}")
                shot(d, f"800x600-{lang}-{theme}-tree-long-root")
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


# The active row's box against the list's own, its place and the description the tree names.
ACTIVE_IN_SIGHT = """
const tree = document.querySelector('.pane[data-pane=tree] [role=tree]');
const list = tree.querySelector('.vlist');
const row = document.getElementById(tree.getAttribute('aria-activedescendant'));
const r = row.getBoundingClientRect(), l = list.getBoundingClientRect();
return {name: row.querySelector('.name').textContent, place: [row.getAttribute('aria-posinset'), row.getAttribute('aria-setsize')],
        inSight: r.top >= l.top + list.clientTop - 0.5 && r.bottom <= l.top + list.clientTop + list.clientHeight + 0.5,
        row: [r.top, r.bottom], list: [l.top, l.top + list.clientHeight]};
"""


@case
def tree_rows_for_a_screen_reader(build, env):
    check(shutil.which("xdotool"), "xdotool is missing (Debian package xdotool)")
    home = env["HOME"]
    for i in range(60):
        os.makedirs(os.path.join(home, f"folder-{i:02d}"))
        with open(os.path.join(home, f"folder-{i:02d}", "f"), "wb") as f:
            f.write(b"x" * 4096 * (60 - i))
    os.makedirs(os.path.join(home, "empty"))  # the smallest row, the last
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        d.call("POST", "/window/rect", {"width": 800, "height": 600})
        d.wait_for("return innerWidth === 800 && innerHeight === 600")
        window = window_of(env)
        go(d, "tree")
        d.wait_for("return document.querySelectorAll('.pane[data-pane=tree] [role=treeitem]').length >= 10"
                   " && !document.querySelector('.pane[data-pane=tree] .progress')", timeout=30)
        focus(d, ".pane[data-pane=tree] [role=tree]")
        # Down past the list's bottom edge, then Home, and to the last row, drawn only once it is in view.
        # The home holds the window's own folders besides the 61.
        for key in ["Down", "Home", "End"]:
            for _ in range(14 if key == "Down" else 1):
                press(env, window, key)
            # The keys reach the page after xdotool returns, and the list scrolls in a frame after
            # that: wait for the row they lead to, wholly in sight.
            def placed(got, key=key):
                at, of = int(got["place"][0] or 0), int(got["place"][1] or 0)
                return of >= 60 and at == {"Down": 15, "End": of, "Home": 1}[key] and got["inSight"]
            got = eventually(d, ACTIVE_IN_SIGHT, placed,
                             f"after {key} the active row is not at its place among its siblings, wholly in the list")
        # What an open folder's line says is told with its row: no paragraph between the tree's items.
        check(got["name"] == "empty", f"the last row is {got['name']}")
        press(env, window, "Right")
        # An opened folder is measured by a scan of its own: its row says "Measuring…" until that
        # scan ends, however quick, and then what the folder holds.
        eventually(d, "const tree = document.querySelector('.pane[data-pane=tree] [role=tree]');"
                      "const row = document.getElementById(tree.getAttribute('aria-activedescendant'));"
                      "const id = row.getAttribute('aria-describedby');"
                      "return id ? document.getElementById(id).textContent : null",
                   lambda text: text in ("(empty folder)", "(빈 폴더)"), "the open empty folder's row is described as")
        check(not d.execute("return !!document.querySelector('.pane[data-pane=tree] [role=tree] p:not([aria-hidden=true])')"),
              "a hint paragraph stands between the tree's items")
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()
