import { SvelteSet } from 'svelte/reactivity';
import { invoke } from '../ipc/client';
import { t } from '../i18n/locale.svelte';
import { sendRemoval } from './removal';
import { ScanSession } from './session';
import type { LargeItem, RemovalSummary } from './types';

export class LargeFilesStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  items = $state<LargeItem[]>([]);
  scanned = $state(0);
  matched = $state(0);
  /** File paths. */
  selected = new SvelteSet<string>();
  removing = $state(false);

  sorted = $derived([...this.items].sort((a, b) => b.size - a.size));
  selectedCount = $derived(this.selected.size);
  selectedSize = $derived(
    this.items.reduce((sum, item) => (this.selected.has(item.path) ? sum + item.size : sum), 0),
  );

  #run = new ScanSession('large');

  isSelected(path: string): boolean {
    return this.selected.has(path);
  }

  toggle(path: string): void {
    if (this.selected.has(path)) this.selected.delete(path);
    else this.selected.add(path);
  }

  selectAll(paths: readonly string[]): void {
    this.selected.clear();
    for (const path of paths) this.selected.add(path);
  }

  clearSelection(): void {
    this.selected.clear();
  }

  /**
   * Moves the selected files to the Trash; files that could not be moved stay
   * listed and selected. Yields null when nothing was sent or the call failed.
   */
  async remove(): Promise<RemovalSummary | null> {
    if (this.removing) return null;
    const chosen = this.items.filter((item) => this.selected.has(item.path));
    if (chosen.length === 0) return null;
    const sizes = new Map(chosen.map((item) => [item.path, item.size]));
    this.removing = true;
    try {
      const { done, errors } = await sendRemoval('trash_files', [...sizes.keys()], t('largeFiles.unknownError'));
      let freed = 0;
      for (const path of done) freed += sizes.get(path) ?? 0;
      this.items = this.items.filter((item) => !done.has(item.path));
      for (const path of done) this.selected.delete(path);
      return { removed: done.size, freed, errors };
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
