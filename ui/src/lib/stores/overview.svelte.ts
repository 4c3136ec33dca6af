import { invoke } from '../ipc/client';
import { ScanSession } from './session';
import type { OverviewResult } from './types';

export class OverviewStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  files = $state(0);
  bytes = $state(0);
  currentDir = $state('');
  result = $state.raw<OverviewResult | null>(null);

  #run = new ScanSession('overview');

  async start(root: string): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['overview:tick', (p) => {
          this.files = p.files;
          this.bytes = p.bytes;
          this.currentDir = p.current_dir;
        }],
        ['overview:done', (p) => {
          this.result = {
            volumeTotal: p.volume_total,
            volumeFree: p.volume_free,
            scannedBytes: p.scanned_bytes,
            categories: p.categories,
            topFolders: p.top_folders,
          };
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
        this.result = null;
      },
      (scanId) => invoke('scan_overview', { scanId, root }),
    );
    // Success changes nothing: the done event ends the run. A failure counts
    // only while its run is still the current one.
    if (outcome && !outcome.ok && this.#run.isCurrent(outcome.id)) {
      this.error = outcome.error;
      this.scanning = false;
    }
  }

  async dispose(): Promise<void> {
    await this.#run.cancel('cancel_overview');
    this.#run.stopListening();
    // Forgetting the identifier makes anything that still arrives for it stale.
    this.#run.forget();
  }
}
