import type { ListedEntry } from '../../lib/stores/types';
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

export function bySizeDescending(rows: readonly Row[]): Row[] {
  // Stable: equal sizes keep the listing's order.
  return [...rows].sort((a, b) => b.entry.size - a.entry.size);
}

const collator = new Intl.Collator();

/** The root level as shown: searched by name, filtered by size, then sorted. */
export function visibleRows(rows: readonly Row[], search: string, filter: SizeFilter, sort: SortKey): Row[] {
  const kept = matchingRows(rows, search, filter);
  if (sort === 'name') return [...kept].sort(byName);
  return bySizeDescending(kept);
}

export function byName(a: Row, b: Row): number {
  return collator.compare(a.entry.name, b.entry.name);
}

/** The rows whose name holds the trimmed search text in any case and whose size reaches the filter; order kept. */
export function matchingRows(rows: readonly Row[], search: string, filter: SizeFilter): Row[] {
  const q = search.trim().toLowerCase();
  const min = SIZE_THRESHOLDS[filter];
  if (q === '' && min <= 0) return rows as Row[];
  return rows.filter((r) => (q === '' || r.entry.name.toLowerCase().includes(q)) && (min <= 0 || r.entry.size >= min));
}

export function filtersActive(search: string, filter: SizeFilter): boolean {
  return search.trim() !== '' || filter !== 'all';
}

export function largestSize(rows: readonly Row[]): number {
  return rows.reduce((m, r) => (r.entry.size > m ? r.entry.size : m), 0);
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
