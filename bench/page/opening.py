"""Opening a list in the real window, as a user does it: a click on the sidebar that mounts the
large-file screen, whose scan then lists 3,000 files (a scripted page, its events handed over in runs
as the window's channel does, right after the scan's command is called), and a click on a folder of
the disk tree that holds 3,000 subfolders (the real core measures them). Per case: the longest frame
from the click until the list is painted, and when the list was painted, over several openings."""
import os
import shutil
import statistics
import tempfile

from page_bench import ms, open_window, report, run_async, runs_of, wanted
import scripted

# In the scripted page: clicks the sidebar item once a frame is running, hands over the runs as the
# window does (each once the listeners' promises have settled and a frame is drawn) as soon as the
# scan's command is called, and answers once READY (a function body of `doc`) holds and a frame after
# it is drawn.
OPEN_SCRIPTED = r"""
const [nav, cmd, done] = arguments;
const ready = (doc) => { READY };
const win = document.getElementById('scripted-page').contentWindow;
const doc = win.document;
const s = win.__scripted;
const runs = win.__benchRuns;
const drawn = () => new win.Promise((resolve) => win.requestAnimationFrame(() => win.setTimeout(resolve, 0)));
const gaps = {longest: 0, last: 0, on: true};
const tick = (t) => { if (!gaps.on) return; if (gaps.last) gaps.longest = Math.max(gaps.longest, t - gaps.last);
  gaps.last = t; win.requestAnimationFrame(tick); };
win.requestAnimationFrame((t) => {
  tick(t);
  const t0 = win.performance.now();
  doc.querySelector(`.sidebar .nav .nav-item:nth-child(${nav})`).click();
  const feed = async (call) => {
    const called = win.performance.now() - t0;
    for (const text of runs) {
      const run = JSON.parse(text);
      const waits = [];
      for (const [event, payload] of run) {
        payload.scan_id = call.args.scanId;
        for (const r of s.dispatch(event, payload)) if (r && typeof r.then === 'function') waits.push(r);
      }
      await win.Promise.all(waits).then(drawn, drawn);
    }
    call.resolve(null);
    const poll = () => {
      if (!ready(doc)) return win.requestAnimationFrame(poll);
      win.requestAnimationFrame(() => win.setTimeout(() => {
        gaps.on = false;
        done([gaps.longest, called, win.performance.now() - t0]);
      }, 0));
    };
    poll();
  };
  const wait = () => { const call = (s.answers[cmd] || []).at(-1); if (call) feed(call); else win.setTimeout(wait, 0); };
  wait();
});
"""

# In the window: clicks the folder row named `name` once a frame is running, and answers once its
# measurement has ended, its rows are drawn and a frame after that is drawn.
OPEN_FOLDER = r"""
const [name, done] = arguments;
const pane = document.querySelector('.pane[data-pane=tree]');
const gaps = {longest: 0, last: 0, on: true};
const tick = (t) => { if (!gaps.on) return; if (gaps.last) gaps.longest = Math.max(gaps.longest, t - gaps.last);
  gaps.last = t; requestAnimationFrame(tick); };
requestAnimationFrame((t) => {
  tick(t);
  const t0 = performance.now();
  [...pane.querySelectorAll('.row')].find((r) => r.querySelector('.name').textContent === name).click();
  const poll = () => {
    const measured = !pane.querySelector('.hint') && pane.querySelector('.row[aria-level="2"]');
    if (!measured) return requestAnimationFrame(poll);
    requestAnimationFrame(() => setTimeout(() => { gaps.on = false; done([gaps.longest, performance.now() - t0]); }, 0));
  };
  poll();
});
"""

OPENINGS = int(os.environ.get("PAGE_OPENINGS", "5"))


def summary(values):
    return f"{ms(statistics.median(values))} median of {len(values)} ({', '.join(f'{v:.0f}' for v in values)})"


def large_files_opening(build, data, count):
    label = f"opening the large-file list, {count} files"
    if not wanted(label):
        return
    order = [(i * 7919) % count for i in range(count)]
    events = [["large:item", {"path": f"/h/files/f{i:05d}.bin", "name": f"f{i:05d}.bin", "size": 100_000_000 + i * 1000,
                              "modified": 1_700_000_000}] for i in order]
    events += [["large:tick", {"scanned": count * 3, "matched": count}], ["large:done", {"matched": count, "canceled": False}]]
    runs = runs_of(events, "")
    ready = (f"const r = doc.querySelector('.pane[data-pane=large-files] .file-row .ls-name');"
             f" return !!r && r.textContent === 'f{count - 1:05d}.bin' && !doc.querySelector('.pane[data-pane=large-files] .ls-progress');")
    longest, called, painted = [], [], []
    for _ in range(OPENINGS):
        home = tempfile.mkdtemp(prefix="open.", dir=data)
        d, _env = open_window(build, home)
        try:
            scripted.install(d, ["scan_largefiles", "shell:message"])
            d.execute("document.getElementById('scripted-page').contentWindow.__benchRuns = arguments[0];", runs)
            d.call("POST", "/timeouts", {"script": 600_000})
            gap, at, end = run_async(d, OPEN_SCRIPTED.replace("READY", ready), 5, "scan_largefiles")
            longest.append(gap)
            called.append(at)
            painted.append(end)
        finally:
            d.close()
            shutil.rmtree(home, ignore_errors=True)
    report(label, {"longest frame, click to list painted": summary(longest),
                   "click to the scan's command": summary(called), "click to list painted": summary(painted)})


def folder_opening(build, data, count):
    label = f"opening a disk-tree folder of {count} subfolders (real core)"
    if not wanted(label):
        return
    home = tempfile.mkdtemp(prefix="open.", dir=data)
    try:
        big = os.path.join(home, "big")
        for i in range(count):
            os.makedirs(os.path.join(big, f"d{i:05d}"))
            with open(os.path.join(big, f"d{i:05d}", "f"), "wb") as f:
                f.write(b"x" * (4096 * (1 + i % 40)))
        longest, painted = [], []
        for _ in range(OPENINGS):
            d, _env = open_window(build, home)
            try:
                # Started afresh with the first-start dialog done, so that it opens over nothing.
                d.call("POST", "/refresh", {})
                d.wait_for("return performance.getEntriesByName('page-mounted').length > 0 && "
                           "!!document.querySelector('.sidebar .nav .nav-item')")
                d.execute("document.querySelector('.sidebar .nav .nav-item:nth-child(2)').click()")
                d.wait_for("const p = document.querySelector('.pane[data-pane=tree]');"
                           "return !!p && !p.querySelector('.progress') && [...p.querySelectorAll('.row .name')]"
                           ".some((n) => n.textContent === 'big')", timeout=60)
                d.call("POST", "/timeouts", {"script": 600_000})
                gap, end = run_async(d, OPEN_FOLDER, "big")
                longest.append(gap)
                painted.append(end)
            finally:
                d.close()
        report(label, {"longest frame, click to rows measured": summary(longest), "click to rows measured": summary(painted)})
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main(build, data, n):
    large_files_opening(build, data, n(3_000))
    folder_opening(build, data, n(3_000))
