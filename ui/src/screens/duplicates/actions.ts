import { formatSize, groupDigits } from '../../lib/format/format';
import { t } from '../../lib/i18n/locale.svelte';
import { confirmAction } from '../../lib/ipc/shell';
import type { DuplicatesStore } from '../../lib/stores/duplicates.svelte';
import { reclaimHistory } from '../../lib/stores/reclaimHistory.svelte';
import type { RemovalSummary } from '../../lib/stores/types';
import { toasts } from '../../lib/ui/toast.svelte';

/**
 * The question names exactly what will be sent, the same count and size as the
 * footer; when every copy of some group is selected it says that no copy of
 * those groups will be left, instead of promising that the originals stay.
 */
export async function trashSelected(store: DuplicatesStore): Promise<void> {
  if (store.selectedCount === 0 || store.removing) return;
  const params = { count: store.selectedCount, size: formatSize(store.selectedSize) };
  const wiped = store.groupsWithoutCopy();
  const question =
    wiped > 0
      ? t('duplicates.trashConfirmNoCopyLeft', { ...params, groups: groupDigits(wiped) })
      : t('duplicates.trashConfirm', params);
  if (!(await confirmAction(question, t('duplicates.trashConfirmTitle')))) return;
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
