import { SvelteMap } from 'svelte/reactivity';

/**
 * The bars along the window's bottom edge (a list screen's footer with its removal buttons),
 * by their drawn height: notifications stand above the tallest, so they never cover its
 * controls. A bar of a hidden pane is drawn 0 px high and counts for nothing.
 */
class BottomBars {
  #heights = new SvelteMap<Element, number>();

  /** The height notifications keep clear of, 0 with no bar shown. */
  get height(): number {
    let most = 0;
    for (const height of this.#heights.values()) most = Math.max(most, height);
    return most;
  }

  /** An attachment for such a bar. */
  readonly bar = (node: HTMLElement) => {
    const heights = this.#heights;
    heights.set(node, node.offsetHeight);
    if (typeof ResizeObserver !== 'function') return () => void heights.delete(node);
    const observer = new ResizeObserver(([entry]) => {
      const box = entry.borderBoxSize?.[0];
      heights.set(node, box ? box.blockSize : node.offsetHeight);
    });
    observer.observe(node);
    return () => {
      observer.disconnect();
      heights.delete(node);
    };
  };
}

export const bottomBars = new BottomBars();
