"""What the window draws, by its boxes: which controls something else covers, which a box that does
not scroll cuts, and whether a box lies wholly in sight or wholly out of it."""

# `sight(el)`: the part of the element's box in sight (within every clipping box around it and the
# window), and whether a scrolling box is among those that clip it (then part of it may lie out of
# sight by design).
SIGHT = r"""
const sight = (el) => {
  const box = el.getBoundingClientRect();
  let r = {left: box.left, top: box.top, right: box.right, bottom: box.bottom};
  let scrolls = false;
  for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
    const s = getComputedStyle(a);
    if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
    if (/auto|scroll/.test(s.overflowX + ' ' + s.overflowY)) scrolls = true;
    const q = a.getBoundingClientRect();
    const left = q.left + a.clientLeft, top = q.top + a.clientTop;
    r = {left: Math.max(r.left, left), top: Math.max(r.top, top),
         right: Math.min(r.right, left + a.clientWidth), bottom: Math.min(r.bottom, top + a.clientHeight)};
  }
  r = {left: Math.max(r.left, 0), top: Math.max(r.top, 0), right: Math.min(r.right, innerWidth),
       bottom: Math.min(r.bottom, innerHeight)};
  const empty = r.right - r.left < 0.5 || r.bottom - r.top < 0.5;
  const whole = !empty && r.left <= box.left + 0.5 && r.top <= box.top + 0.5 && r.right >= box.right - 0.5 &&
    r.bottom >= box.bottom - 0.5;
  return {box, r, empty, whole, scrolls};
};
"""

# The controls under `root` that are drawn, each either covered by something else at the middle of
# its part in sight, or cut by a box that does not scroll (or by the window's edge).
FAULTS = SIGHT + r"""
const root = document.querySelector(arguments[0]);
const name = (el) => (el.getAttribute('aria-label') || el.textContent.trim() || el.className.baseVal ||
  el.className || el.tagName).slice(0, 40);
const faults = [];
for (const el of root.querySelectorAll('button, input, a[href], [role=checkbox], [role=radio], [role=treeitem]')) {
  if (el.closest('[inert]') || getComputedStyle(el).visibility === 'hidden') continue;
  const s = sight(el);
  if (s.box.width === 0 || s.box.height === 0 || s.empty) continue;
  if (!s.whole && !s.scrolls) faults.push(`cut: ${name(el)} ${JSON.stringify(s.box)}`);
  const x = (s.r.left + s.r.right) / 2, y = (s.r.top + s.r.bottom) / 2;
  const hit = document.elementFromPoint(x, y);
  if (hit && hit !== el && !el.contains(hit))
    faults.push(`covered: ${name(el)} at ${Math.round(x)},${Math.round(y)} by ${name(hit)}`);
}
return faults;
"""

# The boxes of `selector` under `root`, each in sight wholly, not at all, or in part (its text and
# box, as a fault); a box whose own text runs past it (cut with an ellipsis) is in sight in part.
WHOLE_OR_ABSENT = SIGHT + r"""
const [rootCss, selector] = arguments;
const out = {whole: 0, absent: 0, partial: []};
for (const el of document.querySelector(rootCss).querySelectorAll(selector)) {
  const s = sight(el);
  if (s.whole && el.scrollWidth <= el.clientWidth + 0.5) out.whole++;
  else if (s.empty) out.absent++;
  else out.partial.push(`${el.textContent} ${JSON.stringify(s.box)} in sight ${JSON.stringify(s.r)}`);
}
return out;
"""


def faults(d, root_css):
    """The covered and cut controls under `root_css`, as texts."""
    return d.execute(FAULTS, root_css)


def whole_or_absent(d, root_css, selector):
    return d.execute(WHOLE_OR_ABSENT, root_css, selector)


def rect(d, css):
    """The element's box: left, top, right, bottom, width, height."""
    return d.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                     "return [r.left, r.top, r.right, r.bottom, r.width, r.height]", css)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]
