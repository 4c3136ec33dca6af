export type ScanKind = 'overview' | 'scan' | 'treemap' | 'cleanup' | 'large' | 'dup' | 'projects';

// One counter per kind for the whole page: two stores of one kind starting in
// the same millisecond must still get distinct identifiers.
const counters = new Map<ScanKind, number>();

export function newScanId(kind: ScanKind): string {
  const n = (counters.get(kind) ?? 0) + 1;
  counters.set(kind, n);
  return `${kind}-${Date.now()}-${n}`;
}
