// Events of a scan arrive one task each; drawing after every one of them is what
// froze the page. A batch collects them and hands them over once per frame.

type FrameRequest = (run: () => void) => void;

const nextFrame: FrameRequest = (run) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => run());
  else setTimeout(run, 16);
};

/**
 * Queues items and applies them together at the next frame. `flush` applies
 * what is queued at once: the end of a run, and every read from outside the
 * drawing (an action, a test) must see everything that has arrived.
 */
export class FrameBatch<T> {
  #queue: T[] = [];
  #scheduled = false;

  constructor(private readonly apply: (batch: T[]) => void) {}

  push(item: T): void {
    this.#queue.push(item);
    if (this.#scheduled) return;
    this.#scheduled = true;
    nextFrame(() => {
      this.#scheduled = false;
      this.flush();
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
