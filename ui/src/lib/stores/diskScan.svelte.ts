import { invoke } from '../ipc/client';
import { ScanSession } from './session';
import type { ListedEntry } from './types';

/** One folder's listing and subfolder sizes; the disk tree keeps one per open folder. */
export class DiskScanStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  entries = $state<ListedEntry[]>([]);
  files = $state(0);
  bytes = $state(0);
  currentDir = $state('');
  /** The folder's size as far as it is measured: directories count 0 until their child event. */
  total = $derived(this.entries.reduce((sum, e) => sum + e.size, 0));

  #run = new ScanSession('scan');
  // Position of each listed path: a large folder gets one child event per subfolder.
  #index = new Map<string, number>();

  async start(path: string): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['scan:listed', (p) => {
          this.entries = Array.isArray(p.entries) ? p.entries : [];
          this.#index = new Map(this.entries.map((e, i) => [e.path, i]));
        }],
        ['scan:child', (p) => {
          const i = this.#index.get(p.path);
          if (i !== undefined) this.entries[i].size = p.size;
        }],
        ['scan:tick', (p) => {
          this.files = p.files;
          this.bytes = p.bytes;
          this.currentDir = p.current_dir;
        }],
        ['scan:done', (p) => {
          this.files = p.files;
          this.bytes = p.bytes;
          this.scanning = false;
          this.currentDir = '';
        }],
      ],
      () => {
        this.scanning = true;
        this.error = null;
        this.files = 0;
        this.bytes = 0;
        this.currentDir = '';
        this.entries = [];
        this.#index = new Map();
      },
      (scanId) => invoke('start_scan', { scanId, path }),
    );
    if (outcome && !outcome.ok && this.#run.isCurrent(outcome.id)) {
      this.error = outcome.error;
      this.scanning = false;
    }
  }

  async dispose(): Promise<void> {
    if (this.scanning) await this.#run.cancel('cancel_scan');
    this.#run.stopListening();
    this.scanning = false;
  }
}
