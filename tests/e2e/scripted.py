"""A second copy of the page, in a frame over the window, whose bridge is a script: chosen commands
are answered by the test and their events replayed as the core sends them (one task per event);
every other command goes on to the real core.

The window's own bridge cannot be replaced, so the copy runs in a same-origin frame that is given its
bridge before the page's own scripts run (document.open keeps the frame's window object).
"""
from harness import MOUNTED

INSTALL = r"""
const [scripted, done] = arguments;
const real = window.__orvane;
const listeners = new Map();
const calls = [];
const answers = {};
const bridge = {
  invoke(cmd, args) {
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
    if (scripted.includes(cmd)) return new Promise((resolve, reject) => { (answers[cmd] = answers[cmd] || []).push({ args, resolve, reject }); });
    return real.invoke(cmd, args);
  },
  listen(event, handler) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (p) => handler(p);
    set.add(entry);
    return Promise.resolve(() => set.delete(entry));
  },
};
// Gives what the handlers return, as the window's bridge waits on the promises among them.
const dispatch = (event, payload) => [...(listeners.get(event) || [])].map((h) => h(payload));
const frame = document.createElement('iframe');
frame.id = 'scripted-page';
frame.style.cssText = 'position:fixed;inset:0;width:100vw;height:100vh;border:0;z-index:2147483647;background:#fff';
document.body.appendChild(frame);
const w = frame.contentWindow;
w.__orvane = bridge;
w.__scripted = { calls, answers, dispatch };
fetch('/index.html').then(r => r.text()).then(html => {
  w.document.open();
  w.document.write(html);
  w.document.close();
  done(true);
}, e => done(String(e)));
"""

# Replays [event, payload] pairs, one task each (as the core's events arrive), then answers the
# pending command `cmd` with `value`; resolves with the time of the last event (performance.now()).
REPLAY = r"""
const [cmd, events, value, done] = arguments;
const s = document.getElementById('scripted-page').contentWindow.__scripted;
const call = s.answers[cmd].at(-1);
const id = call.args.scanId;
const channel = new MessageChannel();
let i = 0;
let last = 0;
channel.port1.onmessage = () => {
  if (i < events.length) {
    const [event, payload] = events[i++];
    s.dispatch(event, Object.assign({ scan_id: id }, payload));
    last = performance.now();
    channel.port2.postMessage(0);
  } else {
    call.resolve(value);
    done(last);
  }
};
channel.port2.postMessage(0);
"""

IN_FRAME = "return document.getElementById('scripted-page').contentWindow"


def install(d, scripted):
    ok = d.execute_async(INSTALL, list(scripted))
    if ok is not True:
        raise RuntimeError(f"the scripted page did not load: {ok}")
    d.wait_for(IN_FRAME + "." + MOUNTED)
    frame_eval(d, """
      win.__pageErrors = [];
      win.addEventListener('error', e => win.__pageErrors.push('error: ' + (e.message || e.type)));
      win.addEventListener('unhandledrejection', e => win.__pageErrors.push('rejection: ' + String(e.reason)));""")


def frame_eval(d, body, *args):
    """Runs `body` (a function body using `doc`, `win` and `args`) inside the scripted page."""
    return d.execute("const win = document.getElementById('scripted-page').contentWindow; const doc = win.document;"
                     + body, *args)


def pending(d, cmd):
    return frame_eval(d, "return (win.__scripted.answers[arguments[0]] || []).length", cmd)


def replay(d, cmd, events, value=None):
    return d.execute_async(REPLAY, cmd, events, value)


def calls(d, cmd):
    return frame_eval(d, "return win.__scripted.calls.filter(c => c.cmd === arguments[0]).map(c => c.args)", cmd)
