import { SvelteSet } from 'svelte/reactivity';
import { invoke } from '../ipc/client';
import { t } from '../i18n/locale.svelte';
import { sendRemoval } from './removal';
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

  sortedGroups = $derived([...this.groups].sort((a, b) => b.size * b.count - a.size * a.count));
  selectedCount = $derived(this.selected.size);
  selectedSize = $derived(
    this.groups.reduce(
      (sum, group) => sum + group.size * group.paths.filter((p) => this.selected.has(p.path)).length,
      0,
    ),
  );
  /**
   * What a removal sends: the selected files in the order of selection, except
   * that a group whose every file is selected keeps its first one. Trashing
   * all copies would lose the content the screen promises to keep.
   */
  removable = $derived.by(() => {
    const groupOf = new Map<string, DuplicateGroup>();
    const kept = new Set<string>();
    for (const group of this.groups) {
      for (const p of group.paths) groupOf.set(p.path, group);
      if (group.paths.length > 0 && group.paths.every((p) => this.selected.has(p.path))) {
        kept.add(group.paths[0].path);
      }
    }
    const paths = [...this.selected].filter((path) => groupOf.has(path) && !kept.has(path));
    const size = paths.reduce((sum, path) => sum + groupOf.get(path)!.size, 0);
    return { paths, size };
  });

  #run = new ScanSession('dup');
  // A removal that ends after a new run began must not put its result into that run.
  #generation = 0;

  isSelected(path: string): boolean {
    return this.selected.has(path);
  }

  toggle(path: string): void {
    if (this.selected.has(path)) this.selected.delete(path);
    else this.selected.add(path);
  }

  clearSelection(): void {
    this.selected.clear();
  }

  keepFirstSelectOthers(group: DuplicateGroup): void {
    group.paths.forEach((p, i) => {
      if (i === 0) this.selected.delete(p.path);
      else this.selected.add(p.path);
    });
  }

  selectAllExtras(): void {
    this.selected.clear();
    for (const group of this.groups) for (const p of group.paths.slice(1)) this.selected.add(p.path);
  }

  /**
   * Moves the removable selection to the Trash. Groups lose the moved files
   * and vanish below two; files that failed stay in their groups and selected.
   * Yields null when the call itself failed.
   */
  async remove(): Promise<RemovalSummary | null> {
    if (this.removing) return null;
    const { paths } = this.removable;
    if (paths.length === 0) {
      this.lastResult = { removed: 0, freed: 0, errors: [] };
      return this.lastResult;
    }
    const generation = this.#generation;
    this.removing = true;
    try {
      const { done, errors } = await sendRemoval('trash_files', paths, t('duplicates.unknownError'));
      let freed = 0;
      for (const group of this.groups) {
        freed += group.size * group.paths.filter((p) => done.has(p.path)).length;
      }
      this.groups = this.groups
        .map((group) => {
          const left = group.paths.filter((p) => !done.has(p.path));
          return { ...group, paths: left, count: left.length };
        })
        .filter((group) => group.paths.length >= 2);
      const listed = new Set(this.groups.flatMap((group) => group.paths.map((p) => p.path)));
      for (const path of [...this.selected]) if (!listed.has(path)) this.selected.delete(path);
      this.reclaimable = this.groups.reduce((sum, group) => sum + (group.count - 1) * group.size, 0);
      const summary: RemovalSummary = { removed: done.size, freed, errors };
      if (generation === this.#generation) this.lastResult = summary;
      return summary;
    } catch {
      return null;
    } finally {
      this.removing = false;
    }
  }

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
        this.#generation++;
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
