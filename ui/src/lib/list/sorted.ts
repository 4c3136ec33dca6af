export type Compare<T> = (a: T, b: T) => number;

/**
 * Merges two lists that are each sorted by `compare` into one sorted list.
 * Equal items of `a` come before those of `b`, so the result is what a stable
 * sort of `a` followed by `b` would give, at the cost of one pass instead of a
 * sort of everything. The result is written into `out` when given (an array
 * that is neither `a` nor `b`, whose old contents are dropped).
 */
export function mergeSorted<T>(a: readonly T[], b: readonly T[], compare: Compare<T>, out: T[] = []): T[] {
  let i = 0;
  let j = 0;
  let k = 0;
  // Written front to back, so a fresh or a shorter array only grows at its end.
  while (i < a.length && j < b.length) out[k++] = compare(b[j], a[i]) < 0 ? b[j++] : a[i++];
  while (i < a.length) out[k++] = a[i++];
  while (j < b.length) out[k++] = b[j++];
  out.length = k;
  return out;
}

/**
 * `sorted` with the batch of new items put in their places: one sort of the
 * batch, one merge (into `out` when given, as `mergeSorted`).
 */
export function insertSorted<T>(sorted: readonly T[], batch: readonly T[], compare: Compare<T>, out?: T[]): T[] {
  if (batch.length === 0) return sorted as T[];
  return mergeSorted(sorted, [...batch].sort(compare), compare, out);
}
