"""The window on the desktop: its icon as the window manager reads it, and the folder picker,
driven with the keyboard as a user would (xdotool)."""
import os
import re
import shutil
import subprocess
import time

from harness import case, check, start, test_log

HERE = os.path.dirname(os.path.abspath(__file__))
DESKTOP_ENTRY = os.path.join(HERE, "..", "..", "src", "shell", "com.orvane.app.desktop.in")


def x11(env, *command):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=20).stdout


def top_level(env, title):
    """The id of the top-level window titled `title` (GDK's leader window carries no title)."""
    tree = x11(env, "xwininfo", "-root", "-children")
    ids = [m.group(1) for m in re.finditer(r'^\s*(0x[0-9a-f]+) "' + re.escape(title) + r'":', tree, re.M)]
    return ids[0] if len(ids) == 1 else None


@case
def window_icon(build, env):
    check(shutil.which("xprop") and shutil.which("xwininfo"), "xprop and xwininfo are missing (x11-utils)")
    d = start(build, env)
    try:
        window = top_level(env, "Orvane")
        check(window, "no single top-level Orvane window")
        # The icons follow shortly after the page has loaded.
        deadline = time.monotonic() + 15
        while True:
            icon = x11(env, "xprop", "-len", "100000000", "-id", window, "_NET_WM_ICON")
            sizes = re.findall(r"Icon \((\d+) x (\d+)\)", icon)
            if sizes or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        check(("256", "256") in sizes and ("32", "32") in sizes, f"the window's icons are {sizes or icon[:80]!r}")
        wm_class = re.findall(r'"([^"]*)"', x11(env, "xprop", "-id", window, "WM_CLASS"))
        with open(DESKTOP_ENTRY) as f:
            entry = f.read()
        # The desktop entry's template fills the class in at install time from the build's setting.
        check("StartupWMClass=@ORVANE_WM_CLASS@" in entry, "the desktop entry does not name the window class")
        check(wm_class[-1:] == ["Orvane"], f"the window's class is {wm_class}, not the entry's Orvane")
    finally:
        d.close()


def viewable(env, window):
    return "IsViewable" in x11(env, "xwininfo", "-id", window)


def keys(env, window, *actions):
    """Real key presses (XTEST) into `window`, shown and focused first: there is no window manager to
    do it. The keys reach the window in order; what they do is for the caller to wait for."""
    deadline = time.monotonic() + 15
    while not viewable(env, window):
        check(time.monotonic() < deadline, f"the window {window} was never shown")
        time.sleep(0.05)
    x11(env, "xdotool", "windowfocus", "--sync", window)
    for kind, value in actions:
        if kind == "type":
            x11(env, "xdotool", "type", "--delay", "20", value)
        else:
            x11(env, "xdotool", "key", value)


def dialog_log(env):
    """What the folder picker answered so far, one line each (test builds' ORVANE_TEST_DIALOG_LOG)."""
    return test_log(env, "ORVANE_TEST_DIALOG_LOG")


def wait_dialog(env, present=True, timeout=15, title="Select Folder"):
    """The dialog's window (by default the folder picker's), once it is there (or True once it is gone)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        window = top_level(env, title)
        if bool(window) == present:
            return window or True
        time.sleep(0.2)
    return None


@case
def folder_picker_creates_nothing(build, env):
    check(shutil.which("xdotool"), "xdotool is missing (Debian package xdotool)")
    home = env["HOME"]
    existing = os.path.join(home, "existing")
    os.mkdir(existing)
    d = start(build, env)
    try:
        picks = []
        for typed in [os.path.join(home, "typed-new"), existing]:
            answered = len(dialog_log(env))
            d.execute("window.__pick = null;")
            d.execute("const done = v => { window.__pick = v; };"
                      "window.__orvane.invoke('shell:open_dialog', {directory: true, multiple: false})"
                      ".then(v => done(['ok', v]), e => done(['err', String(e)]));")
            dialog = wait_dialog(env)
            check(dialog, "the folder picker did not open")
            # Ctrl+L opens the location field; typing a path and Return chooses it, or is declined
            # with the picker left open: the picker's answer to Return is waited for, then Escape
            # closes what is still open (the first may only close the name completion's popup).
            keys(env, dialog, ("key", "ctrl+l"), ("type", typed), ("key", "Return"))
            deadline = time.monotonic() + 15
            while len(dialog_log(env)) == answered:
                check(time.monotonic() < deadline, f"the folder picker did not answer Return on {typed}")
                time.sleep(0.05)
            for _ in range(3):
                if top_level(env, "Select Folder"):
                    x11(env, "xdotool", "key", "Escape")  # to the focused picker, or nowhere once it is gone
            check(wait_dialog(env, present=False), "the folder picker did not close")
            d.wait_for("return window.__pick !== null")
            picks.append(d.execute("return window.__pick"))
        check(dialog_log(env) == ["declined: not an existing folder", "none chosen", "chosen"],
              f"the folder picker answered {dialog_log(env)}")
        check(not os.path.exists(os.path.join(home, "typed-new")),
              "typing a new name into the folder picker created that folder")
        check(picks[0] == ["ok", None], f"a name that does not exist was chosen: {picks[0]}")
        # The same keys with a folder that exists choose it: the dialog was really driven.
        check(picks[1] == ["ok", existing], f"typing an existing folder answered {picks[1]}")
    finally:
        d.close()
