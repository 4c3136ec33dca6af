import { invoke } from '../ipc/client';
import { ScanSession } from './session';
import type { TreeNode } from './types';

export class TreemapStore {
  loading = $state(false);
  error = $state<string | null>(null);
  files = $state(0);
  bytes = $state(0);
  root = $state.raw<TreeNode | null>(null);
  /** The zoom path: the nodes zoomed into, outermost first. */
  path = $state.raw<TreeNode[]>([]);

  #run = new ScanSession('treemap');

  async start(root: string, force: boolean): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['treemap:tick', (p) => {
          this.files = p.files;
          this.bytes = p.bytes;
        }],
      ],
      () => {
        this.loading = true;
        this.error = null;
        this.files = 0;
        this.bytes = 0;
        this.root = null;
        this.path = [];
      },
      (scanId) => invoke<TreeNode>('treemap_data', { scanId, root, force }),
    );
    // The tree is the command's value: a slow earlier run must not replace a newer one.
    if (!outcome || !this.#run.isCurrent(outcome.id)) return;
    if (outcome.ok) this.root = outcome.value;
    else this.error = outcome.error;
    this.loading = false;
  }

  async dispose(): Promise<void> {
    await this.#run.cancel('cancel_treemap');
    this.#run.stopListening();
    this.#run.forget();
    this.loading = false;
  }
}
