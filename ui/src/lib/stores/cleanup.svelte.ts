import { invoke } from '../ipc/client';
import { commands, events, type CleanupItem } from '../ipc/wire';
import { ListStore, type RemovalSummary } from '../list/listStore.svelte';
import { on } from '../scan/session';

export interface CleanupGroup {
  group: string;
  items: CleanupItem[];
  size: number;
}

/** Items by group label, groups in first-appearance order; both sorts are stable. */
export function groupCleanupItems(items: readonly CleanupItem[]): CleanupGroup[] {
  const byLabel = new Map<string, CleanupItem[]>();
  for (const item of items) {
    const list = byLabel.get(item.group);
    if (list) list.push(item);
    else byLabel.set(item.group, [item]);
  }
  const groups = [...byLabel].map(([group, list]) => ({
    group,
    items: list.sort((a, b) => b.size - a.size),
    size: list.reduce((sum, item) => sum + item.size, 0),
  }));
  return groups.sort((a, b) => b.size - a.size);
}

export class CleanupStore extends ListStore {
  items = $state.raw<CleanupItem[]>([]);
  dirsScanned = $state(0);
  found = $state(0);
  reclaimable = $state(0);

  groups = $derived(groupCleanupItems(this.items));
  // Selected items per group label, in one pass per change of the selection or the list.
  #selectedPerGroup = $derived.by(() => {
    void this.selected.version;
    const counts = new Map<string, number>();
    for (const item of this.items) {
      if (this.selected.contains(item.path)) counts.set(item.group, (counts.get(item.group) ?? 0) + 1);
    }
    return counts;
  });

  constructor() {
    super('cleanup', commands.cancelCleanup);
  }

  setGroup(group: string, on: boolean): void {
    this.selected.set(
      this.items.filter((item) => item.group === group).map((item) => item.path),
      on,
    );
  }

  /** The number of the group's items that are selected. */
  groupSelectedCount(group: string): number {
    return this.#selectedPerGroup.get(group) ?? 0;
  }

  selectSafe(): void {
    this.selected.replace(this.items.filter((item) => item.safety === 'safe').map((item) => item.path));
  }

  /**
   * Moves the selected items to the Trash or deletes them. An item goes only
   * when every one of its member paths went; a partly removed item stays with
   * its full size and only its share of the bytes counts as freed. Yields null
   * when nothing was sent or the call itself failed.
   */
  remove(permanent: boolean): Promise<RemovalSummary | null> {
    const chosen = this.items.filter((item) => this.selected.contains(item.path));
    const paths = chosen.flatMap((item) => item.paths);
    return this.removeVia(permanent ? commands.deletePaths : commands.trashPaths, paths, 'cleanup.unknownError', ({ done, errors }) => {
      let freed = 0;
      const gone = new Set<string>();
      for (const item of chosen) {
        const n = item.paths.length;
        const k = item.paths.filter((p) => done.has(p)).length;
        if (n > 0) freed += Math.round((item.size * k) / n);
        if (n > 0 && k === n) gone.add(item.path);
      }
      // Removed paths are gone from the disk whichever run lists them now.
      this.selected.unlist(gone);
      this.items = this.items.filter((item) => !gone.has(item.path));
      this.reclaimable = this.items.reduce((sum, item) => sum + item.size, 0);
      return { removed: done.size, freed, errors, permanent };
    });
  }

  async start(root: string, force: boolean): Promise<void> {
    const outcome = await this.launch(
      [
        on(events.cleanupTick, (p) => {
          this.dirsScanned = p.dirs_scanned;
          this.found = p.found;
          this.reclaimable = p.reclaimable;
        }),
      ],
      () => {
        this.dirsScanned = 0;
        this.found = 0;
        this.reclaimable = 0;
        this.items = [];
      },
      (scanId) => invoke(commands.scanCleanup, { scanId, root, force }),
    );
    if (!outcome) return;
    const items = Array.isArray(outcome.value) ? outcome.value : [];
    this.items = items;
    this.selected.list(items.map((item) => [item.path, item.size] as const));
    this.found = items.length;
    this.reclaimable = items.reduce((sum, item) => sum + item.size, 0);
    this.scanning = false;
  }
}
