import { percentOf } from '../../lib/format/format';
import type { OverviewResult } from '../../lib/stores/overview.svelte';

export const categoryColors: Readonly<Record<string, string>> = {
  videos: '--color-accent-foreground-red-orange',
  images: '--color-accent-foreground-pink',
  audio: '--color-accent-foreground-violet',
  documents: '--color-accent-foreground-light-blue',
  archives: '--color-accent-foreground-orange',
  developer: '--color-accent-foreground-cyan',
  apps: '--color-accent-foreground-green',
  other: '--color-label-assistive',
};

/** A key the table does not know is drawn like "other". */
export function categoryColor(key: string): string {
  return Object.hasOwn(categoryColors, key) ? categoryColors[key] : categoryColors.other;
}

export interface Segment {
  value: number;
  color: string;
}

export interface Usage {
  used: number;
  otherUsed: number;
  percent: number;
  categoryMax: number;
  folderMax: number;
  segments: Segment[];
}

function largest(values: readonly number[]): number {
  return values.reduce((m, v) => (v > m ? v : m), 1);
}

/** What the summary draws from one overview result; all 0 or empty without one. */
export function usageOf(result: OverviewResult | null): Usage {
  if (!result) return { used: 0, otherUsed: 0, percent: 0, categoryMax: 1, folderMax: 1, segments: [] };
  const { volumeTotal, volumeFree, scannedBytes, categories, topFolders } = result;
  const used = Math.max(0, volumeTotal - volumeFree);
  // Space in use that the home-folder scan did not account for.
  const otherUsed = Math.max(0, used - scannedBytes);
  // Math.round rounds half up, as the summary wants.
  const percent = Math.round(percentOf(used, volumeTotal));
  const segments: Segment[] = categories.map((c) => ({ value: c.bytes, color: categoryColor(c.key) }));
  if (otherUsed > 0) segments.push({ value: otherUsed, color: '--color-interaction-inactive' });
  if (volumeTotal > 0) segments.push({ value: volumeFree, color: '--color-fill-strong' });
  return {
    used,
    otherUsed,
    percent,
    categoryMax: largest(categories.map((c) => c.bytes)),
    folderMax: largest(topFolders.map((f) => f.bytes)),
    segments,
  };
}

export const DONUT_RADIUS = 42;
export const DONUT_CIRCUMFERENCE = 2 * Math.PI * DONUT_RADIUS;

export interface Arc {
  color: string;
  dash: number;
  gap: number;
  offset: number;
}

/** One stroke per segment of positive value, each starting where the one before ended. */
export function donutArcs(segments: readonly Segment[]): Arc[] {
  const total = Math.max(
    1,
    segments.reduce((sum, s) => sum + s.value, 0),
  );
  const c = DONUT_CIRCUMFERENCE;
  const arcs: Arc[] = [];
  let g = 0;
  for (const s of segments) {
    if (!(s.value > 0)) continue;
    const f = s.value / total;
    arcs.push({ color: s.color, dash: f * c, gap: c - f * c, offset: -g * c });
    g += f;
  }
  return arcs;
}
