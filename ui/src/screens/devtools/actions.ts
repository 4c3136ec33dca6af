import { formatSize } from '../../lib/format/format';
import { t } from '../../lib/i18n/locale.svelte';
import { confirmAction } from '../../lib/ipc/shell';
import type { DevToolsStore } from '../../lib/stores/devTools.svelte';
import { reclaimHistory } from '../../lib/stores/reclaimHistory.svelte';
import { toasts } from '../../lib/ui/toast.svelte';

/** Two questions when volumes are included: their data is gone for good. */
export async function pruneDocker(store: DevToolsStore, includeBuildCache: boolean, includeVolumes: boolean): Promise<void> {
  if (store.pruning) return;
  if (includeVolumes && !(await confirmAction(t('devtools.dockerVolumeWarnMessage'), t('devtools.dockerVolumeWarnTitle')))) {
    return;
  }
  const parts = [t('devtools.dockerPartContainersImages')];
  if (includeBuildCache) parts.push(t('devtools.dockerPartBuildCache'));
  if (includeVolumes) parts.push(t('devtools.dockerPartVolumes'));
  const message = t('devtools.dockerPruneConfirmMessage', { items: parts.join(' · ') });
  if (!(await confirmAction(message, t('devtools.dockerPruneConfirmTitle')))) return;
  const result = await store.pruneDocker(includeBuildCache, includeVolumes);
  if (result.ok) {
    await reclaimHistory.record('docker', 0, result.reclaimed);
    toasts.success(result.message || t('devtools.dockerReclaimedToast', { size: formatSize(result.reclaimed) }));
  } else {
    toasts.error(result.message || t('devtools.dockerPruneFailed'));
  }
}

export async function cleanSimulators(store: DevToolsStore): Promise<void> {
  const count = store.xcode.value?.unavailable_simulators ?? 0;
  if (store.cleaningSimulators || count <= 0) return;
  if (!(await confirmAction(t('devtools.simConfirmMessage', { count }), t('devtools.simConfirmTitle')))) return;
  const result = await store.cleanSimulators();
  if (result.ok) toasts.success(result.message || t('devtools.simCleanedToast'));
  else toasts.error(result.message || t('devtools.simCleanFailedToast'));
}

/** The card's selection, with the size of each path as the entries shown now give it. */
export function xcodeSelectedSize(store: DevToolsStore, selection: ReadonlySet<string>): number {
  return (store.xcode.value?.entries ?? []).reduce((sum, e) => (selection.has(e.path) ? sum + e.size : sum), 0);
}

/**
 * Moves the selected Xcode locations to the Trash and empties the selection
 * whatever the outcome.
 */
export async function trashXcode(store: DevToolsStore, selection: Set<string>): Promise<void> {
  if (selection.size === 0 || store.trashing) return;
  const params = { count: selection.size, size: formatSize(xcodeSelectedSize(store, selection)) };
  if (!(await confirmAction(t('devtools.xcodeTrashConfirmMessage', params), t('devtools.xcodeTrashConfirmTitle')))) return;
  const paths = [...selection];
  const sizes = new Map<string, number>();
  for (const entry of store.xcode.value?.entries ?? []) if (selection.has(entry.path)) sizes.set(entry.path, entry.size);
  const sent = new Set(paths);
  const results = (await store.trashXcode(paths)).filter((r) => r && sent.has(r.path));
  const moved = results.filter((r) => r.ok === true);
  const failed = results.length - moved.length;
  const freed = moved.reduce((sum, r) => sum + (sizes.get(r.path) ?? 0), 0);
  if (moved.length > 0) await reclaimHistory.record('xcode', moved.length, freed);
  if (failed === 0) {
    if (moved.length > 0) toasts.success(t('devtools.xcodeTrashedToast', { count: moved.length }));
  } else if (moved.length > 0) {
    toasts.error(t('devtools.xcodeTrashPartialToast', { ok: moved.length, failed }));
  } else {
    toasts.error(t('devtools.xcodeTrashFailedToast', { failed }));
  }
  selection.clear();
}
