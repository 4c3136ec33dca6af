"""End-to-end cases of the page in the real window: onboarding, settings that outlive a restart, file
names drawn in the page's typeface, panes that keep their state, every pane once without a page error,
and both themes on screen.

Set ORVANE_E2E_SHOTS to a folder to keep the screenshots the theme case takes.
"""
import base64
import os
import unicodedata

from harness import MOUNTED, Failed, case, check, opener_log, start
from webdriver import WebDriverError
import png

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

SIDEBAR_PANES = ["overview", "tree", "treemap", "cleanup", "large-files", "duplicates", "projects",
                 "dev-tools"]

# Errors the page throws or rejects without handling, and what it logs as an error, from here on.
COLLECT_ERRORS = """
if (!window.__pageErrors) {
  window.__pageErrors = [];
  addEventListener('error', e => window.__pageErrors.push('error: ' + (e.message || e.type)));
  addEventListener('unhandledrejection', e => window.__pageErrors.push('rejection: ' + String(e.reason)));
  const log = console.error.bind(console);
  console.error = (...a) => { window.__pageErrors.push('console: ' + a.map(String).join(' ')); log(...a); };
}
"""

ONBOARDING_OPEN = "return !!document.querySelector('.overlay [role=dialog]')"
ONBOARDED = "return localStorage.getItem('orvane.onboarded.v1') === '1'"


def find(d, css):
    return d.call("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]


def click(d, css):
    """A real pointer click, so an overlay in the way fails it the way it would stop a user."""
    d.call("POST", f"/element/{find(d, css)}/click", {})


def type_into(d, css, text):
    d.call("POST", f"/element/{find(d, css)}/value", {"text": text})


def page_ready(d):
    d.wait_for(f"return {MOUNTED}")
    d.execute(COLLECT_ERRORS)
    # The shell opens the onboarding over its first frames unless it was finished before; a start
    # that is to show it waits for it here, so that from now on an absent dialog is really absent.
    # (Counting frames is not enough: on a loaded machine the dialog came three frames later.)
    if not d.execute(ONBOARDED):
        try:
            d.wait_for(ONBOARDING_OPEN)
        except WebDriverError:
            raise Failed("the onboarding was never finished and did not open") from None


def go(d, pane):
    if pane == "settings":
        click(d, ".sidebar-foot .nav-item")
    else:
        click(d, f".sidebar .nav .nav-item:nth-child({SIDEBAR_PANES.index(pane) + 1})")
    d.wait_for(f"return !!document.querySelector('.pane[data-pane=\"{pane}\"]:not(.hidden)')")


def finish_onboarding(d):
    d.wait_for(ONBOARDING_OPEN)
    for _ in range(3):  # next, next, finish: the last button of the footer each time
        click(d, ".overlay .foot .nav button:last-child")
    d.wait_for("return !document.querySelector('.overlay')")


# What names macOS on a screen, in either language: its words, places and settings. Xcode is named
# only in the line that stands in its card's place and says the card is for macOS. The text read is
# what shows (`innerText`), or all of it, hidden steps included (`textContent`), and the names and
# tooltips of the controls.
MAC_NAMED = r"""
const [css, property] = arguments;
const words = /\b(mac|macos|macintosh|finder|xcode)\b|system settings|docker desktop|full disk access|privacy & security|x-apple|~\/library|맥|파인더|시스템 설정|전체 디스크|개인정보 보호/gi;
const root = document.querySelector(css);
const line = root.querySelector('.xcode-line');
const said = [line ? root[property].replace(line[property], '') : root[property]];
for (const e of root.querySelectorAll('[aria-label], [title], [placeholder]'))
  for (const a of ['aria-label', 'title', 'placeholder']) if (e.hasAttribute(a)) said.push(e.getAttribute(a));
// Each word found, with a little of the text around it.
return said.flatMap(s => [...s.matchAll(words)].map(m => s.slice(Math.max(0, m.index - 30), m.index + m[0].length + 30)));
"""


def mac_named(d, css="body", property="innerText"):
    return d.execute(MAC_NAMED, css, property)


def page_errors(d):
    return d.execute("return window.__pageErrors || []")


def run_overview(d):
    """Scans the (tiny) temporary HOME from the overview and waits for its finished summary."""
    go(d, "overview")
    click(d, ".overview .idle button")
    d.wait_for("return !!document.querySelector('.overview .summary, .overview .error')", timeout=30)
    failure = d.execute("const e = document.querySelector('.overview .error'); return e && e.textContent")
    check(not failure, f"the overview of HOME failed: {failure}")


def settings_control(d, group):
    """The buttons of the settings' segmented control `group`: 0 theme (light, dark, system),
    1 language (Korean, English)."""
    return d.execute("return [...document.querySelectorAll('.settings .segmented')[arguments[0]]"
                     ".querySelectorAll('.seg')]", group)


def choose(d, group, index):
    d.call("POST", f"/element/{settings_control(d, group)[index][ELEMENT]}/click", {})


def chosen(d, group):
    return d.execute("return document.querySelectorAll('.settings .segmented')[arguments[0]]"
                     ".querySelector('.seg.selected').textContent.trim()", group)


def settings_control_label(d, group, index):
    return d.execute("return arguments[0].textContent.trim()", settings_control(d, group)[index])


@case
def font_loaded(build, env):
    """The page's own face is loaded and covers the Korean texts (the shipped font is a cut of the
    whole one)."""
    d = start(build, env)
    try:
        page_ready(d)
        d.wait_for("return document.fonts.status === 'loaded'")
        fonts = d.execute("""
            return {faces: [...document.fonts].map(f => [f.family.replace(/"/g, ''), f.status]),
                    korean: document.fonts.check('15px "Pretendard Variable"', '디스크 트리 휴지통으로 이동')}
        """)
        check(["Pretendard Variable", "loaded"] in fonts["faces"], f"the page's face did not load: {fonts}")
        check(fonts["korean"], "the page's face does not cover its Korean texts")
    finally:
        d.close()


# The names of the disk tree and the large-file list that the page's first face cannot draw (syllables
# outside the common set) or could draw only as separate letters (one kept decomposed, as a Mac
# keeps it).
RARE_NAMES = ["뷁 강의 녹화.mkv", "똠방각하", "쀍", unicodedata.normalize("NFD", "맥에서 온 폴더")]
WHOLE_FONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ui", "node_modules",
                          "pretendard", "dist", "web", "variable", "woff2", "PretendardVariable.woff2")
# The state of the page's second face, the one of the Hangul syllables.
SECOND_FACE = ("[...document.fonts].filter(f => f.family.replace(/\"/g, '') === 'Pretendard Variable'"
               " && /^U\\+AC00-D7A3$/i.test(f.unicodeRange)).map(f => f.status).join()")
ADD_WHOLE_FONT = """
const [data, done] = arguments;
const bytes = Uint8Array.from(atob(data), c => c.charCodeAt(0));
const face = new FontFace('E2E Whole', bytes.buffer, {weight: '45 920'});
document.fonts.add(face);
face.load().then(() => done(true), e => done(String(e)));
"""


def ink(picture, rect):
    """The pixels inside `rect` of a decoded screenshot that differ from the rectangle's first one (its
    background), by position within it."""
    width, height, channels, rows = picture
    left, top, right, bottom = rect
    ground = rows[top][left * channels:left * channels + 3]
    return {(x - left, y - top) for y in range(top, bottom) for x in range(left, right)
            if max(abs(rows[y][x * channels + k] - ground[k]) for k in range(3)) > 48}


def drawn_as_whole_font(d, css, what):
    """Each element of `css` looks as it does with its text set in the whole typeface: what the page
    drew is compared, pixel by pixel, with the same elements drawn again in the whole font. A box,
    another font's glyph or a letter where a syllable belongs changes the picture."""
    boxes = d.execute(f"""return [...document.querySelectorAll("{css}")].map(e => {{
        const r = e.getBoundingClientRect();
        return [e.textContent, Math.floor(r.left), Math.floor(r.top), Math.ceil(r.right), Math.ceil(r.bottom)]; }})""")
    check(boxes, f"no {what} drawn")
    settled(d)
    page = png.decode(base64.b64decode(d.call("GET", "/screenshot")))
    d.execute(f"for (const e of document.querySelectorAll(\"{css}\")) e.style.fontFamily = 'E2E Whole'")
    settled(d)
    whole = png.decode(base64.b64decode(d.call("GET", "/screenshot")))
    d.execute(f"for (const e of document.querySelectorAll(\"{css}\")) e.style.fontFamily = ''")
    for text, *rect in boxes:
        ours, theirs = ink(page, rect), ink(whole, rect)
        check(len(theirs) > 20, f"{what} {text!r}: nothing drawn in the whole typeface")
        differ = len(ours ^ theirs)
        check(differ <= len(theirs) // 50,
              f"{what} {text!r}: {differ} of {len(theirs)} pixels differ from the whole typeface")


@case
def file_names_draw(build, env):
    """Names with rare syllables and a decomposed one draw every glyph in the page's typeface, in the
    disk tree and in the large-file list; the face that holds them is not fetched for the first screen."""
    check(os.path.exists(WHOLE_FONT), f"the whole typeface is missing: {WHOLE_FONT} (npm ci in ui)")
    home = env["HOME"]
    for name in RARE_NAMES:
        # Allocated without being written: over the large-file list's smallest limit at no cost.
        with open(os.path.join(home, name), "wb") as f:
            os.posix_fallocate(f.fileno(), 0, 101_000_000)
    composed = sorted(unicodedata.normalize("NFC", n) for n in RARE_NAMES)
    with open(WHOLE_FONT, "rb") as f:
        whole = base64.b64encode(f.read()).decode()
    d = start(build, env)
    try:
        # The first screen in either language: every Korean text of the page is drawn by the first
        # face, which holds its syllables.
        for lang in ("the start's language", "Korean"):
            page_ready(d)
            state = d.execute(f"return {SECOND_FACE}")
            check(state == "unloaded", f"the first screen in {lang} fetched the second face ({state})")
            if lang != "Korean":
                d.execute("localStorage.setItem('orvane-locale', 'ko'); location.reload()")
                d.wait_for("return document.documentElement.lang === 'ko' && document.readyState === 'complete'")
        finish_onboarding(d)
        check(d.execute_async(ADD_WHOLE_FONT, whole) is True, "the whole typeface did not load into the page")
        go(d, "tree")
        # The home holds the window's own folders too (its data, the web view's caches).
        tree = ".pane[data-pane=tree] .row .name:not([title^='.'])"
        d.wait_for(f"return !document.querySelector('.pane[data-pane=tree] .progress') && "
                   f"document.querySelectorAll(\"{tree}\").length === {len(RARE_NAMES)}", timeout=30)
        rows = d.execute(f"return [...document.querySelectorAll(\"{tree}\")].map(n => [n.textContent, n.title])")
        check(sorted(text for text, _ in rows) == composed, f"the tree shows {rows}")
        check(sorted(title for _, title in rows) == sorted(RARE_NAMES), f"the tree's tooltips are {rows}")
        d.wait_for(f"return {SECOND_FACE} === 'loaded'")
        drawn_as_whole_font(d, tree, "the tree's")
        go(d, "large-files")
        large = ".pane[data-pane=large-files] .file-row"
        d.wait_for(f"return document.querySelectorAll('{large}').length === {len(RARE_NAMES)} && "
                   "!document.querySelector('.pane[data-pane=large-files] .progress')", timeout=30)
        names = d.execute(f"return [...document.querySelectorAll('{large} .ls-name')].map(n => n.textContent).sort()")
        check(names == composed, f"the large-file list shows {names}")
        drawn_as_whole_font(d, f"{large} .ls-name, {large} .path-tail .text", "the large-file list's name")
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


ACCESS_STEP = ".overlay .step:not(.off)"


@case
def onboarding_once(build, env):
    """The first start's dialog, whose access step finds the fresh home readable; it does not come
    back once finished, and read again from the settings it names nothing of macOS in either language."""
    d = start(build, env)
    try:
        page_ready(d)
        check(d.execute(ONBOARDING_OPEN), "the first start shows no onboarding")
        for _ in range(2):
            click(d, ".overlay .foot .nav button:last-child")
        d.wait_for(f"return !!document.querySelector('{ACCESS_STEP} .badge.safe')")
        badge = d.execute(f"return document.querySelector('{ACCESS_STEP} .badge').textContent.trim()")
        check(badge in ("Home folder readable", "홈 폴더를 읽을 수 있음"), f"the access step reads {badge!r}")
        click(d, ".overlay .foot .nav button:last-child")
        d.wait_for("return !document.querySelector('.overlay')")
        stored = d.execute("return localStorage.getItem('orvane.onboarded.v1')")
        check(stored == "1", f"finishing the onboarding stored {stored!r}")
    finally:
        d.close()
    d = start(build, env)
    try:
        page_ready(d)
        check(not d.execute(ONBOARDING_OPEN), "the onboarding came back after it was finished")
        click(d, ".sidebar .nav .nav-item:nth-child(1)")  # nothing covers the shell
        for lang_index in (0, 1):
            go(d, "settings")
            choose(d, 1, lang_index)
            click(d, ".settings .replay button")
            d.wait_for(ONBOARDING_OPEN)
            named = mac_named(d, ".overlay [role=dialog]", "textContent")
            check(named == [], f"the onboarding names macOS things: {named}")
            click(d, ".overlay .head button")
            d.wait_for("return !document.querySelector('.overlay')")
        check(opener_log(env) == [], f"the onboarding opened {opener_log(env)}")
    finally:
        d.close()


def look(d):
    """Theme attribute, document language, the sidebar's texts and the settings' heading."""
    return d.execute("return [document.documentElement.getAttribute('data-theme'), document.documentElement.lang,"
                     "[...document.querySelectorAll('.sidebar .nav-item span')].map(s => s.textContent),"
                     "(document.querySelector('.settings h1') || {}).textContent]")


ENGLISH_NAV = ["Overview", "Disk Tree", "Treemap", "Cleanup", "Large Files", "Duplicates", "Projects",
               "Dev Tools", "Settings"]
KOREAN_NAV_FIRST, KOREAN_SETTINGS = "개요", "설정"


@case
def settings_survive_restart(build, env):
    # Both ways round, so the case means something whatever language the system would pick.
    steps = [(1, 1, "dark", ENGLISH_NAV[0], "Settings"), (0, 0, "light", KOREAN_NAV_FIRST, KOREAN_SETTINGS)]
    for theme_index, lang_index, theme, first_nav, heading in steps:
        d = start(build, env)
        try:
            page_ready(d)
            if d.execute(ONBOARDING_OPEN):
                finish_onboarding(d)
            go(d, "settings")
            choose(d, 0, theme_index)
            choose(d, 1, lang_index)
            got = look(d)
            check(got[0] == theme, f"choosing {theme} left the theme at {got[0]}")
            check(got[2][0] == first_nav and got[3] == heading, f"the page did not switch language: {got[2:]}")
            if first_nav == ENGLISH_NAV[0]:
                check(got[2] == ENGLISH_NAV, f"sidebar in English reads {got[2]}")
            check(got[1] == ("en" if lang_index else "ko"), f"the document's lang follows the language: {got[1]}")
            check(page_errors(d) == [], f"page errors: {page_errors(d)}")
        finally:
            d.close()
        d = start(build, env)
        try:
            page_ready(d)
            check(not d.execute(ONBOARDING_OPEN), "the onboarding came back")
            before = look(d)
            check(before[0] == theme and before[2][0] == first_nav and before[1] == ("en" if lang_index else "ko"),
                  f"after a restart: theme {before[0]}, lang {before[1]}, sidebar {before[2]}")
            go(d, "settings")
            got = look(d)
            check(got[3] == heading, f"the settings heading after a restart reads {got[3]!r}")
            check(chosen(d, 0) == settings_control_label(d, 0, theme_index), "the theme choice is not shown")
            check(chosen(d, 1) == settings_control_label(d, 1, lang_index), "the language choice is not shown")
        finally:
            d.close()


@case
def panes_keep_state(build, env):
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        go(d, "tree")
        # The disk tree shows the (tiny) HOME on its own; its filters come with the first answer.
        d.wait_for("return !!document.querySelector('.pane[data-pane=tree] .filters input')", timeout=30)
        type_into(d, ".pane[data-pane=tree] .filters input", "needle")
        sort = d.execute("return [...document.querySelectorAll('.pane[data-pane=tree] .filters .segmented')[0]"
                         ".querySelectorAll('.seg')]")
        d.call("POST", f"/element/{sort[1][ELEMENT]}/click", {})
        state = ("const p = document.querySelector('.pane[data-pane=tree]');"
                 "return [p.querySelector('.filters input').value,"
                 "[...p.querySelectorAll('.filters .seg')].map(s => s.classList.contains('selected'))]")
        wanted = d.execute(state)
        check(wanted[0] == "needle" and wanted[1][:2] == [False, True], f"the tree's filters read {wanted}")
        d.execute("document.querySelector('.pane[data-pane=tree]').__mark = 'kept'")
        for other in ["settings", "overview", "large-files"]:
            go(d, other)
            check(d.execute("return !!document.querySelector('.pane[data-pane=tree]')"),
                  f"the tree's pane is gone beside {other}")
            check(d.execute("return getComputedStyle(document.querySelector('.pane[data-pane=tree]')).display")
                  == "none", f"the tree shows beside {other}")
            go(d, "tree")
            check(d.execute(state) == wanted, f"after {other} the tree's filters read {d.execute(state)}")
        check(d.execute("return document.querySelector('.pane[data-pane=tree]').__mark") == "kept",
              "the tree's pane was built anew")
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


@case
def every_pane_once(build, env):
    d = start(build, env)
    try:
        page_ready(d)
        # The collector must see what the page would throw; a probe of each kind proves it.
        d.execute("setTimeout(() => { throw new Error('probe'); }); Promise.reject('probe');")
        d.wait_for("return window.__pageErrors.length >= 2")
        d.execute("window.__pageErrors.length = 0")
        finish_onboarding(d)
        run_overview(d)
        for pane in SIDEBAR_PANES + ["settings"]:
            go(d, pane)
            title = d.execute("return document.querySelector('.topbar .title').textContent")
            label = d.execute("return document.querySelector('.sidebar .nav-item.active span').textContent")
            check(title == label, f"{pane}: the title {title!r} is not the active item {label!r}")
            empty = d.execute("return document.querySelector('.pane[data-pane=\"' + arguments[0] + '\"]')"
                              ".textContent.trim() === ''", pane)
            check(not empty, f"{pane}: the pane shows nothing")
        go(d, "overview")
        check(d.execute("return !!document.querySelector('.overview .summary')"), "the overview lost its result")
        check(len(d.execute("return document.querySelectorAll('.pane')")) == len(SIDEBAR_PANES) + 1,
              "not every pane was kept")
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()


def settled(d):
    """Waits for the page's transitions to end and for one more frame, so a screenshot shows the end state."""
    d.wait_for("return document.getAnimations().length === 0")
    d.execute_async("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")


def shot(d, name):
    data = base64.b64decode(d.call("GET", "/screenshot"))
    folder = os.environ.get("ORVANE_E2E_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(data)
    width, height, channels, rows = png.decode(data)
    total = count = 0
    for row in rows[::8]:
        for x in range(0, width, 8):
            r, g, b = row[x * channels:x * channels + 3]
            total += 0.2126 * r + 0.7152 * g + 0.0722 * b
            count += 1
    return total / count


@case
def themes_on_screen(build, env):
    d = start(build, env)
    try:
        page_ready(d)
        finish_onboarding(d)
        go(d, "settings")
        choose(d, 1, 0)  # Korean, so the screenshots show its glyphs
        brightness = {}
        for index, theme in [(0, "light"), (1, "dark")]:
            go(d, "settings")
            choose(d, 0, index)
            d.wait_for(f"return document.documentElement.getAttribute('data-theme') === '{theme}'")
            settled(d)
            brightness["settings-" + theme] = shot(d, "settings-" + theme)
            if theme == "light":
                run_overview(d)
            else:
                go(d, "overview")
            settled(d)
            brightness["shell-" + theme] = shot(d, "shell-" + theme)
        for screen in ["settings", "shell"]:
            light, dark = brightness[screen + "-light"], brightness[screen + "-dark"]
            check(dark < light - 60, f"{screen}: the dark theme is not darker on screen ({dark:.0f} vs {light:.0f})")
        check(page_errors(d) == [], f"page errors: {page_errors(d)}")
    finally:
        d.close()
