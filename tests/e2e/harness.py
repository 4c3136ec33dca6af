"""What every end-to-end case shares: the case table, the verdict and a started window."""
import os
import time

from webdriver import Driver


CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


class Failed(Exception):
    pass


class Skipped(Exception):
    """A case that cannot run here; its reason is stated and it counts as skipped, never passed."""


def check(condition, message):
    if not condition:
        raise Failed(message)


def eventually(d, script, ok, what, timeout=15):
    """Reads `script` until `ok` holds for what it returns, and gives that back: the effect of a key
    or a click, waited for rather than slept on. Fails with `what` and the last value read."""
    deadline = time.monotonic() + timeout
    while True:
        value = d.execute(script)
        if ok(value):
            return value
        if time.monotonic() > deadline:
            raise Failed(f"{what}: {value}")
        time.sleep(0.05)


INVOKE = """
const [cmd, args, done] = arguments;
window.__orvane.invoke(cmd, args).then(v => done(["ok", v]), e => done(["err", String(e && e.message)]));
"""

POST_RAW = """
const [message, done] = arguments;
window.webkit.messageHandlers.orvane.postMessage(message)
  .then(v => done(["ok", v]), e => done(["err", String(e && e.message)]));
"""


# The page marks its first screen once it is mounted. A driver's script can see the screen's markup
# before that, with its handlers not yet attached (a click then is lost), so the mark is what counts.
MOUNTED = "performance.getEntriesByName('page-mounted').length > 0"


def test_log(env, variable):
    """The lines a test build appended so far to the file that `variable` names, in order."""
    try:
        with open(env[variable]) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def opener_log(env):
    """The addresses the window handed to the system's opener, in order (the automation build logs
    them instead of opening them)."""
    return test_log(env, "ORVANE_TEST_OPENER_LOG")


def invoke(d, cmd, args=None):
    return d.execute_async(INVOKE, cmd, {} if args is None else args)


def start(build, env):
    d = Driver(os.path.join(build, "orvane"), ["--automation"], env=env)
    d.wait_for("return document.readyState === 'complete' && typeof window.__orvane === 'object'")
    return d
