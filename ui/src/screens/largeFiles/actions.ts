import { t } from '../../lib/i18n/locale.svelte';
import { confirmRemoval } from '../confirmRemoval';
import type { LargeFilesStore } from '../../lib/stores/largeFiles.svelte';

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
