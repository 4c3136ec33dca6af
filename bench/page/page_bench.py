"""Drives the real window through long lists and prints, per case: the longest gap between painted
frames while the events stream, the time from the last event to the sorted list painted, the latency
of the list's actions (to the next painted frame), the longest frame gap while scrolling from top to
bottom, and the web process's memory (PSS) before and after: in all, by kind of mapping, and once the
page has been idle for a while.

  page_bench.py BUILD DATA_DIR [SCALE]
"""
import json
import os
import shutil
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import start  # noqa: E402
from measure import bus_query, children, name, pss_kib, wait_bus_owner  # noqa: E402
import scripted  # noqa: E402

TARGETS = ("targets: frame gap <= 100 ms, painted <= 250 ms after the last event, actions < 100 ms, PSS growth < 150 MB;"
           " opening a list: longest frame < 200 ms")

# Frame-gap recorder and helpers, in the window (`win`) that shows the list.
TOOLS = r"""
const win = arguments[0] ? document.getElementById('scripted-page').contentWindow : window;
win.__bench = win.__bench || {
  gap: 0, last: 0, running: false,
  startGaps() { this.gap = 0; this.last = 0; this.running = true;
    const tick = (t) => { if (!this.running) return; if (this.last) this.gap = Math.max(this.gap, t - this.last);
      this.last = t; win.requestAnimationFrame(tick); };
    win.requestAnimationFrame(tick); },
  stopGaps() { this.running = false; return this.gap; },
  // Time from now until the frame after `act` has been drawn.
  latency(act, done) { const t0 = win.performance.now(); act();
    win.requestAnimationFrame(() => win.setTimeout(() => done(win.performance.now() - t0), 0)); },
  // Resolves, once `ready()` holds, with the time of the frame after it from `since`.
  paintedWhen(ready, since, done) { const poll = () => { if (ready()) win.requestAnimationFrame(() =>
      win.setTimeout(() => done(win.performance.now() - since), 0)); else win.requestAnimationFrame(poll); }; poll(); },
};
"""

# The window's channel hands the page the events that queued while the page was busy as one run, a
# JSON array text joined up to 256 KiB, and hands over the next only once the page has answered: when
# the promises its listeners returned have settled and the next frame is drawn. The core outruns the
# page, so every run but the last is full. The runs' texts are handed to the page before its memory
# is first taken, so the figures count the page's own growth, not the scripted data, and they stay
# until the last figure is taken; as strings, they give the collector nothing to trace.
# PAGE_RUN=N hands over runs of N events back to back instead, without waiting for the page
# (PAGE_RUN=1: one event per task).
RUN = int(os.environ.get("PAGE_RUN", "0"))
JOINED_BYTES = 256 << 10  # PageChannel::kJoinedBytes

LOAD = "document.getElementById('scripted-page').contentWindow.__benchRuns = arguments[0];"

REPLAY = r"""
const [cmd, value, paced, done] = arguments;
const win = document.getElementById('scripted-page').contentWindow;
const runs = win.__benchRuns;
const s = win.__scripted;
const call = s.answers[cmd].at(-1);
win.__bench.startGaps();
const channel = new win.MessageChannel();
// As the window's bridge answers a run: its listeners' promises settled, then the next frame drawn.
const drawn = () => new win.Promise((resolve) => win.requestAnimationFrame(() => win.setTimeout(resolve, 0)));
let i = 0;
channel.port1.onmessage = () => {
  if (i < runs.length) {
    const run = JSON.parse(runs[i++]);
    const waits = [];
    for (let k = 0; k < run.length; k++)
      for (const r of s.dispatch(run[k][0], run[k][1])) if (r && typeof r.then === 'function') waits.push(r);
    const next = () => channel.port2.postMessage(0);
    if (paced) win.Promise.all(waits).then(drawn, drawn).then(next); else next();
  } else {
    if (value !== null) call.resolve(value); else call.resolve(null);
    win.__bench.lastEvent = win.performance.now();
    done(true);
  }
};
channel.port2.postMessage(0);
"""


def runs_of(events, scan_id):
    """The events as the window's runs: JSON array texts of [event, payload], the scan's id in each."""
    entries = [json.dumps([event, dict(payload, scan_id=scan_id)], ensure_ascii=False, separators=(",", ":"))
               for event, payload in events]
    if RUN > 0:
        return ["[" + ",".join(entries[i:i + RUN]) + "]" for i in range(0, len(entries), RUN)]
    runs, run, size = [], [], 0
    for entry in entries:
        length = len(entry.encode())
        if run and size + length < JOINED_BYTES:
            run.append(entry)
            size += 1 + length
        else:
            if run:
                runs.append("[" + ",".join(run) + "]")
            run, size = [entry], 1 + length
    if run:
        runs.append("[" + ",".join(run) + "]")
    return runs


SCROLL = r"""
const [inFrame, listCss, done] = arguments;
const win = inFrame ? document.getElementById('scripted-page').contentWindow : window;
const list = win.document.querySelector(listCss);
list.scrollTop = 0;
win.__bench.startGaps();
let step = 0;
const jumps = 40, small = 120;
const next = () => {
  if (step < small) list.scrollTop += list.clientHeight / 2;
  else list.scrollTop += (list.scrollHeight - list.clientHeight) / jumps;
  step++;
  if (step >= small + jumps || list.scrollTop + list.clientHeight >= list.scrollHeight - 1) {
    win.requestAnimationFrame(() => win.requestAnimationFrame(() => done([win.__bench.stopGaps(), list.scrollHeight])));
  } else win.requestAnimationFrame(next);
};
win.requestAnimationFrame(next);
"""


def run_async(d, script, *args):
    """An asynchronous script that may take minutes: the old page needs them."""
    return d.call("POST", "/execute/async", {"script": script, "args": list(args)}, timeout=900)


def web_procs(env):
    pid = int(bus_query(env, "GetConnectionUnixProcessID"))
    return [p for p in children(pid) if name(p).startswith("WebKitWebProc")]


def web_pss(env):
    return sum(pss_kib(p) for p in web_procs(env)) / 1024


def settled_pss(env, longest=15):
    """The PSS once it stays within 2 MiB for a second: handing the events over leaves a copy of them
    as garbage, which must be gone before the first figure or the growth would look smaller."""
    last = web_pss(env)
    for _ in range(longest):
        time.sleep(1)
        now = web_pss(env)
        if abs(now - last) < 2:
            return now
        last = now
    return last


def pss_by_kind(env):
    """The web process's PSS in MiB by kind of mapping: anonymous memory (the JS heap and the
    allocators' pages), the C heap, shared memory (painted buffers) and files."""
    kinds = {"anonymous": 0, "C heap": 0, "shared memory": 0, "files": 0}
    for pid in web_procs(env):
        kind = "anonymous"
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split(maxsplit=6)
                if "-" in head[0] and len(head) >= 5 and ":" not in head[0]:
                    path = head[5].strip() if len(head) > 5 else ""
                    if path == "[heap]":
                        kind = "C heap"
                    elif path.startswith("/memfd:") or path.startswith("/dev/shm") or path.startswith("/SYSV"):
                        kind = "shared memory"
                    elif path.startswith("/"):
                        kind = "files"
                    else:
                        kind = "anonymous"
                elif line.startswith("Pss:"):
                    kinds[kind] += int(line.split()[1])
    return {k: v / 1024 for k, v in kinds.items()}


def web_cpu(env):
    """CPU seconds the web process has used: on a shared machine it varies less than wall-clock figures."""
    pid = int(bus_query(env, "GetConnectionUnixProcessID"))
    total = 0
    for p in children(pid):
        if name(p).startswith("WebKitWebProc"):
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def latency(d, in_frame, act_js):
    return run_async(d, TOOLS + "const done = arguments[arguments.length - 1];"
                           "win.__bench.latency(() => { const doc = win.document; " + act_js + " }, done);", in_frame)


def painted(d, in_frame, ready_js, since_js):
    return run_async(d, TOOLS + "const done = arguments[arguments.length - 1]; const doc = win.document;"
                           f"win.__bench.paintedWhen(() => {{ {ready_js} }}, {since_js}, done);", in_frame)


def report(label, figures):
    print(f"\n{label}")
    for key, value in figures.items():
        print(f"  {key:34s} {value}")


def ms(v):
    return f"{v:8.1f} ms"


def open_window(build, home, locale="en"):
    env = dict(os.environ, HOME=home)
    # A driven window keeps WebKit's composited path (WebDriver's screenshots need it), which here is
    # software GL; the window as users start it draws without compositing. The benchmark draws the
    # way users' windows do, unless PAGE_COMPOSITED=1 asks for the driven window's default.
    if os.environ.get("PAGE_COMPOSITED") != "1":
        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
    for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        env.pop(k, None)
    d = start(build, env)
    wait_bus_owner(env)
    d.wait_for("return !!document.querySelector('.app .sidebar .nav-item')")
    d.execute("localStorage.setItem('orvane.onboarded.v1', '1'); localStorage.setItem('orvane-locale', arguments[0])",
              locale)
    return d, env


def wanted(label):
    """PAGE_CASES=large,tree runs only the cases whose label contains one of the words."""
    words = [w for w in os.environ.get("PAGE_CASES", "").split(",") if w]
    return not words or any(w in label for w in words)


def memory_figures(env, figures, before, kinds_before, kinds_listed):
    """Where the growth went, by kind of mapping (files are shared with every other web view on the
    machine, so their share moves with what else runs), and what an idle page gives back: the
    collector's timer frees dead objects and the allocators return free pages after a while."""
    kinds = pss_by_kind(env)
    figures["PSS growth by kind, listed / end"] = ", ".join(
        f"{k} {kinds_listed[k] - v:+.0f} / {kinds[k] - v:+.0f}" for k, v in kinds_before.items()) + " MiB"
    time.sleep(12)
    settled = web_pss(env)
    private = sum(v for k, v in pss_by_kind(env).items() if k != "files") - sum(
        v for k, v in kinds_before.items() if k != "files")
    figures["PSS after 12 s idle"] = f"{settled:.0f} MiB (+{settled - before:.0f}; without files +{private:.0f})"


def scripted_case(build, data, label, nav, cmd, events, value, ready_js, list_css, actions):
    if not wanted(label):
        return
    home = tempfile.mkdtemp(prefix="home.", dir=data)
    d, env = open_window(build, home)
    try:
        scripted.install(d, [cmd, "shell:message"])
        d.execute(TOOLS, True)
        scripted.frame_eval(d, f"doc.querySelector('.sidebar .nav .nav-item:nth-child({nav})').click()")
        d.wait_for(f"return !!document.getElementById('scripted-page').contentWindow.__scripted.answers['{cmd}']",
                   timeout=30)
        d.call("POST", "/timeouts", {"script": 600_000})
        scan_id = d.execute(f"return document.getElementById('scripted-page').contentWindow.__scripted.answers['{cmd}'].at(-1).args.scanId")
        runs = runs_of(events, scan_id)
        d.execute(LOAD, runs)
        before = settled_pss(env)
        kinds_before = pss_by_kind(env)
        began = time.monotonic()
        run_async(d, REPLAY, cmd, value, RUN == 0)
        streamed = time.monotonic() - began
        paint = painted(d, True, ready_js, "win.__bench.lastEvent")
        gap = d.execute("return document.getElementById('scripted-page').contentWindow.__bench.stopGaps()")
        listed = web_pss(env)
        kinds_listed = pss_by_kind(env)
        paced = f"of {RUN}, back to back" if RUN else "joined and paced as the window does"
        figures = {"events": f"{len(events)} in {streamed:.1f} s, {len(runs)} runs {paced}", "longest frame gap while streaming": ms(gap),
                   "last event to sorted list painted": ms(paint)}
        for what, js in actions:
            figures[what] = ms(latency(d, True, js))
        gap, height = run_async(d, SCROLL, True, list_css)
        figures["scroll top to bottom, longest gap"] = ms(gap) + f" ({height / 1e6:.1f} Mpx)"
        after = web_pss(env)
        figures["web process PSS before / listed / after"] = (
            f"{before:.0f} / {listed:.0f} / {after:.0f} MiB (+{listed - before:.0f} listed, +{after - before:.0f} at the end)")
        memory_figures(env, figures, before, kinds_before, kinds_listed)
        report(label, figures)
    finally:
        d.close()
        shutil.rmtree(home, ignore_errors=True)


def tree_case(build, data, label, dirs, files):
    if not wanted(label):
        return
    home = tempfile.mkdtemp(prefix="tree.", dir=data)
    for i in range(dirs):
        os.mkdir(os.path.join(home, f"d{i:06d}"))
        with open(os.path.join(home, f"d{i:06d}", "f"), "wb") as f:
            f.write(b"x" * (1 + i % 9000))
    for i in range(files):
        with open(os.path.join(home, f"f{i:06d}"), "wb") as f:
            f.write(b"y" * (i % 5000))
    d, env = open_window(build, home)
    try:
        d.execute(TOOLS, False)
        # Every event of the core reaches this listener too: it marks the time of the run's last one.
        d.execute("const mark = () => { window.__bench.lastEvent = performance.now(); window.__bench.events ="
                  " (window.__bench.events || 0) + 1; };"
                  "for (const e of ['scan:listed', 'scan:child', 'scan:done']) window.__orvane.listen(e, mark);")
        time.sleep(1)
        before = web_pss(env)
        kinds_before = pss_by_kind(env)
        cpu = web_cpu(env)
        d.call("POST", "/timeouts", {"script": 600_000})
        began = time.monotonic()
        # Switching to the screen mounts it and starts the scan; the streaming is timed from the
        # screen's first painted frame on, as for the scripted cases, whose screen is shown first.
        switched = latency(d, False, "doc.querySelector('.sidebar .nav .nav-item:nth-child(2)').click();")
        d.execute("window.__bench.startGaps()")
        d.wait_for("return document.querySelector('.pane[data-pane=tree] .progress') === null && "
                   "document.querySelectorAll('.pane[data-pane=tree] .row').length > 0", timeout=600, interval=0.05)
        streamed = time.monotonic() - began
        paint = painted(d, False, "return doc.querySelector('.pane[data-pane=tree] .progress') === null;",
                        "win.__bench.lastEvent")
        gap = d.execute("return window.__bench.stopGaps()")
        listed = web_pss(env)
        kinds_listed = pss_by_kind(env)
        listed_cpu = web_cpu(env) - cpu
        events = d.execute("return window.__bench.events")
        figures = {"events": f"{events} in {streamed:.1f} s (listing to done)", "switch to the screen": ms(switched),
                   "longest frame gap while streaming": ms(gap), "last event to sorted list painted": ms(paint)}
        search = ".pane[data-pane=tree] .filters input"
        figures["filter keystroke"] = ms(latency(d, False, f"const i = doc.querySelector('{search}'); i.value = 'd00001';"
                                                         " i.dispatchEvent(new Event('input', {bubbles: true}));"))
        figures["clear the filter"] = ms(latency(d, False, f"const i = doc.querySelector('{search}'); i.value = '';"
                                                          " i.dispatchEvent(new Event('input', {bubbles: true}));"))
        figures["sort by name"] = ms(latency(d, False, "doc.querySelectorAll('.pane[data-pane=tree] .filters .seg')[1].click();"))
        figures["sort by size"] = ms(latency(d, False, "doc.querySelectorAll('.pane[data-pane=tree] .filters .seg')[0].click();"))
        # The largest folder, opened (its own measurement starts) and closed again.
        folder_row = "doc.querySelector('.pane[data-pane=tree] .row.dir').click();"
        figures["open a folder"] = ms(latency(d, False, folder_row))
        d.wait_for("return !document.querySelector('.pane[data-pane=tree] .hint .spin')", timeout=60, interval=0.05)
        figures["close the folder"] = ms(latency(d, False, folder_row))
        acted = web_pss(env)
        gap, height = run_async(d, SCROLL, False, ".pane[data-pane=tree] .vlist")
        figures["scroll top to bottom, longest gap"] = ms(gap) + f" ({height / 1e6:.1f} Mpx)"
        after = web_pss(env)
        figures["web process PSS before / after"] = f"{before:.0f} / {after:.0f} MiB (+{after - before:.0f})"
        figures["  listed / after the actions"] = f"+{listed - before:.0f} / +{acted - before:.0f} MiB"
        figures["web process CPU: listed / at the end"] = f"{listed_cpu:.2f} / {web_cpu(env) - cpu:.2f} s"
        memory_figures(env, figures, before, kinds_before, kinds_listed)
        report(label, figures)
    finally:
        d.close()
        shutil.rmtree(home, ignore_errors=True)


def ready(css, text, count_css=None, count_text=None):
    js = f"const r = doc.querySelector({css!r}); if (!r || !r.textContent.includes({text!r})) return false;"
    if count_css:
        js += (f" const c = doc.querySelector({count_css!r});"
               f" return !!c && c.textContent.replace(/[^0-9]/g, '') === {count_text!r};")
    else:
        js += " return true;"
    return js


def main():
    build, data = sys.argv[1], sys.argv[2]
    scale = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    os.makedirs(data, exist_ok=True)
    n = lambda count: max(10, int(count * scale))  # noqa: E731
    print(TARGETS)
    print(f"cores: {os.cpu_count()}, load: {open('/proc/loadavg').read().split()[:3]}, scale {scale}")

    count = n(100_000)
    order = [(i * 7919) % count for i in range(count)]
    events = [["large:item", {"path": f"/h/files/f{i:06d}.bin", "name": f"f{i:06d}.bin",
                              "size": 100_000_000 + i * 1000, "modified": 1_700_000_000}] for i in order]
    events += [["large:tick", {"scanned": count * 3, "matched": count}], ["large:done", {"matched": count, "canceled": False}]]
    head = ".pane[data-pane=large-files] .list-head"
    row = ".pane[data-pane=large-files] .file-row"
    scripted_case(build, data, f"large files, {count} matches", 5, "scan_largefiles", events, None,
                  ready(row, f"f{count - 1:06d}.bin", head, str(count)), ".pane[data-pane=large-files] .vlist", [
                      ("select all", f"doc.querySelector('{head} [role=checkbox]').click();"),
                      ("clear", f"doc.querySelector('{head} [role=checkbox]').click();"),
                      ("one toggle", f"doc.querySelector('{row}').click();"),
                      ("filter keystroke", "const i = doc.querySelector('.pane[data-pane=large-files] .filter input');"
                                           " i.value = '9'; i.dispatchEvent(new Event('input', {bubbles: true}));"),
                      ("clear the filter", "const i = doc.querySelector('.pane[data-pane=large-files] .filter input');"
                                           " i.value = ''; i.dispatchEvent(new Event('input', {bubbles: true}));"),
                  ])

    groups = n(20_000)
    events = [["dup:group", {"hash": f"{i:064x}", "size": 1_000_000 + (i * 7919) % groups * 10, "count": 3,
                             "paths": [{"path": f"/h/dup/{i}/{k}.dat", "name": f"{i}-{k}.dat"} for k in range(3)]}]
              for i in range(groups)]
    events += [["dup:tick", {"scanned": groups * 3, "groups": groups, "reclaimable": 1}], ["dup:done", {"reclaimable": 1, "canceled": False}]]
    foot = ".pane[data-pane=duplicates] .ls-footer"
    scripted_case(build, data, f"duplicates, {groups} groups of 3", 6, "scan_duplicates", events, None,
                  "return doc.querySelectorAll('.pane[data-pane=duplicates] .ls-group-head').length > 0 && "
                  "!doc.querySelector('.pane[data-pane=duplicates] .ls-progress');",
                  ".pane[data-pane=duplicates] .vlist", [
                      ("select all copies", f"doc.querySelector('{foot} button').click();"),
                      ("clear", f"doc.querySelectorAll('{foot} button')[1].click();"),
                      ("one toggle", "doc.querySelector('.pane[data-pane=duplicates] .ls-row [role=checkbox]').click();"),
                      ("keep first of a group", "doc.querySelector('.pane[data-pane=duplicates] .ls-group-head button').click();"),
                  ])

    items = n(5_000)
    value = [{"path": f"/h/code/p{i}/node_modules", "name": "node_modules", "category": "node_modules",
              "group": ["패키지·의존성", "캐시", "빌드 산출물"][i % 3], "safety": ["safe", "recoverable", "caution"][i % 3],
              "reason": "의존성 폴더 — install로 재설치", "size": 1_000_000 + i * 37, "paths": [f"/h/code/p{i}/node_modules"]}
             for i in range(items)]
    events = [["cleanup:tick", {"dirs_scanned": k * 1000, "found": k * items // 10, "reclaimable": k}] for k in range(10)]
    foot = ".pane[data-pane=cleanup] .ls-footer"
    scripted_case(build, data, f"cleanup, {items} items", 4, "scan_cleanup", events, value,
                  "return doc.querySelectorAll('.pane[data-pane=cleanup] .ls-row').length > 0 && "
                  "!doc.querySelector('.pane[data-pane=cleanup] .ls-progress');",
                  ".pane[data-pane=cleanup] .vlist", [
                      ("select all safe", f"doc.querySelector('{foot} button').click();"),
                      ("clear", f"doc.querySelectorAll('{foot} button')[1].click();"),
                      ("one toggle", "doc.querySelector('.pane[data-pane=cleanup] .ls-row [role=checkbox]').click();"),
                      ("select a group", "doc.querySelector('.pane[data-pane=cleanup] .ls-group-head [role=checkbox]').click();"),
                  ])

    projects = n(2_000)
    now = int(time.time())
    events = [["project:item", {"path": f"/h/code/p{i}", "name": f"p{i}", "kind": "node", "kind_label": "Node.js",
                                "reclaimable": 1_000_000 + (i * 7919) % projects * 100, "total": 5_000_000,
                                "last_modified": now - (i * 7 % 400) * 86400,
                                "categories": [{"name": "node_modules", "path": f"/h/code/p{i}/node_modules",
                                                "size": 1_000_000 + (i * 7919) % projects * 100}]}] for i in range(projects)]
    events += [["project:done", {"projects": projects, "reclaimable": 1, "canceled": False}]]
    foot = ".pane[data-pane=projects] .ls-footer"
    scripted_case(build, data, f"projects, {projects}", 7, "scan_projects", events, None,
                  "return doc.querySelectorAll('.pane[data-pane=projects] .ls-row').length > 0 && "
                  "!doc.querySelector('.pane[data-pane=projects] .ls-progress');",
                  ".pane[data-pane=projects] .vlist", [
                      ("select stale", "doc.querySelector('.pane[data-pane=projects] .stale button').click();"),
                      ("clear", f"doc.querySelector('{foot} button').click();"),
                      ("one toggle", "doc.querySelector('.pane[data-pane=projects] .ls-row [role=checkbox]').click();"),
                  ])

    import opening  # noqa: E402 (it uses this module's helpers)
    opening.main(build, data, n)

    tree_case(build, data, f"disk tree, a folder of {n(10_000)} subfolders (real core)", n(10_000), 0)
    tree_case(build, data, f"disk tree, a folder of {n(100_000)} entries: {n(20_000)} folders, {n(80_000)} files (real core)",
              n(20_000), n(80_000))


if __name__ == "__main__":
    main()
