"""A small W3C WebDriver client over urllib, enough to drive the window through WebKitWebDriver."""
import json
import os
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request


class WebDriverError(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """Starts WebKitWebDriver and one session that launches `binary` with `args`."""

    def __init__(self, binary, args=(), env=None, timeout=30):
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.proc = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.session = None
        deadline = time.monotonic() + timeout
        while True:
            try:
                self._request("GET", "/status", timeout=2)
                break
            except (OSError, WebDriverError):
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    self.close()
                    raise WebDriverError("WebKitWebDriver did not start")
                time.sleep(0.1)
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}}}
        value = self._request("POST", "/session", caps, timeout=timeout)
        self.session = value["sessionId"]

    def _request(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                payload = json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as e:
            try:
                payload = json.loads(e.read())
            except ValueError:
                raise WebDriverError(f"{method} {path}: HTTP {e.code}")
            raise WebDriverError(f"{method} {path}: {payload.get('value')}")
        return payload.get("value")

    def call(self, method, path, body=None, timeout=30):
        return self._request(method, f"/session/{self.session}{path}", body, timeout)

    def execute(self, script, *args):
        return self._script("sync", script, args)

    def execute_async(self, script, *args):
        return self._script("async", script, args)

    def _script(self, kind, script, args):
        # A failure names the script's first line: the driver's own message rarely says which call.
        try:
            return self.call("POST", f"/execute/{kind}", {"script": script, "args": list(args)})
        except WebDriverError as e:
            first = next((line.strip() for line in script.splitlines() if line.strip()), "")
            raise WebDriverError(f"{e} (script: {first[:120]})") from None

    def wait_for(self, script, timeout=20, interval=0.1):
        deadline = time.monotonic() + timeout
        while True:
            value = self.execute(script)
            if value:
                return value
            if time.monotonic() > deadline:
                raise WebDriverError(f"timed out waiting for: {script}")
            time.sleep(interval)

    def _launched(self):
        """The processes the driver started (the window), from every one of its threads."""
        pids = set()
        try:
            for task in os.listdir(f"/proc/{self.proc.pid}/task"):
                with open(f"/proc/{self.proc.pid}/task/{task}/children") as f:
                    pids.update(int(p) for p in f.read().split())
        except OSError:
            pass
        return pids

    def close(self):
        # Deleting the session closes the window, and the driver ends the process it launched once
        # the session is gone, after its answer: a driver stopped at once can leave the window
        # running, and a restart in the same HOME then finds it holding the application's name.
        launched = self._launched()
        if self.session:
            try:
                self._request("DELETE", f"/session/{self.session}", timeout=10)
            except (OSError, WebDriverError):
                pass
            self.session = None
            wait_gone(launched, 10)
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for sig in (signal.SIGTERM, signal.SIGKILL):
            alive = [pid for pid in launched if running(pid)]
            if not alive:
                break
            for pid in alive:
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            wait_gone(alive, 10)


def stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command name (which may hold spaces and parens),
    the state first; None once the process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rfind(")") + 2:].split()


def process_state(pid):
    """The state letter of process `pid` in /proc (R, S, Z for one that ended uncollected...), or
    None once it is gone."""
    fields = stat_fields(pid)
    return fields[0] if fields else None


def running(pid):
    return process_state(pid) not in (None, "Z")


def wait_gone(pids, timeout):
    deadline = time.monotonic() + timeout
    while any(running(pid) for pid in pids) and time.monotonic() < deadline:
        time.sleep(0.05)
