import { formatSize } from '../../lib/format/format';
import { t } from '../../lib/i18n/locale.svelte';
import { confirmAction } from '../../lib/ipc/shell';
import type { DuplicatesStore } from '../../lib/stores/duplicates.svelte';
import { reclaimHistory } from '../../lib/stores/reclaimHistory.svelte';
import type { RemovalSummary } from '../../lib/stores/types';
import { toasts } from '../../lib/ui/toast.svelte';

/**
 * The confirmation names what will actually be sent, which leaves out the
 * kept file of a group whose every file is ticked.
 */
export async function trashSelected(store: DuplicatesStore): Promise<void> {
  if (store.selectedCount === 0 || store.removing) return;
  const { paths, size } = store.removable;
  const params = { count: paths.length, size: formatSize(size) };
  if (!(await confirmAction(t('duplicates.trashConfirm', params), t('duplicates.trashConfirmTitle')))) return;
  const summary = await store.remove();
  if (summary) await reportDuplicates(summary);
}

export async function reportDuplicates({ removed, freed, errors }: RemovalSummary): Promise<void> {
  const failed = errors.length;
  if (removed > 0) await reclaimHistory.record('duplicates', removed, freed);
  if (failed === 0) {
    if (removed > 0) toasts.success(t('duplicates.trashedToast', { count: removed, size: formatSize(freed) }));
  } else if (removed > 0) {
    toasts.error(t('duplicates.partialFailToast', { removed, failed }));
  } else {
    toasts.error(t('duplicates.trashFailToast', { failed }));
  }
}
