import { invoke } from '../ipc/client';
import { t } from '../i18n/locale.svelte';
import { ArrivingList } from '../list/arriving.svelte';
import { ListedSelection } from '../list/listedSelection.svelte';
import { sendRemoval } from './removal';
import { ScanSession } from './session';
import type { ListedFile, RemovalSummary } from './types';

/** A file as listed; a lower-cased name that ends the lower-cased path is not kept twice. */
export function listedFile(path: string, name: string, size: number, modified: number | null): ListedFile {
  const lowerPath = path.toLowerCase();
  const lowerName = name.toLowerCase();
  return { path, name, size, modified, lowerPath, lowerName: lowerPath.endsWith(lowerName) ? null : lowerName };
}

export class LargeFilesStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  scanned = $state(0);
  matched = $state(0);
  removing = $state(false);

  /** File paths; it also knows every listed path and its size. */
  selected = new ListedSelection();

  // Plain lists, replaced whole once per batch: a run may list a hundred thousand files.
  #files = new ArrivingList<ListedFile>(
    (item) => item.size,
    (batch) => this.selected.list(batch.map((item) => [item.path, item.size] as const)),
  );

  #run = new ScanSession('large');

  /** The files in arrival order. */
  get items(): ListedFile[] {
    return this.#files.items;
  }

  /** The files by size, largest first; equal sizes in arrival order. */
  get sorted(): ListedFile[] {
    return this.#files.sorted;
  }

  get selectedCount(): number {
    return this.selected.size;
  }

  get selectedSize(): number {
    return this.selected.bytes;
  }

  isSelected(path: string): boolean {
    return this.selected.has(path);
  }

  toggle(path: string): void {
    this.selected.toggle(path);
  }

  selectAll(paths: readonly string[]): void {
    this.selected.replace(paths);
  }

  /** `selectAll` of every listed path, without naming them. */
  selectListed(): void {
    this.selected.selectListed();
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
    const chosen = this.items.filter((item) => this.selected.contains(item.path));
    if (chosen.length === 0) return null;
    const sizes = new Map(chosen.map((item) => [item.path, item.size]));
    this.removing = true;
    try {
      const { done, errors } = await sendRemoval('trash_files', [...sizes.keys()], t('largeFiles.unknownError'));
      let freed = 0;
      for (const path of done) freed += sizes.get(path) ?? 0;
      this.#files.flush();
      this.selected.unlist(done);
      this.#files.keep((item) => !done.has(item.path));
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
          this.#files.push(listedFile(p.path, p.name, p.size, p.modified));
        }],
        ['large:tick', (p) => {
          this.scanned = p.scanned;
          this.matched = p.matched;
        }],
        ['large:done', (p) => {
          this.#files.flush();
          this.matched = p.matched;
          this.scanning = false;
        }],
      ],
      () => {
        this.scanning = true;
        this.error = null;
        this.scanned = 0;
        this.matched = 0;
        this.#files.clear();
        this.selected.reset();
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
