import { formatName } from '../format/format';
import { invoke } from '../ipc/client';
import { commands, events } from '../ipc/wire';
import { ArrivingList } from '../list/arriving.svelte';
import { ListStore, type RemovalSummary } from '../list/listStore.svelte';
import { textHits, TextIndex } from '../list/textIndex';
import { on } from '../scan/session';

/** A large file as listed. */
export interface ListedFile {
  path: string;
  name: string;
  size: number;
  modified: number | null;
  /** Its place in the arrival order, which the filter's text index goes by. */
  seq: number;
}

/** What the filter reads of a file: its name and path as drawn, lower-cased; a name that ends the path not twice. */
function searchText(file: ListedFile): string[] {
  const path = formatName(file.path).toLowerCase();
  const name = formatName(file.name).toLowerCase();
  return path.endsWith(name) ? [path] : [name, path];
}

export class LargeFilesStore extends ListStore {
  scanned = $state(0);
  matched = $state(0);

  // Plain lists, replaced whole once per batch: a run may list a hundred thousand files.
  #files = new ArrivingList<ListedFile>(
    (item) => item.size,
    (batch) => {
      this.#index(batch);
      this.selected.list(batch.map((item) => [item.path, item.size, item.seq] as const));
    },
  );
  /** The listed files' text, so a keystroke in the filter is a scan of a few strings. */
  #text = new TextIndex();
  /** The arrival numbers of `sorted`, as made at a version of the list. */
  #sortedSeqs = { version: -1, seqs: new Uint32Array(0) };

  constructor() {
    super('large', commands.cancelLargeFiles);
  }

  /** The files in arrival order. */
  get items(): ListedFile[] {
    return this.#files.items;
  }

  /** The files by size, largest first; equal sizes in arrival order. */
  get sorted(): ListedFile[] {
    return this.#files.sorted;
  }

  /**
   * The files of `sorted` whose name or path holds the filter's text, and the
   * text index's answer they were picked by (by `seq`); with a blank filter,
   * every file and no answer.
   */
  filter(text: string): { rows: ListedFile[]; filtering: boolean; hits: Uint8Array | null } {
    const rows = this.sorted;
    const hits = textHits(this.#text, text);
    if (!hits) return { rows, filtering: false, hits };
    const seqs = this.#seqs();
    const found: ListedFile[] = [];
    for (let i = 0; i < seqs.length; i++) if (hits[seqs[i]] === 1) found.push(rows[i]);
    return { rows: found, filtering: true, hits };
  }

  /**
   * The arrival number (`seq`) of each file of `sorted`, in its order: a filter
   * reads these rather than a hundred thousand files scattered over the heap.
   */
  #seqs(): Uint32Array {
    const version = this.#files.version;
    if (this.#sortedSeqs.version !== version) {
      const sorted = this.#files.sorted;
      const seqs = new Uint32Array(sorted.length);
      for (let i = 0; i < sorted.length; i++) seqs[i] = sorted[i].seq;
      this.#sortedSeqs = { version, seqs };
    }
    return this.#sortedSeqs.seqs;
  }

  /** Numbers arriving files in arrival order and indexes their text. */
  #index(files: ListedFile[]): void {
    let seq = this.#text.size;
    for (const file of files) file.seq = seq++;
    this.#text.add(files.map(searchText));
  }

  /**
   * How many selected files `hits` holds (by `seq`, as `filter` gives it),
   * given that `hitCount` listed files are in it: a pass over the selection
   * (or over what select all left out), not over the files.
   */
  selectedWithin(hits: Uint8Array, hitCount: number): number {
    return this.selected.countWithin((seq) => hits[seq] === 1, hitCount);
  }

  /**
   * Moves the selected files to the Trash; files that could not be moved stay
   * listed and selected. Yields null when nothing was sent or the call failed.
   */
  remove(): Promise<RemovalSummary | null> {
    const sizes = new Map<string, number>();
    for (const item of this.items) if (this.selected.contains(item.path)) sizes.set(item.path, item.size);
    return this.removeVia(commands.trashFiles, [...sizes.keys()], 'largeFiles.unknownError', ({ done, errors }) => {
      let freed = 0;
      for (const path of done) freed += sizes.get(path) ?? 0;
      this.#files.flush();
      this.selected.unlist(done);
      // The index keeps the moved files' text: no row is left to find by it.
      this.#files.keep((item) => !done.has(item.path));
      return { removed: done.size, freed, errors };
    });
  }

  async start(root: string, minBytes: number): Promise<void> {
    await this.launch(
      [
        on(events.largeItem, (p) => {
          this.#files.push({ path: p.path, name: p.name, size: p.size, modified: p.modified, seq: -1 });
        }),
        on(events.largeTick, (p) => {
          this.scanned = p.scanned;
          this.matched = p.matched;
        }),
        on(events.largeDone, (p) =>
          this.#files.afterListed(() => {
            this.matched = p.matched;
            this.scanning = false;
          }),
        ),
      ],
      () => {
        this.scanned = 0;
        this.matched = 0;
        this.#files.clear();
        this.#text.clear();
      },
      (scanId) => invoke(commands.scanLargeFiles, { scanId, root, minBytes }),
    );
  }
}
