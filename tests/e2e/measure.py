"""Start-up time to first paint and memory (PSS) of the window, under whatever display it is given.

  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- python3 tests/e2e/measure.py <build-dir> [runs]

The build must have ORVANE_TEST_AUTOMATION on. Start-up is measured from the process's start time
(/proc, 10 ms resolution) to the page's first contentful paint (Paint Timing); PSS is summed over the
window's process and the web and network processes it started, once the page has settled.
"""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import bus_query, start, wait_bus_owner  # noqa: E402


def boot_time():
    with open("/proc/stat") as f:
        for line in f:
            if line.startswith("btime "):
                return int(line.split()[1])
    raise RuntimeError("no btime")


def start_epoch(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return boot_time() + int(fields[19]) / os.sysconf("SC_CLK_TCK")


def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            out.append(int(entry))
    return out


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def name(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def one_run(build):
    env = dict(os.environ, HOME=tempfile.mkdtemp(prefix="orvane-measure."))
    env.pop("XDG_DATA_HOME", None)
    env.pop("XDG_CACHE_HOME", None)
    d = start(build, env)
    try:
        wait_bus_owner(env)
        pid = int(bus_query(env, "GetConnectionUnixProcessID"))
        paint = d.wait_for("""
            const e = performance.getEntriesByType('paint').find(p => p.name === 'first-contentful-paint');
            return e ? performance.timeOrigin + e.startTime : 0;""")
        startup_ms = paint - start_epoch(pid) * 1000
        time.sleep(2)
        procs = [pid] + children(pid)
        pss = {f"{name(p)}[{p}]": pss_kib(p) for p in procs}
        return startup_ms, pss
    finally:
        d.close()


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    startups, totals = [], []
    for _ in range(runs):
        ms, pss = one_run(build)
        startups.append(ms)
        totals.append(sum(pss.values()))
        print(f"first paint after {ms:.0f} ms; PSS " + ", ".join(f"{k} {v / 1024:.1f} MiB" for k, v in pss.items()))
    print(f"median: first paint {statistics.median(startups):.0f} ms, "
          f"PSS total {statistics.median(totals) / 1024:.1f} MiB over {runs} runs")


if __name__ == "__main__":
    main()
