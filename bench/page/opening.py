"""Opening a list in the real window, as a user does it, from the click to the list painted:
- the sidebar's click that mounts the large-file screen, whose scan then lists 3,000 files, in a
  scripted page (its events handed over in runs as the window's channel does, right after the scan's
  command is called) and through the real core over a home holding 3,000 large files;
- the sidebar's click that switches to the disk tree, whose scan lists a home of 3,000 folders at its
  top (real core);
- a click on a folder of the disk tree that holds 3,000 subfolders (real core).
Per case: the longest frame from the click until the list is painted, when the list was painted and
(real-core cases) every frame of 50 ms or more, over PAGE_OPENINGS openings each in a fresh window.
PAGE_BASELINE=<build folder> opens each case in that build too, alternating with this one, so that
a before/after comparison is taken under the same load."""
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

# In the window: clicks (CLICK, a statement of `doc`) once a frame is running, and answers once READY (a
# function body of `doc`) holds and a frame after it is drawn, with the longest frame from the click,
# the time to that frame and every frame of 50 ms or more (when it ended, from the click, and its length).
OPEN_REAL = r"""
const done = arguments[arguments.length - 1];
const doc = document;
const ready = () => { READY };
const gaps = {longest: 0, last: 0, on: true, long: [], t0: 0};
const tick = (t) => { if (!gaps.on) return;
  if (gaps.last) { const gap = t - gaps.last; gaps.longest = Math.max(gaps.longest, gap);
    if (gap >= 50) gaps.long.push([Math.round(t - gaps.t0), Math.round(gap)]); }
  gaps.last = t; requestAnimationFrame(tick); };
requestAnimationFrame((t) => {
  tick(t);
  const t0 = gaps.t0 = performance.now();
  CLICK;
  const poll = () => {
    if (!ready()) return requestAnimationFrame(poll);
    requestAnimationFrame(() => setTimeout(() => { gaps.on = false; done([gaps.longest, performance.now() - t0, gaps.long]); }, 0));
  };
  poll();
});
"""

NAV = "doc.querySelector('.sidebar .nav .nav-item:nth-child({})').click()"
# The large-file screen's scan has ended and its list, of `count` files, is drawn.
LARGE_LISTED = ("const p = doc.querySelector('.pane[data-pane=large-files]'); if (!p || p.querySelector('.ls-progress')) return false;"
                " const head = p.querySelector('.list-head'); return !!head && !!p.querySelector('.file-row') &&"
                " head.textContent.replace(/[^0-9]/g, '') === '{}';")
# The disk tree's scan has ended and its rows are drawn.
TREE_LISTED = ("const p = doc.querySelector('.pane[data-pane=tree]');"
               " return !!p && !p.querySelector('.progress') && p.querySelectorAll('.row').length > 0;")

OPENINGS = int(os.environ.get("PAGE_OPENINGS", "5"))


def summary(values):
    return f"{ms(statistics.median(values))} median of {len(values)} ({', '.join(f'{v:.0f}' for v in values)})"


def large_files_opening(build, data, count):
    label = f"opening the large-file list, {count} files (scripted page)"
    if not wanted(label):
        return
    order = [(i * 7919) % count for i in range(count)]
    events = [["large:item", {"path": f"/h/files/f{i:05d}.bin", "name": f"f{i:05d}.bin", "size": 100_000_000 + i * 1000,
                              "modified": 1_700_000_000}] for i in order]
    events += [["large:tick", {"scanned": count * 3, "matched": count}], ["large:done", {"matched": count, "canceled": False}]]
    runs = runs_of(events, "")
    ready = (f"const r = doc.querySelector('.pane[data-pane=large-files] .file-row .ls-name');"
             f" return !!r && r.textContent === 'f{count - 1:05d}.bin' && !doc.querySelector('.pane[data-pane=large-files] .ls-progress');")
    figures = {which: ([], [], []) for which, _ in builds(build)}
    for _ in range(OPENINGS):
        for which, tree in builds(build):
            longest, called, painted = figures[which]
            home = tempfile.mkdtemp(prefix="open.", dir=data)
            d, _env = open_window(tree, home)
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
    for which, (longest, called, painted) in figures.items():
        report(label + which, {"longest frame, click to list painted": summary(longest),
                               "click to the scan's command": summary(called), "click to list painted": summary(painted)})


def fresh_window(build, home):
    """A window on `home` started afresh with the first-start dialog done, so that a screen opens over
    nothing, once the overview's own scan of the home has ended."""
    d, _env = open_window(build, home)
    d.call("POST", "/refresh", {})
    d.wait_for("return performance.getEntriesByName('page-mounted').length > 0 && "
               "!!document.querySelector('.sidebar .nav .nav-item') && "
               "!!document.querySelector('.overview .summary, .overview .idle, .overview .error')", timeout=60)
    d.call("POST", "/timeouts", {"script": 600_000})
    return d


def long_frames(frames):
    """The frames of 50 ms or more of each opening, as length@end (ms from the click)."""
    return "; ".join(" ".join(f"{gap}@{at}" for at, gap in opening) or "none" for opening in frames)


def builds(build):
    """The builds each opening is timed in: this one, and PAGE_BASELINE's when it is set."""
    base = os.environ.get("PAGE_BASELINE")
    return [("", build)] + ([(" -- baseline", base)] if base else [])


def real_opening(build, home, label, click, ready, prepare=None):
    """Opens a screen PAGE_OPENINGS times, each in a fresh window on `home`, by `click` (after
    `prepare`, given the driver) and until `ready` holds."""
    figures = {which: ([], [], []) for which, _ in builds(build)}
    for _ in range(OPENINGS):
        for which, tree in builds(build):
            longest, painted, frames = figures[which]
            d = fresh_window(tree, home)
            try:
                if prepare:
                    prepare(d)
                gap, end, long = run_async(d, OPEN_REAL.replace("CLICK", click).replace("READY", ready))
                longest.append(gap)
                painted.append(end)
                frames.append(long)
            finally:
                d.close()
    for which, (longest, painted, frames) in figures.items():
        report(label + which, {"longest frame, click to list painted": summary(longest),
                               "click to list painted": summary(painted), "frames of 50 ms or more (len@end)": long_frames(frames)})


# Where a home keeps its large files: video, archives, disk images, builds and caches, a few levels deep.
LARGE_PLACES = ("Videos/{y}/trip-{k}", "Downloads", "Downloads/old-{k}", "Documents/archive/{y}", "Pictures/raw/{y}-{k}",
                "Music/lossless/album-{k}", "projects/app-{k}/build/out", ".cache/models/{k}", ".local/share/vm/{k}",
                "Desktop")
LARGE_KINDS = (".mp4", ".zip", ".iso", ".mkv", ".tar.gz", ".bin", ".img", ".flac", ".pack", ".dmg")
# The distinct sizes the files have (each a file's blocks, shared by hard links: the walk counts a
# link's blocks again, as every name of the file is a file the list shows), from 100 MiB up.
LARGE_SIZES = 8


def large_home(home, count):
    """`count` files above the large-file threshold spread over a home's folders, with a few small
    files beside them; allocated once per size and hard-linked, so they take 1 GiB of disk in all."""
    places = sorted({place.format(y=2016 + k % 9, k=k % 20) for place in LARGE_PLACES for k in range(20)})
    for place in places:
        os.makedirs(os.path.join(home, place), exist_ok=True)
        for i in range(4):
            with open(os.path.join(home, place, f"notes-{i}.txt"), "w") as f:
                f.write("x" * (100 * i))
    bases = []
    for i in range(count):
        place = places[(i * 37) % len(places)]
        path = os.path.join(home, place, f"{os.path.basename(place)}-{i:04d}{LARGE_KINDS[i % len(LARGE_KINDS)]}")
        if len(bases) < LARGE_SIZES:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
            try:
                os.posix_fallocate(fd, 0, (100 + 10 * len(bases)) << 20)
            finally:
                os.close(fd)
            bases.append(path)
        else:
            os.link(bases[i % LARGE_SIZES], path)


def folders(parent, count):
    """`count` folders under `parent`, each holding one file of 4 to 160 KiB."""
    for i in range(count):
        os.makedirs(os.path.join(parent, f"d{i:05d}"))
        with open(os.path.join(parent, f"d{i:05d}", "f"), "wb") as f:
            f.write(b"x" * (4096 * (1 + i % 40)))


def scratch_opening(build, data, label, fill, click, ready, prepare=None):
    """A real-core opening case over a scratch home that `fill` makes, removed afterwards."""
    if not wanted(label):
        return
    home = tempfile.mkdtemp(prefix="open.", dir=data)
    try:
        fill(home)
        real_opening(build, home, label, click, ready, prepare)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def tree_shown(d):
    """Switches to the disk tree and waits for the home's listing, which holds the folder `big`."""
    d.execute(NAV.format(2).replace("doc.", "document."))
    d.wait_for("const p = document.querySelector('.pane[data-pane=tree]');"
               "return !!p && !p.querySelector('.progress') && [...p.querySelectorAll('.row .name')]"
               ".some((n) => n.textContent === 'big')", timeout=60)


def main(build, data, n):
    count = n(3_000)
    large_files_opening(build, data, count)
    scratch_opening(build, data, f"opening the large-file list, {count} large files in the home (real core)",
                    lambda home: large_home(home, count), NAV.format(5), LARGE_LISTED.format(count))
    scratch_opening(build, data, f"switching to the disk tree, {count} folders at the home's top (real core)",
                    lambda home: folders(home, count), NAV.format(2), TREE_LISTED)
    # The folder is measured once its hint is gone and its rows are drawn.
    scratch_opening(build, data, f"opening a disk-tree folder of {count} subfolders (real core)",
                    lambda home: folders(os.path.join(home, "big"), count),
                    "[...doc.querySelectorAll('.pane[data-pane=tree] .row')].find((r) => r.querySelector('.name').textContent === 'big').click()",
                    "const p = doc.querySelector('.pane[data-pane=tree]'); return !p.querySelector('.hint') && !!p.querySelector('.row[aria-level=\"2\"]');",
                    tree_shown)
