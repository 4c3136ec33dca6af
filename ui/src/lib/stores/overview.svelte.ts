import { invoke } from '../ipc/client';
import { commands, events, type CategoryRow, type TopFolder } from '../ipc/wire';
import { on, ScanSession } from '../scan/session';

/** The overview's figures as the screen reads them. */
export interface OverviewResult {
  volumeTotal: number;
  volumeFree: number;
  scannedBytes: number;
  categories: CategoryRow[];
  topFolders: TopFolder[];
}

export class OverviewStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  files = $state(0);
  bytes = $state(0);
  currentDir = $state('');
  result = $state.raw<OverviewResult | null>(null);

  #run = new ScanSession('overview', commands.cancelOverview);

  async start(root: string): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        on(events.overviewTick, (p) => {
          this.files = p.files;
          this.bytes = p.bytes;
          this.currentDir = p.current_dir;
        }),
        on(events.overviewDone, (p) => {
          this.result = {
            volumeTotal: p.volume_total,
            volumeFree: p.volume_free,
            scannedBytes: p.scanned_bytes,
            categories: p.categories,
            topFolders: p.top_folders,
          };
          this.scanning = false;
          this.currentDir = '';
        }),
      ],
      () => {
        this.scanning = true;
        this.error = null;
        this.files = 0;
        this.bytes = 0;
        this.currentDir = '';
        this.result = null;
      },
      (scanId) => invoke(commands.scanOverview, { scanId, root }),
    );
    // Success changes nothing: the done event ends the run. A failure counts
    // only while its run is still the current one.
    if (outcome && !outcome.ok && this.#run.isCurrent(outcome.id)) {
      this.error = outcome.error;
      this.scanning = false;
    }
  }

  async dispose(): Promise<void> {
    await this.#run.cancel();
    this.#run.stopListening();
    // Forgetting the identifier makes anything that still arrives for it stale.
    this.#run.forget();
  }
}
