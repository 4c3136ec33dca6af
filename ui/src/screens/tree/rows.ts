import { textHits } from '../../lib/list/textIndex';
import type { ListedEntry } from '../../lib/stores/types';
import { positions, sizeOrder } from '../../lib/stores/diskScan.svelte';
import { uniqueKeys } from '../uniqueKeys';

export type SortKey = 'size' | 'name';
export type SizeFilter = 'all' | '100mb' | '1gb';

export const SIZE_THRESHOLDS: Readonly<Record<SizeFilter, number>> = {
  all: 0,
  '100mb': 100 * 1000 ** 2,
  '1gb': 1000 ** 3,
};

export interface Row {
  entry: ListedEntry;
  /** Stable across re-sorts, so an open folder keeps its state and its measurement. */
  key: string;
}

/** The entries with their list keys, numbered in listing order. */
export function keyedRows(entries: readonly ListedEntry[]): Row[] {
  const keys = uniqueKeys(entries.map((e) => e.path));
  return entries.map((entry, i) => ({ entry, key: keys[i] }));
}

/** The root level as shown: searched by name, filtered by size, then sorted. */
export function visibleRows(rows: readonly Row[], search: string, filter: SizeFilter, sort: SortKey): Row[] {
  const entries = rows.map((r) => r.entry);
  const order = sort === 'name' ? nameOrder(entries) : sizeOrder(entries);
  const kept = matchingPositions(order, entries, search, filter, lowerNames(entries));
  return Array.from(kept, (i) => rows[i]);
}

const collator = new Intl.Collator();

/** Listing positions by name with the locale's collation; equal names in listing order. */
export function nameOrder(entries: readonly ListedEntry[]): Uint32Array {
  return finish(nameOrderSteps(entries));
}

/** Runs a paused piece of work (such as `nameOrderSteps`) to its end and gives its result. */
export function finish<R>(steps: Iterator<unknown, R>): R {
  let step = steps.next();
  while (!step.done) step = steps.next();
  return step.value;
}

// Items sorted by insertion before the merging starts, and merged items between two pauses.
const RUN = 16;
const MERGED_PER_STEP = 2048;

/** What `nameOrderSteps` yields when it has taken in every entry there is and more are to come. */
export const AWAITING = 'awaiting';

/**
 * `nameOrder` as a merge sort that pauses now and then (each `next` does a
 * bounded piece of the work), so that a large listing can be sorted between
 * frames. The listing may still be arriving: `complete` says whether every
 * entry is in. Until then the sort takes in runs of the entries there are and
 * merges two runs as soon as they are of a length, and yields `AWAITING` once
 * it has nothing more to take; what is left when the last piece is in is
 * merging the few runs on the stack.
 */
export function* nameOrderSteps(
  entries: readonly ListedEntry[],
  complete: () => boolean = () => true,
): Generator<void | typeof AWAITING, Uint32Array> {
  const before = (a: number, b: number) => {
    const c = collator.compare(entries[a].name, entries[b].name);
    return c < 0 || (c === 0 && a < b);
  };
  // Sorted runs of consecutive listing positions, longest at the bottom.
  const stack: Uint32Array[] = [];
  let taken = 0;
  for (;;) {
    const whole = complete();
    if (entries.length - taken < RUN && !(whole && taken < entries.length)) {
      if (whole) break;
      yield AWAITING;
      continue;
    }
    const run = positions(Math.min(RUN, entries.length - taken)).map((i) => taken + i);
    taken += run.length;
    for (let i = 1; i < run.length; i++) {
      const item = run[i];
      let j = i;
      for (; j > 0 && before(item, run[j - 1]); j--) run[j] = run[j - 1];
      run[j] = item;
    }
    stack.push(run);
    while (stack.length >= 2 && stack[stack.length - 2].length <= stack[stack.length - 1].length) {
      const later = stack.pop()!;
      stack.push(yield* merged(stack.pop()!, later, before));
    }
    yield;
  }
  while (stack.length >= 2) {
    const later = stack.pop()!;
    stack.push(yield* merged(stack.pop()!, later, before));
  }
  return stack[0] ?? new Uint32Array(0);
}

function* merged(
  a: Uint32Array,
  b: Uint32Array,
  before: (a: number, b: number) => boolean,
): Generator<void, Uint32Array> {
  const out = new Uint32Array(a.length + b.length);
  let i = 0;
  let j = 0;
  for (let k = 0; k < out.length; k++) {
    out[k] = i < a.length && (j >= b.length || !before(b[j], a[i])) ? a[i++] : b[j++];
    if ((k & (MERGED_PER_STEP - 1)) === 0) yield;
  }
  return out;
}

/** The names lower-cased once, for a search run on every keystroke. */
export function lowerNames(entries: readonly ListedEntry[]): string[] {
  return entries.map((e) => e.name.toLowerCase());
}

/**
 * The positions of `order` whose name holds the trimmed search text in any case
 * and whose size reaches the filter; order kept. `lower` gives the names lower-cased.
 */
export function matchingPositions(
  order: Uint32Array,
  entries: readonly ListedEntry[],
  search: string,
  filter: SizeFilter,
  lower: readonly string[],
): Uint32Array {
  const hits = textHits(lower, search);
  const min = SIZE_THRESHOLDS[filter];
  if (hits === null && min <= 0) return order;
  return order.filter((i) => (hits === null || hits[i] === 1) && (min <= 0 || entries[i].size >= min));
}

export function filtersActive(search: string, filter: SizeFilter): boolean {
  return search.trim() !== '' || filter !== 'all';
}

export function largestSize(rows: readonly Row[]): number {
  return largestAt(positions(rows.length), rows.map((r) => r.entry));
}

/** The largest size among the entries at `order`'s positions, 0 when there is none. */
export function largestAt(order: ArrayLike<number>, entries: readonly ListedEntry[]): number {
  let max = 0;
  for (let i = 0; i < order.length; i++) if (entries[order[i]].size > max) max = entries[order[i]].size;
  return max;
}

/** A row's bar against its largest sibling; a sliver stays visible beside a larger one. */
export function barPercent(size: number, maximum: number): number {
  return maximum > 0 ? Math.max((size / maximum) * 100, 0.5) : 0;
}

/**
 * Levels that are indented; deeper rows keep this indent and show their level
 * as a number instead, so the name and the size column keep their room.
 */
export const INDENTED_LEVELS = 12;

export function indentOf(depth: number): number {
  return Math.min(depth, INDENTED_LEVELS) * 16 + 12;
}
