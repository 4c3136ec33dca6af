import { t } from '../../lib/i18n/locale.svelte';
import { confirmRemoval } from '../../lib/list/confirmRemoval';
import type { LargeFilesStore } from '../../lib/stores/largeFiles.svelte';
import type { ListedFile } from '../../lib/stores/types';

export function trashSelected(store: LargeFilesStore): Promise<void> {
  return confirmRemoval(
    store,
    {
      question: (params) => t('largeFiles.trashConfirm', params),
      title: 'largeFiles.trashConfirmTitle',
      done: 'largeFiles.trashedToast',
      partial: 'largeFiles.partialFailToast',
      failed: 'largeFiles.trashFailToast',
      kind: 'large-files',
    },
    () => store.remove(),
  );
}

export interface VisibleRows<T> {
  rows: T[];
  filtering: boolean;
  /** The text index's answer the rows were picked by, when filtering. */
  hits: Uint8Array | null;
}

/** The store's files by size whose name or path holds the filter's text. */
export function filterFiles(store: LargeFilesStore, filter: string): VisibleRows<ListedFile> {
  const rows = store.sorted;
  const hits = store.holding(filter);
  if (!hits) return { rows, filtering: false, hits };
  const seqs = store.sortedSeqs;
  const found: ListedFile[] = [];
  for (let i = 0; i < seqs.length; i++) if (hits[seqs[i]] === 1) found.push(rows[i]);
  return { rows: found, filtering: true, hits };
}
