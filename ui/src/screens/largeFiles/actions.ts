import { formatSize } from '../../lib/format/format';
import { t } from '../../lib/i18n/locale.svelte';
import { confirmAction } from '../../lib/ipc/shell';
import type { LargeFilesStore } from '../../lib/stores/largeFiles.svelte';
import { reclaimHistory } from '../../lib/stores/reclaimHistory.svelte';
import type { ListedFile, RemovalSummary } from '../../lib/stores/types';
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
  /** The text index's answer the rows were picked by, when there was one. */
  hits?: Uint8Array;
}

/** Rows whose lower-cased name or path holds the trimmed, lower-cased filter text. */
export function filterRows<T extends { name: string; path: string }>(rows: T[], filter: string): VisibleRows<T> {
  const needle = filter.trim().toLowerCase();
  if (!needle) return { rows, filtering: false };
  return {
    rows: rows.filter((r) => r.name.toLowerCase().includes(needle) || r.path.toLowerCase().includes(needle)),
    filtering: true,
  };
}

/** `filterRows` of the store's files by size, found through its text index. */
export function filterFiles(store: LargeFilesStore, filter: string): VisibleRows<ListedFile> {
  const rows = store.sorted;
  const needle = filter.trim().toLowerCase();
  const hits = needle ? store.holding(needle) : null;
  if (!hits) return filterRows(rows, filter);
  const seqs = store.sortedSeqs;
  const found: ListedFile[] = [];
  for (let i = 0; i < seqs.length; i++) if (hits[seqs[i]] === 1) found.push(rows[i]);
  return { rows: found, filtering: true, hits };
}
