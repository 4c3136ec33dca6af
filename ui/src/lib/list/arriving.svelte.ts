import { FrameBatch, type Paced } from '../ipc/frames.svelte';
import { insertSorted, type Compare } from './sorted';

/**
 * A list that a scan fills item by item: kept in arrival order and sorted
 * largest first by `key` (equal keys in arrival order), both as plain arrays
 * replaced once per frame's batch, never re-sorted whole per item.
 *
 * Equal keys need no arrival numbers: a batch is sorted stably and merged after
 * the equal items already listed, and a re-sort starts from the arrival order.
 *
 * A batch is written into the pair of arrays published before the current one
 * rather than into new ones: a hundred thousand items arriving a few dozen per
 * frame would otherwise leave two list-sized arrays per frame to the collector,
 * which is what the page's memory grew by. Readers hold the current arrays only
 * until the next change, which they hear of; so an array published two batches
 * ago is read by no one.
 */
export class ArrivingList<T extends object> {
  #items = $state.raw<T[]>([]);
  #sorted = $state.raw<T[]>([]);
  /** The arrays published before the current ones, if this list made them. */
  #spare: { items: T[]; sorted: T[] } | null = null;
  /** Whether the current arrays were made by a batch (and may be written into later). */
  #own = false;
  #compare: Compare<T>;
  #batch: FrameBatch<T>;
  #version = 0;

  /** `onArrive` sees each batch before it is listed. */
  constructor(key: (item: T) => number, onArrive: (batch: T[]) => void = () => {}) {
    this.#compare = (a, b) => key(b) - key(a);
    this.#batch = new FrameBatch<T>((batch) => {
      onArrive(batch);
      this.#arrive(batch);
    }, true);
  }

  #arrive(batch: T[]): void {
    // An empty batch would publish the current sorted array again, and the next one write into it.
    if (batch.length === 0) return;
    const items = this.#items;
    const sorted = this.#sorted;
    const spare = this.#spare;
    // The spare arrival order is a beginning of the current one: only items came since.
    const nextItems = spare ? spare.items : [];
    for (let i = nextItems.length; i < items.length; i++) nextItems.push(items[i]);
    for (const item of batch) nextItems.push(item);
    const nextSorted = insertSorted(sorted, batch, this.#compare, spare?.sorted);
    this.#spare = this.#own ? { items, sorted } : null;
    this.#own = true;
    this.#items = nextItems;
    this.#sorted = nextSorted;
    this.#version++;
  }

  /** In arrival order. */
  get items(): T[] {
    return this.#items;
  }

  /** Largest first; equal keys in arrival order. */
  get sorted(): T[] {
    return this.#sorted;
  }

  /**
   * Counts the changes of the lists. A batch may write into an array published
   * before, so what was made from an array is known to be current by this, not
   * by the array's identity.
   */
  get version(): number {
    return this.#version;
  }

  push(item: T): void {
    this.#batch.push(item);
  }

  /** Lists what has arrived at once: a removal is about to change the list. */
  flush(): void {
    this.#batch.flush();
  }

  /**
   * Runs `then` once what has arrived is listed, in the same update: the end of a run is drawn
   * with its last items, in the next frame's batch, rather than listing them in the task that
   * brought the end, between frames, where that work lengthened the frame of the items before.
   * Hands back the batch's promise when it waits for one; forgotten when the list is cleared first.
   */
  afterListed(then: () => void): Paced<void> | undefined {
    return this.#batch.afterApplied(then);
  }

  clear(): void {
    this.#batch.drop();
    this.#publish([], []);
  }

  /** Drops the items for which `keep` fails, from both orders. */
  keep(keep: (item: T) => boolean): void {
    this.flush();
    this.#publish(this.#items.filter(keep), this.#sorted.filter(keep));
  }

  /** Replaces the list, given in arrival order, after a change of the items' keys; one sort. */
  replace(items: T[]): void {
    this.#publish(items, [...items].sort(this.#compare));
  }

  /** Publishes arrays a batch must not write into: given by a caller, or no longer a beginning of the next. */
  #publish(items: T[], sorted: T[]): void {
    this.#spare = null;
    this.#own = false;
    this.#items = items;
    this.#sorted = sorted;
    this.#version++;
  }
}
