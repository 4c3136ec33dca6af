import { finish, sliced } from '../list/frames.svelte';
import { occurrenceKey } from '../../screens/uniqueKeys';
import type { ListedEntry } from './types';

export interface ChildSize {
  path: string;
  size: number;
}

const NONE = new Uint32Array(0);

/**
 * One folder's listing of one run, and everything known about its entries: the
 * one place for their sizes, their positions (listing order, by path and by row
 * key), their order by size and by name. The entries stay as listed; a
 * directory's size lives in `sizeAt` and changes with its child event.
 */
export class Listing {
  /** The entries in listing order, as the core listed them. */
  readonly entries: readonly ListedEntry[];
  /** The names lower-cased, for a search run on every keystroke. */
  readonly lower: readonly string[];
  readonly #sizes: Float64Array;
  // Position of each listed path (its first listing), the last position of a path
  // listed again (two lossy names read alike), and the row keys of those repeats.
  readonly #index: Map<string, number>;
  readonly #lastOf: Map<string, number>;
  readonly #repeatKeys: Map<number, string>;
  readonly #repeatPositions: Map<string, number>;
  #bySize = $state.raw<Uint32Array>(NONE);
  #total = $state(0);
  // Changes with every size; the sizes themselves are a plain array.
  #version = $state(0);
  #byName = $state.raw<Uint32Array | null>(null);
  #naming: Generator<void, Uint32Array> | null = null;

  constructor(made: Made) {
    this.entries = made.entries;
    this.lower = made.lower;
    this.#sizes = made.sizes;
    this.#index = made.index;
    this.#lastOf = made.lastOf;
    this.#repeatKeys = made.repeatKeys;
    this.#repeatPositions = made.repeatPositions;
    this.#bySize = made.bySize;
    this.#total = made.total;
  }

  get length(): number {
    return this.entries.length;
  }

  /** The entries' sizes as far as they are measured, by listing position. */
  get sizes(): ArrayLike<number> {
    void this.#version;
    return this.#sizes;
  }

  /** The entry's size as far as it is measured. */
  sizeAt(position: number): number {
    return this.sizes[position];
  }

  /** The entry at `position` with its size as far as it is measured. */
  entryAt(position: number): ListedEntry {
    const e = this.entries[position];
    return { name: e.name, path: e.path, is_dir: e.is_dir, size: this.sizeAt(position) };
  }

  /** Listing positions by size, largest first; equal sizes in listing order. */
  get bySize(): Uint32Array {
    return this.#bySize;
  }

  /** The folder's size as far as it is measured. */
  get total(): number {
    return this.#total;
  }

  /** The largest size, 0 without entries. */
  get largest(): number {
    const order = this.#bySize;
    return order.length > 0 ? this.sizeAt(order[0]) : 0;
  }

  /** Listing positions by name with the locale's collation, equal names in listing order; null until made. */
  get byName(): Uint32Array | null {
    return this.#byName;
  }

  /** The row key of the entry at `position`: unique in the listing, and its path unless a look-alike came first. */
  keyAt(position: number): string {
    return this.#repeatKeys.get(position) ?? this.entries[position].path;
  }

  /** The position of the entry with this row key. */
  position(key: string): number | undefined {
    return this.#repeatPositions.get(key) ?? this.#index.get(key);
  }

  /** The subfolders' sizes of a batch of child events; a path not listed is passed over. */
  resize(batch: readonly ChildSize[]): void {
    const sizes = this.#sizes;
    const marked = new Uint8Array(sizes.length);
    const moved: number[] = [];
    let total = this.#total;
    for (const { path, size } of batch) {
      const i = this.#lastOf.get(path) ?? this.#index.get(path);
      if (i === undefined) continue;
      total += size - sizes[i];
      sizes[i] = size;
      if (!marked[i]) moved.push(i);
      marked[i] = 1;
    }
    if (moved.length === 0) return;
    this.#bySize = reorder(this.#bySize, moved, marked, (a, b) => sizes[b] - sizes[a] || a - b);
    this.#total = total;
    this.#version++;
  }

  /**
   * Sorts by name in slices between frames, so that choosing that order later
   * is quick: a large listing takes a good part of a second to sort by collation.
   */
  prepareByName(): void {
    if (this.#byName || this.#naming) return;
    const naming = (this.#naming = nameOrderSteps(this.entries));
    void Promise.resolve(sliced(naming, () => this.#naming === naming)).then((order) => {
      if (order) this.#byName = order;
    });
  }

  /** Makes the name order now, with whatever work is left of it. */
  orderByName(): void {
    if (this.#byName) return;
    const naming = this.#naming ?? nameOrderSteps(this.entries);
    this.#naming = null;
    this.#byName = finish(naming);
  }
}

interface Made {
  entries: readonly ListedEntry[];
  lower: string[];
  sizes: Float64Array;
  index: Map<string, number>;
  lastOf: Map<string, number>;
  repeatKeys: Map<number, string>;
  repeatPositions: Map<string, number>;
  bySize: Uint32Array;
  total: number;
}

export const EMPTY_LISTING = new Listing(finish(madeSteps([])));

// Entries taken in between two pauses, and listings short enough to be made at once.
const ENTRIES_PER_STEP = 1024;
const AT_ONCE = 2048;

/**
 * Indexes and sorts a listing: at once when it is short, else in slices between
 * frames, and then the promise of it (null once `wanted` turns false).
 */
export function makeListing(entries: readonly ListedEntry[], wanted: () => boolean): Listing | Promise<Listing | null> {
  if (entries.length <= AT_ONCE) return new Listing(finish(madeSteps(entries)));
  const made = sliced(madeSteps(entries), wanted);
  if (!(made instanceof Promise)) return new Listing(made);
  return made.then((m) => (m ? new Listing(m) : null));
}

function* madeSteps(entries: readonly ListedEntry[]): Generator<void, Made> {
  const n = entries.length;
  const sizes = new Float64Array(n);
  const lower = new Array<string>(n);
  const index = new Map<string, number>();
  const lastOf = new Map<string, number>();
  const repeatKeys = new Map<number, string>();
  const repeatPositions = new Map<string, number>();
  const seen = new Map<string, number>();
  let total = 0;
  for (let at = 0; at < n; at++) {
    const e = entries[at];
    sizes[at] = e.size;
    total += e.size;
    lower[at] = e.name.toLowerCase();
    if (!index.has(e.path)) index.set(e.path, at);
    else {
      lastOf.set(e.path, at);
      const count = (seen.get(e.path) ?? 0) + 1;
      seen.set(e.path, count);
      const key = occurrenceKey(e.path, count);
      repeatKeys.set(at, key);
      repeatPositions.set(key, at);
    }
    if (at % ENTRIES_PER_STEP === ENTRIES_PER_STEP - 1) yield;
  }
  const bySize = yield* sortSteps(n, (a, b) => sizes[b] - sizes[a] || a - b);
  return { entries, lower, sizes, index, lastOf, repeatKeys, repeatPositions, bySize, total };
}

// Made for the first name order rather than as the page starts: a collator loads its rules when it
// is made, and the first screen does not wait for that.
let collator: Intl.Collator | undefined;

/** Listing positions by name with the locale's collation; equal names in listing order. */
function nameOrderSteps(entries: readonly ListedEntry[]): Generator<void, Uint32Array> {
  const names = (collator ??= new Intl.Collator());
  return sortSteps(entries.length, (a, b) => names.compare(entries[a].name, entries[b].name) || a - b);
}

// Positions sorted at once (by the engine's own sort) before the merging starts,
// and merged positions between two pauses.
const RUN = 2048;
const MERGED_PER_STEP = 4096;

/**
 * The positions 0 to n - 1 sorted by `compare` (which never finds two positions
 * equal), as a merge sort that pauses now and then: each `next` does a bounded piece.
 */
export function* sortSteps(n: number, compare: (a: number, b: number) => number): Generator<void, Uint32Array> {
  // Sorted runs of consecutive positions, longest at the bottom.
  const stack: Uint32Array[] = [];
  for (let taken = 0; taken < n; ) {
    const run = new Uint32Array(Math.min(RUN, n - taken));
    for (let i = 0; i < run.length; i++) run[i] = taken + i;
    run.sort(compare);
    taken += run.length;
    stack.push(run);
    while (stack.length >= 2 && stack[stack.length - 2].length <= stack[stack.length - 1].length) {
      const later = stack.pop()!;
      stack.push(yield* merged(stack.pop()!, later, compare));
    }
    yield;
  }
  while (stack.length >= 2) {
    const later = stack.pop()!;
    stack.push(yield* merged(stack.pop()!, later, compare));
  }
  return stack[0] ?? new Uint32Array(0);
}

function* merged(
  a: Uint32Array,
  b: Uint32Array,
  compare: (a: number, b: number) => number,
): Generator<void, Uint32Array> {
  const out = new Uint32Array(a.length + b.length);
  let i = 0;
  let j = 0;
  for (let k = 0; k < out.length; k++) {
    out[k] = i < a.length && (j >= b.length || compare(b[j], a[i]) > 0) ? a[i++] : b[j++];
    if ((k & (MERGED_PER_STEP - 1)) === MERGED_PER_STEP - 1) yield;
  }
  return out;
}

/**
 * `order` kept sorted after the items in `moved` changed their keys: those
 * marked in `leaving` leave their old places, and every moved item is merged
 * in at its new place; one sort of the moved items and one pass over the rest.
 * On a tie an item already in `order` stays first.
 */
function reorder(
  order: Uint32Array,
  moved: ArrayLike<number>,
  leaving: Uint8Array,
  compare: (a: number, b: number) => number,
): Uint32Array {
  const back = Uint32Array.from(moved).sort(compare);
  let left = 0;
  for (let i = 0; i < order.length; i++) left += leaving[order[i]];
  const out = new Uint32Array(order.length - left + back.length);
  let j = 0;
  let k = 0;
  for (let i = 0; i < order.length; i++) {
    const item = order[i];
    if (leaving[item]) continue;
    while (j < back.length && compare(back[j], item) < 0) out[k++] = back[j++];
    out[k++] = item;
  }
  while (j < back.length) out[k++] = back[j++];
  return out;
}
