"""End-to-end cases of the real window, one per process: `cases.py --list`, `cases.py BUILD NAME`.

Each case runs in its own session bus with its own HOME (tests/e2e/run sets both up) and drives the
window through WebKitWebDriver.
"""
import base64
import re
import os
import shutil
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import WebDriverError, process_state, stat_fields  # noqa: E402
from harness import CASES, MOUNTED, Failed, Skipped, case, check, invoke, opener_log, start, test_log, POST_RAW  # noqa: E402
import png  # noqa: E402

def wait_opened(env, url, what="the opener never got it", timeout=20):
    deadline = time.monotonic() + timeout
    while url not in opener_log(env):
        check(time.monotonic() < deadline, f"{what}: {url} (the opener got {opener_log(env)})")
        time.sleep(0.05)


def bus_query(env, method, name="com.orvane.app"):
    """Asks the session bus about the application's name; None while nobody owns it."""
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus." + method, "string:" + name],
                         env=env, capture_output=True, text=True)
    if out.returncode != 0:
        return None
    last = out.stdout.split()[-1]
    return last.strip('"')


def wait_bus_owner(env, differs_from=None, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        owner = bus_query(env, "GetNameOwner")
        if owner and owner != differs_from:
            return owner
        time.sleep(0.1)
    return None


def wait_window(env, proc=None, timeout=30):
    """True once the display shows one top-level Orvane window; False when `proc` ends first or the
    bound passes."""
    from desktop_cases import top_level
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and (proc is None or proc.poll() is None):
        if top_level(env, "Orvane"):
            return True
        time.sleep(0.1)
    return False


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


@case
def window_size(build, env):
    d = start(build, env)
    try:
        rect = d.call("GET", "/window/rect")
        check((rect["width"], rect["height"]) == (1000, 700), f"window opens at {rect}, not 1000x700")
        inner = d.execute("return [innerWidth, innerHeight]")
        check(inner == [1000, 700], f"the page sees {inner}, not the whole window")
        for w, h in [(400, 300), (799, 900), (1200, 599)]:
            rect = d.call("POST", "/window/rect", {"width": w, "height": h})
            check(rect["width"] >= 800 and rect["height"] >= 600, f"resized to {w}x{h}, window is {rect}")
        rect = d.call("POST", "/window/rect", {"width": 1400, "height": 900})
        check((rect["width"], rect["height"]) == (1400, 900), f"cannot grow past the start size: {rect}")
    finally:
        d.close()


@case
def page_and_home_dir(build, env):
    d = start(build, env)
    try:
        check(d.call("GET", "/url") == "app://localhost/index.html", "the page is not app://localhost/index.html")
        check(d.call("GET", "/title") == "Orvane", "the page title is not Orvane")
        check(invoke(d, "home_dir") == ["ok", env["HOME"]], "home_dir does not answer the test's HOME")
        check(invoke(d, "shell:app_version") == ["ok", "1.1.0"], "the version is not 1.1.0")
        theme = invoke(d, "shell:theme")
        check(theme[0] == "ok" and theme[1] in ("light", "dark"), f"theme answers {theme}")
        # Served files carry their type and the page's policy; anything else is a real 404.
        probe = d.execute_async("""
            const done = arguments[0];
            Promise.all([fetch('/index.html'), fetch('/no/such/file.js')]).then(([a, b]) => done([
              a.status, a.headers.get('content-type'), a.headers.get('content-security-policy'), b.status]),
              e => done(String(e)));
        """)
        check(isinstance(probe, list), f"fetching the page's own files failed: {probe}")
        status, ctype, csp, missing = probe
        check(status == 200 and ctype.startswith("text/html"), f"/index.html served as {status} {ctype}")
        check(csp and "default-src 'self'" in csp and "script-src 'self'" in csp, f"no strict policy: {csp}")
        check(missing == 404, f"an unknown path answers {missing}, not 404")
    finally:
        d.close()


def update_answers(env):
    """The update calls answered so far, in order (test builds' ORVANE_TEST_UPDATE_LOG)."""
    return test_log(env, "ORVANE_TEST_UPDATE_LOG")


BANNER_SHOWN = "return document.querySelector('.quellin-update-banner') !== null"


@case
def updates_disabled(build, env):
    # A build without update settings: the check answers no offer, the page shows no banner, and
    # the download calls say why they refuse.
    d = start(build, env)
    try:
        # The page checks once as it starts. Its answer is in the page once a later answer, queued
        # after it on the same ordered way, has arrived; only then can the banner's absence tell.
        deadline = time.monotonic() + 30
        while not update_answers(env):
            check(time.monotonic() < deadline, "the page's own update check was not answered")
            time.sleep(0.05)
        check(update_answers(env) == ["shell:update_check"], f"the page's start answered {update_answers(env)}")
        check(invoke(d, "shell:app_version") == ["ok", "1.1.0"], "the window stopped answering")
        check(not d.execute(BANNER_SHOWN), "an update banner is shown after the page's own check")
        check(invoke(d, "shell:update_check") == ["ok", None], "the update check of a build without settings")
        for name in ("shell:update_download_install", "shell:update_download", "shell:update_install"):
            check(invoke(d, name, {"handle": 1}) == ["err", "Updates are disabled in this build"],
                  f"{name} of a build without settings")
        check(not d.execute(BANNER_SHOWN), "an update banner is shown")
    finally:
        d.close()


@case
def second_launch(build, env):
    check(shutil.which("xwininfo"), "xwininfo is missing (x11-utils)")
    d = start(build, env)
    try:
        # Below the bus's own call timeout (25 s), so that a launch left waiting on it fails here.
        try:
            later = subprocess.run([os.path.join(build, "orvane"), "--some", "argument"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
        except subprocess.TimeoutExpired:
            raise Failed("the second launch did not hand over and end within 20 s") from None
        check(later.returncode == 0, f"the second launch exited {later.returncode}: {later.stdout[-500:]!r}")
        # The second launch ends only once the running instance has handled its command line, so a
        # window that handling made would be there by now.
        handles = d.call("GET", "/window/handles")
        check(len(handles) == 1, f"{len(handles)} windows after the second launch")
        tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
        # The window's own line carries its title first; GDK's leader window only the class.
        titled = [line for line in tree.splitlines() if re.match(r'\s*0x[0-9a-f]+ "Orvane":', line)]
        check(len(titled) == 1, f"{len(titled)} top-level Orvane windows on the display")
        check(invoke(d, "shell:app_version") == ["ok", "1.1.0"], "the first window stopped answering")
    finally:
        d.close()


@case
def refused_messages(build, env):
    d = start(build, env)
    try:
        # A listener tells whether a refused shell:emit ran anyway.
        d.execute("window.__got = []; window.__orvane.listen('e2e:probe', p => window.__got.push(p));")
        wrong = [
            '{"key":"00","cmd":"shell:emit","args":{"event":"e2e:probe","payload":1}}',
            '{"key":"' + "0" * 64 + '","cmd":"shell:emit","args":{"event":"e2e:probe","payload":2}}',
            '{"cmd":"shell:emit","args":{"event":"e2e:probe","payload":3}}',
            'not json',
        ]
        for message in wrong:
            answer = d.execute_async(POST_RAW, message)
            check(answer[0] == "err" and answer[1].startswith("Refused"), f"{message!r} answered {answer}")
        answer = d.execute_async(POST_RAW, {"key": "1", "cmd": "home_dir", "args": {}})  # an object, not text
        check(answer[0] == "err" and answer[1].startswith("Refused"), f"a message sent as an object answered {answer}")
        check(invoke(d, "shell:not_a_facility")[0] == "err", "a shell call outside the allow-list ran")
        check(invoke(d, "home_dir ")[0] == "err", "a near-miss command name was handled")
        # The bridge's own key works, and the event comes before the answer that follows it.
        order = d.execute_async("""
            const done = arguments[0];
            const seen = [];
            window.__orvane.listen('e2e:order', p => seen.push('event ' + p)).then(() =>
              window.__orvane.invoke('shell:emit', {event: 'e2e:order', payload: 7})).then(v => {
                seen.push('answer ' + v); done(seen); }, e => done(String(e)));
        """)
        check(order == ["event 7", "answer None"] or order == ["event 7", "answer null"],
              f"event and answer arrived as {order}")
        # A burst of events, one of them larger than a joined run and one sent in parts, arrives whole
        # and in order, each before the answer to the call that sent it; text that looks like script
        # stays text.
        burst = d.execute_async(r"""
            const done = arguments[0];
            const odd = 'a"]); (\\u2028 \u2028\u2029 </script> \\\\ 한글 \ud83d\ude00 \u0000 ${1}';
            const seen = [];
            const many = Array.from({length: 80000}, (_, k) => 'n' + k);
            window.__orvane.listen('e2e:burst', p => seen.push(p.odd === odd ? [p.i, p.big.length, p.list.length,
              p.list.join() === (p.i === 4 ? many.join() : '')] : 'changed')).then(() => {
              const calls = [];
              for (let i = 0; i < 6; i++)
                calls.push(window.__orvane.invoke('shell:emit', {event: 'e2e:burst',
                  payload: {i, odd, big: 'x'.repeat(i === 3 ? 1500000 : i), list: i === 4 ? many : []}}).then(
                  () => seen.push('answer ' + i)));
              calls.push(window.__orvane.invoke('shell:emit', {event: 'e2e:burst probe', payload: 1}).then(
                () => seen.push('bad name accepted'), () => seen.push('bad name refused')));
              return Promise.all(calls);
            }).then(() => done(seen), e => done(String(e)));
        """)
        expected = [x for i in range(6) for x in ([i, 1500000 if i == 3 else i, 80000 if i == 4 else 0, True],
                                                   f"answer {i}")]
        check(burst == expected + ["bad name refused"], f"a burst of events arrived as {str(burst)[:300]}")
        # An event comes before the answer to the call that sent it, and every refused message was
        # answered above: one more event, sent and answered now, comes after anything they sent.
        check(invoke(d, "shell:emit", {"event": "e2e:probe", "payload": "last"}) == ["ok", None], "the last probe")
        got = d.execute("return window.__got")
        check(got == ["last"], f"a refused message reached the page's listeners: {got}")
        check(d.execute("return Object.isFrozen(window.__orvane) && "
                        "!Object.getOwnPropertyDescriptor(window, '__orvane').writable"),
              "window.__orvane can be replaced")
    finally:
        d.close()


@case
def navigation_lock(build, env):
    d = start(build, env)
    try:
        # The window decides a navigation as it starts; one handed to the opener is in its log then.
        d.execute("location.href = 'https://example.com/e2e'")
        wait_opened(env, "https://example.com/e2e")
        check(d.call("GET", "/url") == "app://localhost/index.html", "the view left the app origin")
        # The file address is decided before the link that follows it reaches the opener: the view
        # turns it away itself, as the scheduled navigation's timer fires, and a timer started
        # after that one fires after it.
        d.execute("location.href = 'file:///etc/passwd';"
                  "setTimeout(() => { const a = document.createElement('a'); a.href = 'mailto:someone@example.com';"
                  "document.body.appendChild(a); a.click(); }, 0);")
        wait_opened(env, "mailto:someone@example.com", "a mailto link did not reach the opener")
        check(d.call("GET", "/url") == "app://localhost/index.html", "a file address loaded")
        log = opener_log(env)
        check(not any(u.startswith("file:") for u in log), f"a file address reached the opener: {log}")
        check(invoke(d, "shell:open_url", {"url": "file:///etc"}) ==
              ["err", "Not allowed to open url file:///etc"], "the opener accepted a file address")
        check(invoke(d, "shell:open_url", {"url": "https://example.org/"}) == ["ok", None],
              "the opener refused an https address")
        check(len(d.call("GET", "/window/handles")) == 1, "a navigation opened a window")
    finally:
        d.close()


@case
def screenshot(build, env):
    from page_cases import settled
    d = start(build, env)
    try:
        d.wait_for(f"return {MOUNTED}")
        settled(d)
        data = base64.b64decode(d.call("GET", "/screenshot"))
        width, height, channels, rows = png.decode(data)
        check((width, height) == (1000, 700), f"the screenshot is {width}x{height}")
        colours = png.distinct_colours(width, height, channels, rows)
        check(len(colours) > 8, f"the screenshot is blank ({len(colours)} colours)")
    finally:
        d.close()


@case
def storage_survives_restart(build, env):
    d = start(build, env)
    try:
        d.execute("localStorage.setItem('orvane-locale', 'en'); localStorage.setItem('theme', 'dark');")
    finally:
        d.close()
    d = start(build, env)
    try:
        got = d.execute("return [localStorage.getItem('orvane-locale'), localStorage.getItem('theme')]")
        check(got == ["en", "dark"], f"web storage after a restart: {got}")
        data_dir = os.path.join(env["HOME"], ".local", "share", "com.orvane.app")
        check(os.path.isdir(data_dir), f"nothing kept under {data_dir}")
    finally:
        d.close()


@case
def no_session_bus(build, env):
    # Without a bus the instance cannot be unique; it must still open and say why.
    env = dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(env["HOME"], "no-bus"))
    proc = subprocess.Popen([os.path.join(build, "orvane")], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    try:
        line = ""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and "session bus" not in line:
            line = proc.stderr.readline()
            if not line and proc.poll() is not None:
                break
        check("session bus" in line, "no message about the missing session bus")
        check(wait_window(env, proc), f"no window opened without a bus (the process ended with {proc.poll()})")
        check(proc.poll() is None, f"the window ended with {proc.returncode} without a bus")
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


@case
def theme_follows_system(build, env):
    # The theme the window reports is the one the page's own media query sees.
    for forced, expected in [("Adwaita", "light"), ("Adwaita:dark", "dark")]:
        d = start(build, dict(env, GTK_THEME=forced))
        try:
            check(invoke(d, "shell:theme") == ["ok", expected], f"GTK_THEME={forced}: theme is not {expected}")
            dark = d.execute("return matchMedia('(prefers-color-scheme: dark)').matches")
            check(dark == (expected == "dark"), f"GTK_THEME={forced}: the page sees dark={dark}")
        finally:
            d.close()


@case
def launch_after_crash(build, env):
    # What a killed instance leaves behind must not make the next launch hand itself over.
    first = subprocess.Popen([os.path.join(build, "orvane")], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        owner = wait_bus_owner(env)
        check(owner is not None, "the first instance never took the application's name")
        first.kill()
        first.wait()
        d = start(build, env)
        try:
            check(wait_bus_owner(env, differs_from=owner) is not None, "the new instance does not own the name")
            check(invoke(d, "shell:app_version") == ["ok", "1.1.0"], "the new instance does not answer")
        finally:
            d.close()
    finally:
        stop(first)


# A page script that puts toJSON on Object.prototype sees every object the bridge serialises; the
# message that carries the launch's key must not be one of them, and a frame that copies the
# message's shape with the key it could steal, or with a guessed one, is refused.
KEY_PROBE = r"""
const done = arguments[0];
const seen = [], stolen = [], events = [];
Object.defineProperty(Object.prototype, 'toJSON', {configurable: true, writable: true, enumerable: false,
  value: function () {
    seen.push(Object.keys(this).join(','));
    for (const k of Object.getOwnPropertyNames(this)) {
      const v = this[k];
      if (typeof v === 'string' && /^[0-9a-f]{64}$/.test(v)) stolen.push(v);
    }
    return this;
  }});
const restore = () => { delete Object.prototype.toJSON; };
window.__orvane.listen('e2e:stolen', p => events.push(p))
  .then(() => window.__orvane.invoke('shell:emit', {event: 'e2e:stolen', payload: 'page'}))
  .then(() => {
    restore();
    const shapes = [...stolen, '0'.repeat(64)].map(k =>
      JSON.stringify({key: k, cmd: 'shell:emit', args: {event: 'e2e:stolen', payload: 'frame'}}));
    // The page's policy lets no script of its own run in a srcdoc frame, so the frame's own handler
    // is driven from here, as soon as the frame has a window; the messages still leave through it.
    const frame = document.createElement('iframe');
    frame.srcdoc = '<p>frame</p>';
    document.body.appendChild(frame);
    const w = frame.contentWindow;
    const h = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.orvane;
    const answers = h
      ? Promise.all(shapes.map(s => h.postMessage(s).then(v => 'ok ' + v, e => 'err ' + e.message)))
      : Promise.resolve(['no handler']);
    answers.then(a => {
      frame.remove();
      // One more answer, so that an event the frame's messages sent has arrived before it.
      window.__orvane.invoke('shell:app_version', {}).then(() => done({seen, stolen, events, answers: a}));
    });
  }, e => { restore(); done({error: String(e)}); });
"""


@case
def key_stays_in_the_bridge(build, env):
    d = start(build, env)
    try:
        got = d.execute_async(KEY_PROBE)
        check("error" not in got, f"the page's own call failed under the override: {got}")
        check(any("event" in keys.split(",") for keys in got["seen"]), f"the override never ran: {got['seen']}")
        check(got["stolen"] == [], f"the override saw the key in {got['seen']}")
        check(all(a == "no handler" or a.startswith("err Refused") for a in got["answers"]),
              f"the frame's messages were answered {got['answers']}")
        check(got["events"] == ["page"], f"events that arrived: {got['events']}")
    finally:
        d.close()


def web_view_processes(pid):
    """The web view's processes that are children of process `pid`, each as (pid, start time): the
    start time tells a process from a later one given the same number."""
    found = []
    for name in os.listdir("/proc"):
        fields = stat_fields(name) if name.isdigit() else None
        if not fields or fields[1] != str(pid):
            continue
        try:
            with open(f"/proc/{name}/comm") as f:
                command = f.read().strip()
        except OSError:
            continue
        if command.startswith("WebKit"):
            found.append((int(name), fields[19]))
    return found


def still_there(processes):
    """Those of `processes` (as web_view_processes gives them) that have not ended and been
    collected: running ones with their state letter, and uncollected ones as Z."""
    left = []
    for child, started in processes:
        fields = stat_fields(child)
        if fields and fields[19] == started:
            left.append((child, fields[0]))
    return left


def zombie_children(pid):
    """The children of process `pid` that have ended and were never collected."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = f.read().split()
    except OSError:
        return None
    return [child for child in children if process_state(child) == "Z"]


@case
def relaunch_in_place(build, env):
    d = start(build, env)
    try:
        owner = wait_bus_owner(env)
        pid = bus_query(env, "GetConnectionUnixProcessID")
        check(owner and pid, "the window does not own the application's name")
        old = web_view_processes(int(pid))
        check(old, "the window has no web view processes of its own before the relaunch")
        try:
            d.execute("setTimeout(() => window.__orvane.invoke('shell:relaunch', {}), 100); return 1")
        except WebDriverError:
            pass  # the driver may lose the process before it answers
        # The same process starts over (exec), registers afresh and keeps running as the instance.
        again = wait_bus_owner(env, differs_from=owner)
        check(again is not None, "nothing owns the name after the relaunch")
        check(bus_query(env, "GetConnectionUnixProcessID") == pid, "the relaunch is not the same process")
        # Staying means getting as far as its window, past where a start that gives up would end.
        check(wait_window(env), "the relaunched instance opened no window")
        check(bus_query(env, "GetNameOwner") == again, "the relaunched instance did not stay")
        # The old program's web view processes end with it; the fresh start collects them: each is
        # gone from the process table, neither running nor left uncollected.
        deadline = time.monotonic() + 30
        while still_there(old) and time.monotonic() < deadline:
            time.sleep(0.1)
        check(still_there(old) == [], f"the old web view processes (pid, state) still there: {still_there(old)} "
              f"of {[child for child, _ in old]}")
        zombies = None
        while zombies != [] and time.monotonic() < deadline:
            zombies = zombie_children(int(pid))
            time.sleep(0.1)
        check(zombies == [], f"zombie children of the relaunched window: {zombies}")
    finally:
        d.close()
        if pid := bus_query(env, "GetConnectionUnixProcessID"):
            # The relaunched window is no longer the driver's; it is this case's own process.
            os.kill(int(pid), 15)


# The page's own cases register themselves in the same table, after the window's.
import page_cases  # noqa: E402,F401
import list_cases  # noqa: E402,F401
import banner_cases  # noqa: E402,F401
import desktop_cases  # noqa: E402,F401
import screen_cases  # noqa: E402,F401
import access_cases  # noqa: E402,F401
import removal_cases  # noqa: E402,F401
import layout_cases  # noqa: E402,F401


SKIPPED = 77  # the exit status tests/e2e/run counts as a skip


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    build, name = sys.argv[1], sys.argv[2]
    env = os.environ.copy()
    try:
        CASES[name](build, env)
    except Failed as e:
        print(f"{name}: {e}")
        return 1
    except Skipped as e:
        print(f"{name}: skipped: {e}")
        return SKIPPED
    except Exception as e:  # a crash of the window or the driver fails the case, with its reason
        print(f"{name}: {type(e).__name__}: {e}")
        traceback.print_exc()  # which call it was: the runner shows the log's tail
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
