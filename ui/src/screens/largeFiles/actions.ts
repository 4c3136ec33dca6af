import { formatSize } from '../../lib/format/format';
import { t } from '../../lib/i18n/locale.svelte';
import { confirmAction } from '../../lib/ipc/shell';
import type { LargeFilesStore } from '../../lib/stores/largeFiles.svelte';
import { reclaimHistory } from '../../lib/stores/reclaimHistory.svelte';
import type { RemovalSummary } from '../../lib/stores/types';
import { toasts } from '../../lib/ui/toast.svelte';

export async function trashSelected(store: LargeFilesStore): Promise<void> {
  if (store.selectedCount === 0 || store.removing) return;
  const params = { count: store.selectedCount, size: formatSize(store.selectedSize) };
  if (!(await confirmAction(t('largeFiles.trashConfirm', params), t('largeFiles.trashConfirmTitle')))) return;
  const summary = await store.remove();
  if (summary) await reportLargeFiles(summary);
}

export async function reportLargeFiles({ removed, freed, errors }: RemovalSummary): Promise<void> {
  const failed = errors.length;
  if (removed > 0) await reclaimHistory.record('large-files', removed, freed);
  if (failed === 0) {
    if (removed > 0) toasts.success(t('largeFiles.trashedToast', { count: removed, size: formatSize(freed) }));
  } else if (removed > 0) {
    toasts.error(t('largeFiles.partialFailToast', { removed, failed }));
  } else {
    toasts.error(t('largeFiles.trashFailToast', { failed }));
  }
}

export interface VisibleRows<T> {
  rows: T[];
  filtering: boolean;
}

/**
 * A row the filter reads. A list filtered often keeps its text lower-cased
 * beforehand (`lowerName` null where the name ends the path, so a match of the
 * name is a match of the path); without it the text is lower-cased as it is read.
 */
export interface FilteredRow {
  name: string;
  path: string;
  lowerPath?: string;
  lowerName?: string | null;
}

function holds(row: FilteredRow, needle: string): boolean {
  if (row.lowerPath === undefined) return row.name.toLowerCase().includes(needle) || row.path.toLowerCase().includes(needle);
  return row.lowerPath.includes(needle) || (row.lowerName != null && row.lowerName.includes(needle));
}

/** Rows whose lower-cased name or path holds the trimmed, lower-cased filter text. */
export function filterRows<T extends FilteredRow>(rows: T[], filter: string): VisibleRows<T> {
  const needle = filter.trim().toLowerCase();
  if (!needle) return { rows, filtering: false };
  const found: T[] = [];
  for (const row of rows) if (holds(row, needle)) found.push(row);
  return { rows: found, filtering: true };
}
