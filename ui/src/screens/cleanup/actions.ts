import { t } from '../../lib/i18n/locale.svelte';
import { confirmRemoval, type RemovalTexts } from '../confirmRemoval';
import type { CleanupStore } from '../../lib/stores/cleanup.svelte';

const TRASH: RemovalTexts = {
  question: (params) => t('cleanup.confirmTrash', params),
  title: 'cleanup.confirmTrashTitle',
  done: 'cleanup.toastTrashed',
  partial: 'cleanup.toastTrashedPartial',
  failed: 'cleanup.toastTrashFailed',
  kind: 'cleanup',
};

const DELETE: RemovalTexts = {
  question: (params) => t('cleanup.confirmDelete', params),
  title: 'cleanup.confirmDeleteTitle',
  done: 'cleanup.toastDeleted',
  partial: 'cleanup.toastDeletedPartial',
  failed: 'cleanup.toastDeleteFailed',
  kind: 'cleanup',
};

/** Asks, then moves the selection to the Trash or deletes it for good, and reports. */
export function removeSelected(store: CleanupStore, permanent: boolean): Promise<void> {
  return confirmRemoval(store, permanent ? DELETE : TRASH, () => store.remove(permanent));
}
