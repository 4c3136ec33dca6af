"""End-to-end cases of long lists: the disk tree of a folder with thousands of subfolders through the
real core, and a large-file search of thousands of matches through a scripted page; and the cleanup
footer at the window's smallest size in both languages."""
import os
import time

from harness import case, check, start
from page_cases import ELEMENT, click, go, page_ready, page_errors, finish_onboarding
import scripted

UNITS = {"B": 1, "KB": 1e3, "MB": 1e6, "GB": 1e9, "TB": 1e12, "PB": 1e15}

# One step of scrolling a virtual list: the drawn lines (index and the texts of `fields` inside the
# line's `row` element, or null for lines without one or of another indent), whether the end is in
# view, and then a scroll by one view, answered after the next frames are drawn.
STEP = """
const [listCss, inFrame, row, fields, indent, done] = arguments;
const root = inFrame ? document.getElementById('scripted-page').contentWindow.document : document;
const list = root.querySelector(listCss);
const lines = [...list.querySelectorAll('[data-index]')].map(slot => {
  const r = slot.querySelector(row);
  const keep = r && (!indent || r.style.paddingLeft === indent);
  return [Number(slot.dataset.index), keep ? fields.map(f => r.querySelector(f).textContent) : null];
});
const end = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
list.scrollTop += list.clientHeight;
requestAnimationFrame(() => requestAnimationFrame(() => done([lines, end, list.clientHeight])));
"""


def size_of(text):
    number, unit = text.split()
    return float(number) * UNITS[unit]


def collect(d, list_css, row, fields, indent=None, in_frame=False):
    """Scrolls the list from top to bottom; every line once, in list order."""
    seen = {}
    for _ in range(100_000):
        lines, end, height = d.execute_async(STEP, list_css, in_frame, row, fields, indent)
        check(height > 0, f"the list {list_css} has no height")
        for index, texts in lines:
            seen.setdefault(index, texts)
        if end:
            return [seen[i] for i in sorted(seen)]
    raise AssertionError("the list never ended")


@case
def long_disk_tree(build, env):
    big = os.path.join(env["HOME"], "big")
    for i in range(3000):
        os.makedirs(os.path.join(big, f"d{i:04d}"))
        with open(os.path.join(big, f"d{i:04d}", "f"), "wb") as f:
            f.write(b"x" * (4096 * (1 + i % 40)))
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        go(d, "tree")
        # The home's rows move while their sizes come in (largest first): a click aimed at a row
        # then can land on the one that took its place. Aim once the home has been measured.
        big = ("[...document.querySelectorAll('.pane[data-pane=tree] .row')]"
               ".find(r => r.querySelector('.name').textContent === 'big')")
        d.wait_for(f"return !document.querySelector('.pane[data-pane=tree] .progress') && !!{big}", timeout=30)
        row = d.execute(f"return {big}")
        d.call("POST", f"/element/{row[ELEMENT]}/click", {})
        d.wait_for(f"return {big}?.getAttribute('aria-expanded') === 'true'", timeout=5)
        # The page keeps answering while the 3,000 sizes stream in.
        deadline = time.monotonic() + 60
        while d.execute("return !!document.querySelector('.pane[data-pane=tree] .hint .spin')"):
            check(time.monotonic() < deadline, "the folder was still being measured after 60 s")
            time.sleep(0.05)
        lines = collect(d, ".pane[data-pane=tree] .vlist", ".row", [".name", ".size"], indent="28px")
        children = [line for line in lines if line]
        check(len(children) == 3000, f"the open folder lists {len(children)} subfolders, not 3000")
        check(sorted(n for n, _ in children) == [f"d{i:04d}" for i in range(3000)], "subfolders are missing")
        sizes = [size_of(s) for _, s in children]
        check(all(s > 0 for s in sizes), "a subfolder shows no size")
        check(sizes == sorted(sizes, reverse=True), "the subfolders are not sorted by size")
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


def large_events(home, count, real):
    # Sizes all differ (10 MB apart, so their texts do too); the order of arrival is shuffled.
    order = [(i * 7919) % count for i in range(count)]
    paths = {i: os.path.join(home, f"f{i:04d}" if i in real else f"gone/f{i:04d}") for i in range(count)}
    events = [["large:item", {"path": paths[i], "name": f"f{i:04d}", "size": 100_000_000 + i * 10_000_000,
                              "modified": 1_700_000_000}] for i in order]
    events.append(["large:done", {"matched": count, "canceled": False}])
    return events, paths


@case
def long_large_files(build, env):
    home = env["HOME"]
    real = {2999, 2997, 2990}
    for i in real:
        with open(os.path.join(home, f"f{i:04d}"), "wb") as f:
            f.write(b"moved")
    d = start(build, env)
    try:
        page_ready(d)
        d.execute("localStorage.setItem('orvane.onboarded.v1', '1'); localStorage.setItem('orvane-locale', 'en')")
        scripted.install(d, ["scan_largefiles", "shell:message"])
        scripted.frame_eval(d, "doc.querySelector('.sidebar .nav .nav-item:nth-child(5)').click()")
        d.wait_for("return document.getElementById('scripted-page').contentWindow.__scripted.answers"
                   ".scan_largefiles !== undefined")
        events, paths = large_events(home, 3000, real)
        scripted.replay(d, "scan_largefiles", events)
        frame = "const doc = document.getElementById('scripted-page').contentWindow.document;"
        d.wait_for(frame + "return doc.querySelectorAll('.file-row').length > 0")
        names = [line[0] for line in collect(d, ".pane[data-pane=large-files] .vlist", ".file-row", [".ls-name"],
                                             in_frame=True)]
        check(names == [f"f{i:04d}" for i in range(2999, -1, -1)], f"the list is not all 3000 by size: {names[:5]}…")
        scripted.frame_eval(d, "doc.querySelector('.pane[data-pane=large-files] .vlist').scrollTop = 0")
        d.execute_async("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
        head = ".pane[data-pane=large-files] .list-head [role=checkbox]"
        footer = "const f = doc.querySelector('.pane[data-pane=large-files] .ls-footer'); return f && f.textContent"
        scripted.frame_eval(d, f"doc.querySelector('{head}').click()")
        check("3000 selected" in (scripted.frame_eval(d, footer) or ""), f"select all: {scripted.frame_eval(d, footer)}")
        scripted.frame_eval(d, f"doc.querySelector('{head}').click()")
        check(scripted.frame_eval(d, footer) is None, "clearing left a selection")
        for i in sorted(real, reverse=True):
            scripted.frame_eval(d, "[...doc.querySelectorAll('.file-row')].find(r => r.querySelector('.ls-name')"
                                   ".textContent === arguments[0]).click()", f"f{i:04d}")
        check("3 selected" in (scripted.frame_eval(d, footer) or ""), f"three ticked: {scripted.frame_eval(d, footer)}")
        scripted.frame_eval(d, "[...doc.querySelectorAll('.pane[data-pane=large-files] .ls-footer button')].at(-1).click()")
        d.wait_for(frame + "return (doc.defaultView.__scripted.answers['shell:message'] || []).length === 1")
        scripted.frame_eval(d, "win.__scripted.answers['shell:message'][0].resolve('Ok')")
        d.wait_for(frame + "return doc.querySelectorAll('.file-row').length > 0 && "
                   "![...doc.querySelectorAll('.file-row .ls-name')].some(n => n.textContent === 'f2999')")
        sent = [c["paths"] for c in scripted.calls(d, "trash_files")]
        check(sorted(map(sorted, sent)) == [sorted(paths[i] for i in real)], f"trash_files was sent {sent}")
        trash = os.path.join(home, ".local/share/Trash/files")
        check(sorted(os.listdir(trash)) == sorted(f"f{i:04d}" for i in real), f"the Trash holds {os.listdir(trash)}")
        check(not any(os.path.exists(paths[i]) for i in real), "a moved file is still in HOME")
        errors = scripted.frame_eval(d, "return win.__pageErrors || []")
        check(errors == [], f"page errors: {errors}")
    finally:
        d.close()


FITS = """
const doc = document.getElementById('scripted-page').contentWindow.document;
const footer = doc.querySelector('.pane[data-pane=cleanup] .ls-footer');
const box = footer.getBoundingClientRect();
const inside = [...footer.querySelectorAll('button, .ls-result, .summary')].map(e => e.getBoundingClientRect())
  .every(r => r.left >= box.left - 0.5 && r.right <= box.right + 0.5 && r.width > 0);
const summary = footer.querySelector('.summary');
const line = parseFloat(getComputedStyle(summary).lineHeight) || 20;
return [footer.scrollWidth <= footer.clientWidth, inside, summary.getBoundingClientRect().height < line * 1.5,
        !!footer.querySelector('.ls-result'), footer.textContent];
"""


@case
def cleanup_footer_fits(build, env):
    home = env["HOME"]
    for name in ["alpha", "beta", "gamma"]:
        os.makedirs(os.path.join(home, "code", name, "node_modules", "pkg"))
        with open(os.path.join(home, "code", name, "package.json"), "w") as f:
            f.write("{}")
        with open(os.path.join(home, "code", name, "node_modules", "pkg", "index.js"), "wb") as f:
            f.write(b"x" * 200_000)
    d = start(build, env)
    try:
        page_ready(d)
        d.call("POST", "/window/rect", {"width": 800, "height": 600})
        d.wait_for("return innerWidth === 800 && innerHeight === 600")
        for locale in ["ko", "en"]:
            d.execute("document.getElementById('scripted-page')?.remove();"
                      "localStorage.setItem('orvane.onboarded.v1', '1'); localStorage.setItem('orvane-locale', arguments[0])",
                      locale)
            scripted.install(d, ["shell:message"])
            scripted.frame_eval(d, "doc.querySelector('.sidebar .nav .nav-item:nth-child(4)').click()")
            frame = "const doc = document.getElementById('scripted-page').contentWindow.document;"
            try:
                d.wait_for(frame + "return doc.querySelectorAll('.pane[data-pane=cleanup] .ls-row').length >= 3",
                           timeout=30)
            except Exception:
                raise AssertionError(scripted.frame_eval(d, "return doc.querySelector('.pane[data-pane=cleanup]')"
                                                            ".textContent"))
            scripted.frame_eval(d, "doc.querySelector('.pane[data-pane=cleanup] .ls-row [role=checkbox]').click()")
            scripted.frame_eval(d, "[...doc.querySelectorAll('.pane[data-pane=cleanup] .ls-footer button')].at(-1).click()")
            d.wait_for(frame + "return (doc.defaultView.__scripted.answers['shell:message'] || []).length === 1")
            scripted.frame_eval(d, "win.__scripted.answers['shell:message'][0].resolve('Ok')")
            d.wait_for(frame + "return !!doc.querySelector('.pane[data-pane=cleanup] .ls-result')", timeout=30)
            scripted.frame_eval(d, "doc.querySelector('.pane[data-pane=cleanup] .ls-row [role=checkbox]').click()")
            size = d.execute("return [innerWidth, innerHeight]")
            check(size == [800, 600], f"the window is {size}, not at its smallest")
            no_scroll, inside, one_line, result, text = d.execute(FITS)
            check(no_scroll and inside and one_line and result,
                  f"{locale}: the footer does not fit ({no_scroll}, {inside}, {one_line}, {result}): {text}")
    finally:
        d.close()
