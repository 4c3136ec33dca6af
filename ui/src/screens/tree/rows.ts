import { textHits } from '../../lib/list/textIndex';
import type { Listing } from '../../lib/stores/listing.svelte';

export type SortKey = 'size' | 'name';
export type SizeFilter = 'all' | '100mb' | '1gb';

export const SIZE_THRESHOLDS: Readonly<Record<SizeFilter, number>> = {
  all: 0,
  '100mb': 100 * 1000 ** 2,
  '1gb': 1000 ** 3,
};

/**
 * The root level as shown: listing positions in the chosen order, kept when the
 * name holds the trimmed search text in any case and the size reaches the
 * filter.
 */
export function shownRows(listing: Listing, sort: SortKey, search: string, filter: SizeFilter): Uint32Array {
  const order = sort === 'name' ? listing.byName : listing.bySize;
  const hits = textHits(listing.lower, search);
  const min = SIZE_THRESHOLDS[filter];
  if (hits === null && min <= 0) return order;
  const sizes = listing.sizes;
  return order.filter((i) => (hits === null || hits[i] === 1) && (min <= 0 || sizes[i] >= min));
}

export function filtersActive(search: string, filter: SizeFilter): boolean {
  return search.trim() !== '' || filter !== 'all';
}

/** The largest size among the positions of `order`, 0 when there is none. */
export function largestAt(order: ArrayLike<number>, sizes: ArrayLike<number>): number {
  let max = 0;
  for (let i = 0; i < order.length; i++) if (sizes[order[i]] > max) max = sizes[order[i]];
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
