import { flushSync } from 'svelte';

// Events of a scan arrive one task each; drawing after every one of them is what
// froze the page. A batch collects them and hands them over once per frame.

type FrameRequest = (run: () => void) => void;

const nextFrame: FrameRequest = (run) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => run());
  else setTimeout(run, 16);
};

// A paced batch whose update (drawing the list included) took longer than this
// holds the next one back for as long again: on a long list every batch costs a
// pass over the whole list, and half of the time stays for painting and input.
const PACED_FROM_MS = 8;

/**
 * Queues items and applies them together at the next frame. `flush` applies
 * what is queued at once: the end of a run, and every read from outside the
 * drawing (an action, a test) must see everything that has arrived.
 */
export class FrameBatch<T> {
  #queue: T[] = [];
  #scheduled = false;
  #heldUntil = 0;

  constructor(
    private readonly apply: (batch: T[]) => void,
    private readonly paced = false,
  ) {}

  push(item: T): void {
    this.#queue.push(item);
    if (!this.#scheduled) this.#schedule();
  }

  #schedule(): void {
    this.#scheduled = true;
    nextFrame(() => {
      this.#scheduled = false;
      if (this.#queue.length === 0) return;
      if (!this.paced) return this.flush();
      const start = performance.now();
      if (start < this.#heldUntil) return this.#schedule();
      this.flush();
      // The update is drawn now rather than after this callback, so its cost is known.
      flushSync();
      const end = performance.now();
      this.#heldUntil = end - start > PACED_FROM_MS ? end + (end - start) : 0;
    });
  }

  get pending(): boolean {
    return this.#queue.length > 0;
  }

  flush(): void {
    if (this.#queue.length === 0) return;
    const batch = this.#queue;
    this.#queue = [];
    this.apply(batch);
  }

  /** Forgets what is queued: the run it belongs to is over. */
  drop(): void {
    this.#queue = [];
  }
}

/**
 * Flushes `batch` when read from outside a reactive context. Inside one (a
 * template, a derived value) writing state is not allowed, and the frame
 * brings the update anyway.
 */
export function current<T>(batch: FrameBatch<T>): void {
  if (batch.pending && !$effect.tracking()) batch.flush();
}
