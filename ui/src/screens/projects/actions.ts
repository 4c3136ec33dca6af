import { formatSize } from '../../lib/format/format';
import { t } from '../../lib/i18n/locale.svelte';
import { confirmAction } from '../../lib/ipc/shell';
import type { ProjectsStore } from '../../lib/stores/projects.svelte';
import { reclaimHistory } from '../../lib/stores/reclaimHistory.svelte';
import type { RemovalSummary } from '../../lib/stores/types';
import { toasts } from '../../lib/ui/toast.svelte';

export async function cleanSelected(store: ProjectsStore): Promise<void> {
  if (store.selectedCount === 0 || store.removing) return;
  const params = { count: store.selectedCount, size: formatSize(store.selectedSize) };
  if (!(await confirmAction(t('projects.confirmCleanMessage', params), t('projects.confirmCleanTitle')))) return;
  const summary = await store.cleanProjects(store.selectedPaths);
  if (summary) await reportProjects(summary);
}

export async function reportProjects({ removed, freed, errors }: RemovalSummary): Promise<void> {
  const failed = errors.length;
  // Partly cleaned projects still won space, so the count may be 0 here.
  if (freed > 0) await reclaimHistory.record('projects', removed, freed);
  if (failed === 0) {
    if (removed > 0) toasts.success(t('projects.cleanedToast', { count: removed, size: formatSize(freed) }));
  } else if (freed > 0) {
    toasts.error(t('projects.partialToast', { size: formatSize(freed), failed }));
  } else {
    toasts.error(t('projects.cleanFailedToast', { failed }));
  }
}
