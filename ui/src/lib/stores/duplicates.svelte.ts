import { SvelteSet } from 'svelte/reactivity';
import { invoke } from '../ipc/client';
import { ScanSession } from './session';
import type { DuplicateGroup, RemovalSummary } from './types';

export class DuplicatesStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  groups = $state<DuplicateGroup[]>([]);
  scanned = $state(0);
  reclaimable = $state(0);
  /** File paths. */
  selected = new SvelteSet<string>();
  removing = $state(false);
  lastResult = $state.raw<RemovalSummary | null>(null);

  #run = new ScanSession('dup');

  async start(root: string, minBytes: number): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['dup:group', (p) => {
          this.groups.push({ hash: p.hash, size: p.size, count: p.count, paths: p.paths });
        }],
        ['dup:tick', (p) => {
          this.scanned = p.scanned;
          this.reclaimable = p.reclaimable;
        }],
        ['dup:done', (p) => {
          this.reclaimable = p.reclaimable;
          this.scanning = false;
        }],
      ],
      () => {
        this.scanning = true;
        this.error = null;
        this.scanned = 0;
        this.reclaimable = 0;
        this.groups = [];
        this.selected.clear();
        this.lastResult = null;
      },
      (scanId) => invoke('scan_duplicates', { scanId, root, minBytes }),
    );
    if (outcome && !outcome.ok && this.#run.isCurrent(outcome.id)) {
      this.error = outcome.error;
      this.scanning = false;
    }
  }

  async dispose(): Promise<void> {
    if (this.scanning) await this.#run.cancel('cancel_duplicates');
    this.#run.stopListening();
    this.scanning = false;
  }
}
