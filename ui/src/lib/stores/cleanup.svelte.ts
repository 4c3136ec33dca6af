import { SvelteSet } from 'svelte/reactivity';
import { invoke } from '../ipc/client';
import { t } from '../i18n/locale.svelte';
import { sendRemoval } from './removal';
import { ScanSession } from './session';
import type { CleanupItem, RemovalSummary } from './types';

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

  groups = $derived(groupCleanupItems(this.items));
  selectedCount = $derived(this.selected.size);
  selectedSize = $derived(
    this.items.reduce((sum, item) => (this.selected.has(item.path) ? sum + item.size : sum), 0),
  );

  #run = new ScanSession('cleanup');
  // A removal that ends after a new run began must not put its result into that run.
  #generation = 0;

  isSelected(path: string): boolean {
    return this.selected.has(path);
  }

  toggle(path: string): void {
    if (this.selected.has(path)) this.selected.delete(path);
    else this.selected.add(path);
  }

  setGroup(group: string, on: boolean): void {
    for (const item of this.items) {
      if (item.group !== group) continue;
      if (on) this.selected.add(item.path);
      else this.selected.delete(item.path);
    }
  }

  groupAllSelected(group: string): boolean {
    const members = this.items.filter((item) => item.group === group);
    return members.length > 0 && members.every((item) => this.selected.has(item.path));
  }

  selectSafe(): void {
    this.selected.clear();
    for (const item of this.items) if (item.safety === 'safe') this.selected.add(item.path);
  }

  clearSelection(): void {
    this.selected.clear();
  }

  /**
   * Moves the selected items to the Trash or deletes them. An item goes only
   * when every one of its member paths went; a partly removed item stays with
   * its full size and only its share of the bytes counts as freed. Yields null
   * when nothing was sent or the call itself failed.
   */
  async remove(permanent: boolean): Promise<RemovalSummary | null> {
    if (this.removing) return null;
    const chosen = this.items.filter((item) => this.selected.has(item.path));
    const paths = chosen.flatMap((item) => item.paths);
    if (paths.length === 0) return null;
    const generation = this.#generation;
    this.removing = true;
    try {
      const { done, errors } = await sendRemoval(
        permanent ? 'delete_paths' : 'trash_paths',
        paths,
        t('cleanup.unknownError'),
      );
      let freed = 0;
      const gone = new Set<string>();
      for (const item of chosen) {
        const n = item.paths.length;
        const k = item.paths.filter((p) => done.has(p)).length;
        if (n > 0) freed += Math.round((item.size * k) / n);
        if (n > 0 && k === n) gone.add(item.path);
      }
      // Removed paths are gone from the disk whichever run lists them now.
      this.items = this.items.filter((item) => !gone.has(item.path));
      for (const path of gone) this.selected.delete(path);
      this.reclaimable = this.items.reduce((sum, item) => sum + item.size, 0);
      const summary: RemovalSummary = { removed: done.size, freed, errors, permanent };
      if (generation === this.#generation) this.lastResult = summary;
      return summary;
    } catch {
      return null;
    } finally {
      this.removing = false;
    }
  }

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
        this.#generation++;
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
