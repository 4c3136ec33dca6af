/**
 * Keys for a keyed list, unique even when the core's lossy path text makes two
 * entries look alike (two names of invalid bytes both read as U+FFFD): later
 * look-alikes get their occurrence number appended after a NUL, which no path holds.
 */
export function uniqueKeys(keys: readonly string[]): string[] {
  const seen = new Map<string, number>();
  return keys.map((key) => {
    const n = seen.get(key) ?? 0;
    seen.set(key, n + 1);
    return occurrenceKey(key, n);
  });
}

/** The key of the `n`-th look-alike of `key` (0 for the first, which keeps the key itself). */
export function occurrenceKey(key: string, n: number): string {
  return n === 0 ? key : `${key}\u0000${n}`;
}
