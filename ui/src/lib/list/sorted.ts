export type Compare<T> = (a: T, b: T) => number;

/**
 * `sorted` with the batch of new items put in their places: one sort of the
 * batch, one merge. Equal items already listed come before the new ones, so the
 * result is what a stable sort of `sorted` followed by `batch` would give. The
 * result is written into `out` when given (an array that is neither `sorted`
 * nor the batch, whose old contents are dropped).
 */
export function insertSorted<T>(sorted: readonly T[], batch: readonly T[], compare: Compare<T>, out: T[] = []): T[] {
  if (batch.length === 0) return sorted as T[];
  const added = [...batch].sort(compare);
  let i = 0;
  let j = 0;
  let k = 0;
  // Written front to back, so a fresh or a shorter array only grows at its end.
  while (i < sorted.length && j < added.length) out[k++] = compare(added[j], sorted[i]) < 0 ? added[j++] : sorted[i++];
  while (i < sorted.length) out[k++] = sorted[i++];
  while (j < added.length) out[k++] = added[j++];
  out.length = k;
  return out;
}
