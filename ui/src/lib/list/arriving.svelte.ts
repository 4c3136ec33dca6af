import { current, FrameBatch } from './frames.svelte';
import { insertSorted, type Compare } from './sorted';

/**
 * A list that a scan fills item by item: kept in arrival order and sorted
 * largest first by `key` (equal keys in arrival order), both as plain arrays
 * replaced once per frame's batch, never re-sorted whole per item.
 *
 * Equal keys need no arrival numbers: a batch is sorted stably and merged after
 * the equal items already listed, and a re-sort starts from the arrival order.
 */
export class ArrivingList<T extends object> {
  #items = $state.raw<T[]>([]);
  #sorted = $state.raw<T[]>([]);
  #compare: Compare<T>;
  #batch: FrameBatch<T>;

  /** `onArrive` sees each batch before it is listed. */
  constructor(key: (item: T) => number, onArrive: (batch: T[]) => void = () => {}) {
    this.#compare = (a, b) => key(b) - key(a);
    this.#batch = new FrameBatch<T>((batch) => {
      onArrive(batch);
      this.#items = this.#items.concat(batch);
      this.#sorted = insertSorted(this.#sorted, batch, this.#compare);
    }, true);
  }

  /** In arrival order. */
  get items(): T[] {
    current(this.#batch);
    return this.#items;
  }

  /** Largest first; equal keys in arrival order. */
  get sorted(): T[] {
    current(this.#batch);
    return this.#sorted;
  }

  push(item: T): void {
    this.#batch.push(item);
  }

  /** Lists what has arrived at once: the run ended, or a removal is about to change the list. */
  flush(): void {
    this.#batch.flush();
  }

  clear(): void {
    this.#batch.drop();
    this.#items = [];
    this.#sorted = [];
  }

  /** Drops the items for which `keep` fails, from both orders. */
  keep(keep: (item: T) => boolean): void {
    this.flush();
    this.#items = this.#items.filter(keep);
    this.#sorted = this.#sorted.filter(keep);
  }

  /** Replaces the list, given in arrival order, after a change of the items' keys; one sort. */
  replace(items: T[]): void {
    this.#items = items;
    this.#sorted = [...items].sort(this.#compare);
  }
}
