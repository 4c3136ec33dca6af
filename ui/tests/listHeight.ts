/**
 * jsdom lays nothing out, so a virtual list's box would have no height at all.
 * Its box reports this height instead: tall enough by default to draw every
 * row of the small lists the screen tests use; tests of the windowing itself
 * set a window of their own before mounting.
 */
export const listBox = { height: 1_000_000 };

// A suite run outside the browser environment has no elements to lay out.
if (typeof HTMLElement === 'function') {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this.classList.contains('vlist') ? listBox.height : 0;
    },
  });
}
