"""End-to-end cases of the removal commands in the real window: they run off the window's main
thread, so a quick command sent after a large removal is answered first."""
import os

from harness import case, check, start

# Both calls are sent at once, the removal first; the answers are recorded as they come.
RACE = """
const [paths, done] = arguments;
const order = [];
const removal = window.__orvane.invoke('delete_paths', {paths}).then(
  r => order.push(['delete_paths', r]), e => order.push(['delete_paths failed', String(e)]));
const quick = window.__orvane.invoke('home_dir', {}).then(
  h => order.push(['home_dir', h]), e => order.push(['home_dir failed', String(e)]));
Promise.all([removal, quick]).then(() => done(order));
"""


@case
def quick_command_during_a_large_delete(build, env):
    big = os.path.join(env["HOME"], "big")
    for d in range(100):
        folder = os.path.join(big, f"d{d:02d}")
        os.makedirs(folder)
        for f in range(1000):
            open(os.path.join(folder, f"f{f:03d}"), "wb").close()
    d = start(build, env)
    try:
        order = d.execute_async(RACE, [big])
        check([name for name, _ in order] == ["home_dir", "delete_paths"],
              f"the answers came as {[name for name, _ in order]}: home_dir waited for the delete of 100,000 files")
        check(order[0][1] == env["HOME"], f"home_dir answered {order[0][1]!r}")
        check(order[1][1] == [{"path": big, "ok": True, "error": None}], f"delete_paths answered {order[1][1]}")
        check(not os.path.exists(big), "the folder is still there")
    finally:
        d.close()
