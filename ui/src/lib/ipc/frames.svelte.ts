import { flushSync } from 'svelte';

// The window hands events over in runs, one task each; drawing after every
// event of a run is what froze the page. A batch collects them and hands them
// over once per frame.
//
// The window sends the next run only once the promises the listeners handed
// back have settled, and a command's answer comes after the run: a listener's
// work that waited on an answer would hold the channel for good. So the only
// promises a listener may hand back are made here, by a batch and by sliced
// work, and settle on frames and tasks alone; the client refuses any other.

declare const PACED: unique symbol;
/** Work handed back to the window's run: settles by frames and tasks, never by a command's answer. */
export type Paced<T = unknown> = Promise<T> & { readonly [PACED]: true };

const pacedWork = new WeakSet<Promise<unknown>>();

function madePaced<T>(promise: Promise<T>): Paced<T> {
  pacedWork.add(promise);
  return promise as Paced<T>;
}

/** Whether `work` was made here, and so may hold the window's run. */
export function isPaced(work: unknown): work is Paced {
  return work instanceof Promise && pacedWork.has(work);
}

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
 * Runs `work` in a task of its own once the next frame has been painted: what a screen starts as it
 * opens waits for the screen's first frame, which would otherwise wait for it. A hidden page draws
 * no frames (and would wait for them until shown), so there it runs at once.
 */
export function afterPaint(work: () => void): void {
  if (typeof requestAnimationFrame !== 'function' || document.visibilityState !== 'visible') return work();
  requestAnimationFrame(() => soon(work));
}

/**
 * Queues items and applies them together at the next frame. `flush` applies
 * what is queued at once: the end of a run, and an action that must see
 * everything that has arrived.
 */
export class FrameBatch<T> {
  #queue: T[] = [];
  #scheduled = false;
  #heldUntil = 0;
  #applied: { promise: Paced<void>; resolve: () => void } | null = null;
  /** What waits for the queued items to be applied, run right after them. */
  #then: (() => void)[] = [];

  constructor(
    private readonly apply: (batch: T[]) => void,
    private readonly paced = false,
  ) {}

  /** Queues the item; the promise settles once it is applied (or dropped), the same for a whole batch. */
  push(item: T): Paced<void> {
    this.#queue.push(item);
    if (!this.#scheduled) this.#schedule();
    if (!this.#applied) {
      let resolve!: () => void;
      const promise = madePaced(new Promise<void>((r) => (resolve = r)));
      this.#applied = { promise, resolve };
    }
    return this.#applied.promise;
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

  flush(): void {
    const applied = this.#applied;
    const then = this.#then;
    this.#applied = null;
    this.#then = [];
    if (this.#queue.length > 0) {
      const batch = this.#queue;
      this.#queue = [];
      this.apply(batch);
    }
    for (const run of then) run();
    applied?.resolve();
  }

  /**
   * Runs `run` right after the queued items are applied, in the same update: at once when nothing
   * is queued, else with the batch (whose promise it hands back). Forgotten when the queue is dropped.
   */
  afterApplied(run: () => void): Paced<void> | undefined {
    if (this.#queue.length === 0) {
      run();
      return undefined;
    }
    this.#then.push(run);
    return this.#applied!.promise;
  }

  /** Forgets what is queued: the run it belongs to is over. */
  drop(): void {
    this.#queue = [];
    this.#then = [];
    this.#applied?.resolve();
    this.#applied = null;
  }
}

// What a slice of work between frames may take.
const SLICE_MS = 8;

// Runs `go` in a task of its own soon: a message rather than a timer, which a
// chain of timers would hold back by 4 ms or more each time.
function soon(go: () => void): void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => (channel.port1.close(), go());
  channel.port2.postMessage(0);
}

/**
 * Runs `steps` (each `next` a bounded piece of work) in slices of about 8 ms,
 * letting the page draw between them, until it is done or `wanted` turns
 * false (then the result is null). Work that fits in the first slice is done
 * at once and its result given directly.
 */
export function sliced<R>(steps: Iterator<unknown, R>, wanted: () => boolean): R | Paced<R | null> {
  const slice = (): IteratorResult<unknown, R> => {
    const until = performance.now() + SLICE_MS;
    for (;;) {
      const step = steps.next();
      if (step.done || performance.now() >= until) return step;
    }
  };
  const first = slice();
  if (first.done) return first.value;
  return madePaced(new Promise<R | null>((resolve) => {
    const go = () => {
      if (!wanted()) return resolve(null);
      const step = slice();
      if (step.done) resolve(step.value);
      else soon(go);
    };
    soon(go);
  }));
}

/** Runs `steps` to its end and gives its result. */
export function finish<R>(steps: Iterator<unknown, R>): R {
  let step = steps.next();
  while (!step.done) step = steps.next();
  return step.value;
}
