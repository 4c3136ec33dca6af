import { formatSize } from '../lib/format/format';
import { t } from '../lib/i18n/locale.svelte';
import { confirmAction } from '../lib/ipc/shell';
import type { ListStore, RemovalSummary } from '../lib/list/listStore.svelte';
import { reclaimHistory, type ReclaimKind } from '../lib/stores/reclaimHistory.svelte';
import { toasts } from '../lib/ui/toast.svelte';

export interface RemovalTexts {
  /** The question, given the selection's {count, size}. */
  question: (params: { count: number; size: string }) => string;
  /** Text keys: the question's title, and the toasts when all, some or none of it went. */
  title: string;
  done: string;
  partial: string;
  failed: string;
  /** The reclaim history's kind. */
  kind: ReclaimKind;
  /** Whether freed bytes rather than removed items make a removal worth recording (partly cleaned projects). */
  byBytes?: boolean;
}

/**
 * Asks before removing the selection, removes it on "Ok" and reports the
 * summary; nothing happens with nothing selected or while a removal runs.
 */
export async function confirmRemoval(
  store: Pick<ListStore, 'selectedCount' | 'selectedSize' | 'removing'>,
  texts: RemovalTexts,
  remove: () => Promise<RemovalSummary | null>,
): Promise<void> {
  if (store.selectedCount === 0 || store.removing) return;
  const params = { count: store.selectedCount, size: formatSize(store.selectedSize) };
  if (!(await confirmAction(texts.question(params), t(texts.title)))) return;
  const summary = await remove();
  if (summary) await reportRemoval(summary, texts);
}

/** Records what a removal won and tells it in a toast; of the failures only their number is shown. */
async function reportRemoval({ removed, freed, errors }: RemovalSummary, texts: RemovalTexts): Promise<void> {
  const failed = errors.length;
  const won = texts.byBytes ? freed > 0 : removed > 0;
  if (won) await reclaimHistory.record(texts.kind, removed, freed);
  const params = { count: removed, removed, size: formatSize(freed), failed };
  if (failed === 0) {
    if (removed > 0) toasts.success(t(texts.done, params));
  } else {
    toasts.error(t(won ? texts.partial : texts.failed, params));
  }
}
