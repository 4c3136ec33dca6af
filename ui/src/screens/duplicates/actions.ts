import { groupDigits } from '../../lib/format/format';
import { t } from '../../lib/i18n/locale.svelte';
import { confirmRemoval } from '../confirmRemoval';
import type { DuplicatesStore } from '../../lib/stores/duplicates.svelte';

/**
 * The question names exactly what will be sent, the same count and size as the
 * footer; when every copy of some group is selected it says that no copy of
 * those groups will be left, instead of promising that the originals stay.
 */
export function trashSelected(store: DuplicatesStore): Promise<void> {
  const question = (params: { count: number; size: string }) => {
    const wiped = store.groupsWithoutCopy();
    return wiped > 0
      ? t('duplicates.trashConfirmNoCopyLeft', { ...params, groups: groupDigits(wiped) })
      : t('duplicates.trashConfirm', params);
  };
  return confirmRemoval(
    store,
    {
      question,
      title: 'duplicates.trashConfirmTitle',
      done: 'duplicates.trashedToast',
      partial: 'duplicates.partialFailToast',
      failed: 'duplicates.trashFailToast',
      kind: 'duplicates',
    },
    () => store.remove(),
  );
}
