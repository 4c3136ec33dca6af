import { SvelteSet } from 'svelte/reactivity';
import { invoke } from '../ipc/client';
import { ScanSession } from './session';
import type { ProjectItem, RemovalSummary } from './types';

export class ProjectsStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  projects = $state<ProjectItem[]>([]);
  scanned = $state(0);
  count = $state(0);
  reclaimable = $state(0);
  /** Project paths. */
  selected = new SvelteSet<string>();
  removing = $state(false);
  lastResult = $state.raw<RemovalSummary | null>(null);

  #run = new ScanSession('projects');

  async start(root: string, force: boolean): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['project:item', (p) => {
          this.projects.push(p as ProjectItem);
        }],
        ['project:tick', (p) => {
          this.scanned = p.scanned;
          this.count = p.projects;
          this.reclaimable = p.reclaimable;
        }],
        ['project:done', (p) => {
          this.count = p.projects;
          this.reclaimable = p.reclaimable;
          this.scanning = false;
        }],
      ],
      () => {
        this.scanning = true;
        this.error = null;
        this.scanned = 0;
        this.count = 0;
        this.reclaimable = 0;
        this.projects = [];
        this.selected.clear();
        this.lastResult = null;
      },
      (scanId) => invoke('scan_projects', { scanId, root, force }),
    );
    if (outcome && !outcome.ok && this.#run.isCurrent(outcome.id)) {
      this.error = outcome.error;
      this.scanning = false;
    }
  }

  async dispose(): Promise<void> {
    if (this.scanning) await this.#run.cancel('cancel_projects');
    this.#run.stopListening();
    this.scanning = false;
  }
}
