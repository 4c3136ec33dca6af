import { invoke } from '../ipc/client';
import { commands, events, type TreeNode } from '../ipc/wire';
import { on, ScanSession } from '../scan/session';

/** A folder with a path and children; the core's rest node has neither. */
export function isZoomable(node: TreeNode): boolean {
  return node.is_dir && node.path !== '' && Array.isArray(node.children) && node.children.length > 0;
}

export class TreemapStore {
  loading = $state(false);
  error = $state<string | null>(null);
  files = $state(0);
  bytes = $state(0);
  root = $state.raw<TreeNode | null>(null);
  /** The zoom path: the nodes zoomed into, outermost first. */
  path = $state.raw<TreeNode[]>([]);

  #run = new ScanSession('treemap', commands.cancelTreemap);

  /** The node in view: the last one zoomed into, else the root. */
  get current(): TreeNode | null {
    return this.path.length > 0 ? this.path[this.path.length - 1] : this.root;
  }

  /** Zooms into a folder that has a path and children; anything else stays where it is. */
  zoomInto(node: TreeNode): void {
    if (isZoomable(node)) this.path = [...this.path, node];
  }

  /** Keeps the first index + 1 nodes of the zoom path; a negative index returns to the root. */
  zoomTo(index: number): void {
    this.path = index < 0 ? [] : this.path.slice(0, index + 1);
  }

  zoomUp(): void {
    if (this.path.length > 0) this.path = this.path.slice(0, -1);
  }

  async start(root: string, force: boolean): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        on(events.treemapTick, (p) => {
          this.files = p.files;
          this.bytes = p.bytes;
        }),
      ],
      () => {
        this.loading = true;
        this.error = null;
        this.files = 0;
        this.bytes = 0;
        this.root = null;
        this.path = [];
      },
      (scanId) => invoke(commands.treemapData, { scanId, root, force }),
    );
    // The tree is the command's value: a slow earlier run must not replace a newer one.
    if (!outcome || !this.#run.isCurrent(outcome.id)) return;
    if (outcome.ok) this.root = outcome.value;
    else this.error = outcome.error;
    this.loading = false;
  }

  async dispose(): Promise<void> {
    await this.#run.cancel();
    this.#run.stopListening();
    this.#run.forget();
    this.loading = false;
  }
}
