import { t } from '../../lib/i18n/locale.svelte';
import { confirmRemoval } from '../confirmRemoval';
import type { ProjectsStore } from '../../lib/stores/projects.svelte';

export function cleanSelected(store: ProjectsStore): Promise<void> {
  return confirmRemoval(
    store,
    {
      question: (params) => t('projects.confirmCleanMessage', params),
      title: 'projects.confirmCleanTitle',
      done: 'projects.cleanedToast',
      partial: 'projects.partialToast',
      failed: 'projects.cleanFailedToast',
      kind: 'projects',
      // Partly cleaned projects still won space, so the count may be 0 when it is recorded.
      byBytes: true,
    },
    () => store.remove(),
  );
}
