"""The update banner in the real window, offered by a loopback update server: the frame and the
banner share the window, the banner keeps one height in every state and its text reads in both
themes."""
import base64
import json
import os
import platform
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import case, check, start
from page_cases import click, finish_onboarding, page_ready, page_errors

DOWNLOAD_LENGTH = 1_000_000
SENT_BEFORE_STALL = 300_000  # past the facility's first progress step, so a percent shows


class UpdateServer:
    """Offers version 9.9.0 and stalls its download until `release` is called, then cuts it short."""

    def __init__(self):
        self.go_on = threading.Event()
        outer = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path.startswith("/products/orvane/updater/"):
                    body = json.dumps(outer.description()).encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                elif self.path == "/download/orvane":
                    self.send_response(200)
                    self.send_header("Content-Length", str(DOWNLOAD_LENGTH))
                    self.end_headers()
                    self.wfile.write(b"N" * SENT_BEFORE_STALL)
                    self.wfile.flush()
                    outer.go_on.wait(60)
                    self.close_connection = True
                else:
                    self.send_response(404)
                    self.end_headers()

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def description(self):
        # The signature never verifies: the case ends with the download failing, nothing installed.
        signature = ("untrusted comment: x\n" + base64.b64encode(b"Ed" + bytes(72)).decode() +
                     "\ntrusted comment: version:9.9.0\n" + base64.b64encode(bytes(64)).decode() + "\n")
        return {"version": "9.9.0", "notes": "", "platforms": {
            f"linux-{platform.machine()}": {"url": self.base + "/download/orvane",
                                            "signature": base64.b64encode(signature.encode()).decode()}}}

    def release(self):
        self.go_on.set()

    def close(self):
        self.go_on.set()
        self.httpd.shutdown()


def public_key_setting():
    key_file = "untrusted comment: e2e key\n" + base64.b64encode(b"Ed" + bytes(8) + bytes(range(32))).decode() + "\n"
    return base64.b64encode(key_file.encode()).decode()


BANNER_STATE = """
const b = document.querySelector('.quellin-update-banner');
if (!b) return null;
const app = document.querySelector('.app').getBoundingClientRect();
const foot = document.querySelector('.sidebar-foot .nav-item').getBoundingClientRect();
return {height: b.getBoundingClientRect().height, text: b.textContent.replace(/\\s+/g, ' ').trim(),
        appTop: app.top, appBottom: app.bottom, footBottom: foot.bottom, view: innerHeight};
"""

# WCAG contrast of the banner's text against the banner's own background.
TEXT_CONTRAST = """
const rgb = c => c.match(/[\\d.]+/g).slice(0, 3).map(Number);
const lum = c => { const [r, g, b] = rgb(c).map(v => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
                   return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
const b = document.querySelector('.quellin-update-banner');
const text = getComputedStyle(b.querySelector('.quellin-update-content span')).color;
const [l1, l2] = [lum(text), lum(getComputedStyle(b).backgroundColor)].sort((x, y) => y - x);
return (l1 + 0.05) / (l2 + 0.05);
"""


def check_fits(state, what):
    check(state["appTop"] == state["height"], f"{what}: the frame starts at {state['appTop']}, "
          f"not under the {state['height']} px banner")
    check(state["appBottom"] == state["view"], f"{what}: the frame ends at {state['appBottom']} "
          f"in a {state['view']} px view")
    check(state["footBottom"] <= state["view"], f"{what}: the settings button ends at {state['footBottom']} "
          f"in a {state['view']} px view")


@case
def update_banner_layout(build, env):
    server = UpdateServer()
    target = os.path.join(env["HOME"], "update-target")
    with open(target, "w") as f:
        f.write("old program")
    env = dict(env, ORVANE_TEST_UPDATE_ENDPOINT=server.base + "/products/orvane/updater/{{target}}/{{arch}}/"
               "{{current_version}}/", ORVANE_TEST_UPDATE_PUBKEY=public_key_setting(),
               ORVANE_TEST_UPDATE_TARGET=target)
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        d.wait_for("return !!document.querySelector('.quellin-update-banner .quellin-update-download')")
        idle = d.execute(BANNER_STATE)
        check(idle["text"].startswith("New version v9.9.0 is available."), f"the banner reads {idle['text']!r}")
        for width, height in [(800, 600), (1000, 700)]:
            d.call("POST", "/window/rect", {"width": width, "height": height})
            d.wait_for(f"return innerHeight === {height}")
            check_fits(d.execute(BANNER_STATE), f"{width}x{height}")
        for theme in ["light", "dark"]:
            d.execute(f"document.documentElement.setAttribute('data-theme', '{theme}')")
            contrast = d.execute(TEXT_CONTRAST)
            check(contrast >= 4.5, f"{theme}: the banner's text has a contrast of {contrast:.1f} on its background")

        click(d, ".quellin-update-banner .quellin-update-download")
        d.wait_for("return /Downloading v9\\.9\\.0 \\d+%/.test(document.querySelector('.quellin-update-banner')"
                   ".textContent)", timeout=30)
        downloading = d.execute(BANNER_STATE)
        check(downloading["height"] == idle["height"],
              f"the banner is {downloading['height']} px while downloading, {idle['height']} px before")
        check_fits(downloading, "downloading")

        server.release()
        d.wait_for("return !!document.querySelector('.quellin-update-banner .quellin-update-error')", timeout=30)
        failed = d.execute(BANNER_STATE)
        check(failed["height"] == idle["height"], f"the banner is {failed['height']} px after a failure")
        with open(target) as f:
            check(f.read() == "old program", "a failed update touched the target")
        # The failed download is reported as an error by the page itself; nothing else went wrong.
        errors = [e for e in page_errors(d) if "[updater]" not in e]
        check(errors == [], f"page errors: {errors}")
    finally:
        d.close()
        server.close()
