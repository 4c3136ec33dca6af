import { formatSize } from '../../lib/format/format';
import { t } from '../../lib/i18n/locale.svelte';
import { confirmAction } from '../../lib/ipc/shell';
import type { CleanupStore } from '../../lib/stores/cleanup.svelte';
import { reclaimHistory } from '../../lib/stores/reclaimHistory.svelte';
import type { RemovalSummary } from '../../lib/stores/types';
import { toasts } from '../../lib/ui/toast.svelte';

/** Asks, then moves the selection to the Trash or deletes it for good, and reports. */
export async function removeSelected(store: CleanupStore, permanent: boolean): Promise<void> {
  if (store.selectedCount === 0 || store.removing) return;
  const params = { count: store.selectedCount, size: formatSize(store.selectedSize) };
  const agreed = permanent
    ? await confirmAction(t('cleanup.confirmDelete', params), t('cleanup.confirmDeleteTitle'))
    : await confirmAction(t('cleanup.confirmTrash', params), t('cleanup.confirmTrashTitle'));
  if (!agreed) return;
  const summary = await store.remove(permanent);
  if (summary) await reportCleanup(summary);
}

export async function reportCleanup(summary: RemovalSummary): Promise<void> {
  const { removed, freed, errors, permanent } = summary;
  const failed = errors.length;
  if (removed > 0) await reclaimHistory.record('cleanup', removed, freed);
  if (failed === 0) {
    if (removed > 0) {
      toasts.success(t(permanent ? 'cleanup.toastDeleted' : 'cleanup.toastTrashed', { count: removed, size: formatSize(freed) }));
    }
  } else if (removed > 0) {
    toasts.error(t(permanent ? 'cleanup.toastDeletedPartial' : 'cleanup.toastTrashedPartial', { count: removed, failed }));
  } else {
    toasts.error(t(permanent ? 'cleanup.toastDeleteFailed' : 'cleanup.toastTrashFailed', { failed }));
  }
}
