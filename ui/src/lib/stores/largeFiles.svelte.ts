import { SvelteSet } from 'svelte/reactivity';
import { invoke } from '../ipc/client';
import { ScanSession } from './session';
import type { LargeItem } from './types';

export class LargeFilesStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  items = $state<LargeItem[]>([]);
  scanned = $state(0);
  matched = $state(0);
  /** File paths. */
  selected = new SvelteSet<string>();
  removing = $state(false);

  #run = new ScanSession('large');

  async start(root: string, minBytes: number): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['large:item', (p) => {
          this.items.push({ path: p.path, name: p.name, size: p.size, modified: p.modified });
        }],
        ['large:tick', (p) => {
          this.scanned = p.scanned;
          this.matched = p.matched;
        }],
        ['large:done', (p) => {
          this.matched = p.matched;
          this.scanning = false;
        }],
      ],
      () => {
        this.scanning = true;
        this.error = null;
        this.scanned = 0;
        this.matched = 0;
        this.items = [];
        this.selected.clear();
      },
      (scanId) => invoke('scan_largefiles', { scanId, root, minBytes }),
    );
    if (outcome && !outcome.ok && this.#run.isCurrent(outcome.id)) {
      this.error = outcome.error;
      this.scanning = false;
    }
  }

  async dispose(): Promise<void> {
    if (this.scanning) await this.#run.cancel('cancel_largefiles');
    this.#run.stopListening();
    this.scanning = false;
  }
}
