import { SvelteSet } from 'svelte/reactivity';
import { invoke } from '../ipc/client';
import { ScanSession } from './session';
import type { CleanupItem, RemovalSummary } from './types';

export class CleanupStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  items = $state.raw<CleanupItem[]>([]);
  dirsScanned = $state(0);
  found = $state(0);
  reclaimable = $state(0);
  /** Item paths. */
  selected = new SvelteSet<string>();
  removing = $state(false);
  lastResult = $state.raw<RemovalSummary | null>(null);

  #run = new ScanSession('cleanup');

  async start(root: string, force: boolean): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['cleanup:tick', (p) => {
          this.dirsScanned = p.dirs_scanned;
          this.found = p.found;
          this.reclaimable = p.reclaimable;
        }],
      ],
      () => {
        this.scanning = true;
        this.error = null;
        this.dirsScanned = 0;
        this.found = 0;
        this.reclaimable = 0;
        this.items = [];
        this.selected.clear();
        this.lastResult = null;
      },
      (scanId) => invoke<CleanupItem[]>('scan_cleanup', { scanId, root, force }),
    );
    if (!outcome || !this.#run.isCurrent(outcome.id)) return;
    if (outcome.ok) {
      const items = Array.isArray(outcome.value) ? outcome.value : [];
      this.items = items;
      this.found = items.length;
      this.reclaimable = items.reduce((sum, item) => sum + item.size, 0);
    } else {
      this.error = outcome.error;
    }
    this.scanning = false;
  }

  async dispose(): Promise<void> {
    if (this.scanning) await this.#run.cancel('cancel_cleanup');
    this.#run.stopListening();
    this.scanning = false;
  }
}
