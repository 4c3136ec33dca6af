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
  const order = positions(entries.length);
  return order.sort((a, b) => collator.compare(entries[a].name, entries[b].name) || a - b);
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
  const q = search.trim().toLowerCase();
  const min = SIZE_THRESHOLDS[filter];
  if (q === '' && min <= 0) return order;
  return order.filter((i) => (q === '' || lower[i].includes(q)) && (min <= 0 || entries[i].size >= min));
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
