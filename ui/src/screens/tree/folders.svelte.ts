import { DiskScanStore } from '../../lib/stores/diskScan.svelte';
import type { ListedEntry } from '../../lib/stores/types';
import { occurrenceKey } from '../uniqueKeys';
import { finish, lowerNames, nameOrderSteps } from './rows';

/**
 * An open or once-opened folder row: its open state and its own measurement,
 * and the same for the folders under it. The state lives here rather than in
 * the drawn rows, since a long list draws only the rows in view.
 */
export class Folder {
  open = $state(false);
  store = $state.raw<DiskScanStore | null>(null);
  /** The folders of the next level, by row key. */
  readonly children = new Folders();
  /** The lines of this folder's children, once it has been drawn open. */
  level: Level | null = null;

  /** Opens or closes the row; closing takes down every row under it. */
  toggle(path: string): void {
    this.open = !this.open;
    if (this.open) {
      if (!this.store) {
        this.store = new DiskScanStore();
        void this.store.start(path);
      }
      return;
    }
    this.children.clear();
    if (this.store?.scanning) {
      // A measurement cut short is of no use later: cancel it and measure afresh next time.
      const running = this.store;
      this.store = null;
      void running.dispose();
    }
  }

  /** The row is taken down: its measurement and every one under it end. */
  dispose(): void {
    this.children.clear();
    void this.store?.dispose();
  }
}

/**
 * The folder rows of one level that have been opened, by row key. Rows that
 * were never opened have no state at all, so a level of a hundred thousand
 * rows costs nothing until one of them is opened.
 */
export class Folders {
  #map = new Map<string, Folder>();
  #version = $state(0);

  get(key: string): Folder | undefined {
    void this.#version;
    return this.#map.get(key);
  }

  /** The row's folder state, made on its first opening. */
  ensure(key: string): Folder {
    let folder = this.#map.get(key);
    if (!folder) {
      this.#map.set(key, (folder = new Folder()));
      this.#version++;
    }
    return folder;
  }

  /** The folders by row key, as a drawing reads them. */
  all(): ReadonlyMap<string, Folder> {
    void this.#version;
    return this.#map;
  }

  /** Takes down the folders whose rows are no longer listed. */
  keepOnly(listed: (key: string) => boolean): void {
    for (const [key, folder] of this.#map) {
      if (listed(key)) continue;
      folder.dispose();
      this.#map.delete(key);
      this.#version++;
    }
  }

  clear(): void {
    if (this.#map.size === 0) return;
    for (const folder of this.#map.values()) folder.dispose();
    this.#map.clear();
    this.#version++;
  }
}

/** A drawn row of the flat tree. */
export interface EntryLine {
  kind: 'entry';
  key: string;
  /** The row's key within its level, under which its folder state is kept. */
  rowKey: string;
  entry: ListedEntry;
  depth: number;
  /** The largest size among the row's siblings. */
  maximum: number;
  level: Folders;
}

export type TreeLine = EntryLine | { kind: 'error' | 'measuring' | 'empty'; key: string; depth: number; store: DiskScanStore };

/** What a listing needs once, however often it is drawn: its row keys, their positions, the name order. */
class ListingFacts {
  // Row keys of entries whose path an earlier entry already has (their positions
  // and back): every other row's key is its path.
  readonly #repeatKeys = new Map<number, string>();
  readonly #repeatPositions = new Map<string, number>();
  #byName: Uint32Array | null = null;
  #naming: Iterator<unknown, Uint32Array> | null = null;
  #lower: string[] | null = null;

  constructor(
    readonly store: DiskScanStore,
    readonly entries: readonly ListedEntry[],
  ) {
    const seen = new Map<string, number>();
    for (const at of store.repeats) {
      const path = entries[at].path;
      const n = (seen.get(path) ?? 0) + 1;
      seen.set(path, n);
      const key = occurrenceKey(path, n);
      this.#repeatKeys.set(at, key);
      this.#repeatPositions.set(key, at);
    }
  }

  /** The row key of the entry at `position`, unique in the listing and stable across re-sorts. */
  keyAt(position: number): string {
    return this.#repeatKeys.get(position) ?? this.entries[position].path;
  }

  position(key: string): number | undefined {
    return this.#repeatPositions.get(key) ?? this.store.positionOf(key);
  }

  get byName(): Uint32Array {
    if (this.#byName) return this.#byName;
    this.#naming ??= nameOrderSteps(this.entries);
    return (this.#byName = finish(this.#naming));
  }

  /**
   * Sorts by name in slices between frames, so that choosing the name order later
   * is quick: a large listing takes a good part of a second to sort by collation.
   */
  prepareByName(): void {
    if (this.#byName || this.#naming) return;
    const naming = (this.#naming = nameOrderSteps(this.entries));
    const slice = () => {
      if (this.#byName) return;
      const until = performance.now() + NAME_SLICE_MS;
      for (let step = naming.next(); ; step = naming.next()) {
        if (step.done) {
          this.#byName = step.value;
          return;
        }
        if (performance.now() >= until) break;
      }
      setTimeout(slice, 0);
    };
    setTimeout(slice, 0);
  }

  get lower(): string[] {
    return (this.#lower ??= lowerNames(this.entries));
  }
}

const NAME_SLICE_MS = 8;

const facts = new WeakMap<readonly ListedEntry[], ListingFacts>();

export function factsOf(store: DiskScanStore): ListingFacts {
  let made = facts.get(store.listing);
  if (!made) facts.set(store.listing, (made = new ListingFacts(store, store.listing)));
  return made;
}

/**
 * One level of the tree as drawn: its row lines, made once per listing and kept
 * while the level re-sorts, so a new batch of sizes only reorders them.
 */
export class Level {
  #lines: (Line | null)[] = [];
  #listing: readonly ListedEntry[] | null = null;
  // The lines of the order last drawn, and each listing position's index in it
  // (made when a folder of the level is open): opening or closing a folder, or
  // a change under an open one, copies these rather than making them again.
  #shown: { order: ArrayLike<number>; lines: Line[]; indexOf: Int32Array | null } | null = null;

  constructor(
    readonly folders: Folders,
    readonly depth: number,
    readonly prefix: string,
    readonly maximum: () => number,
  ) {}

  /** The row lines of the store's current listing, each made on its first drawing. */
  linesOf(store: DiskScanStore): (position: number) => Line {
    if (this.#listing !== store.listing) {
      this.#listing = store.listing;
      this.#shown = null;
      // Filled in order, so that the array stays dense while lines come in any order.
      this.#lines = [];
      for (let i = 0; i < store.listing.length; i++) this.#lines.push(null);
    }
    const lines = this.#lines;
    const facts = factsOf(store);
    return (position) => {
      let line = lines[position];
      if (line === null) {
        const key = facts.keyAt(position);
        line = lines[position] = new Line(this, store, position, this.prefix + key, key);
      }
      return line;
    };
  }

  /** The row lines of `order` (listing positions of the store), in that order. */
  rowLines(store: DiskScanStore, order: ArrayLike<number>): readonly Line[] {
    const lineAt = this.linesOf(store);
    const shown = this.#shown;
    if (shown && shown.order === order) return shown.lines;
    // Pushed rather than sized ahead: a long array made at its full length is
    // kept sparse by the page's engine, and every read of it is slow.
    const lines: Line[] = [];
    for (let i = 0; i < order.length; i++) lines.push(lineAt(order[i]));
    this.#shown = { order, lines, indexOf: null };
    return lines;
  }

  /** The index in the drawn order of the row at `position`; -1 when it is not shown. */
  indexOf(position: number): number {
    const shown = this.#shown;
    if (!shown) return -1;
    if (!shown.indexOf) {
      const at = (shown.indexOf = new Int32Array(this.#lines.length).fill(-1));
      for (let i = 0; i < shown.order.length; i++) at[shown.order[i]] = i;
    }
    return position < shown.indexOf.length ? shown.indexOf[position] : -1;
  }
}

// A row line reads its entry and its level's maximum when drawn, so one object
// serves while the sizes fill in.
class Line implements EntryLine {
  readonly kind = 'entry';

  constructor(
    readonly owner: Level,
    readonly store: DiskScanStore,
    readonly position: number,
    readonly key: string,
    readonly rowKey: string,
  ) {}

  get entry(): ListedEntry {
    return this.store.entries[this.position];
  }

  get depth(): number {
    return this.owner.depth;
  }

  get maximum(): number {
    return this.owner.maximum();
  }

  get level(): Folders {
    return this.owner.folders;
  }
}

/**
 * The tree as one flat list of drawn lines: each row of `order` (listing
 * positions of the root store), and under an open folder its hint line and its
 * children, depth first. With no folder open the root's row lines are the list.
 */
export function treeLines(root: Level, store: DiskScanStore, order: ArrayLike<number>): readonly TreeLine[] {
  const rows = root.rowLines(store, order);
  const opened = openRows(root, store);
  if (opened.length === 0) return rows;
  const out: TreeLine[] = [];
  addLevel(out, root, store, rows, opened);
  return out;
}

function append(out: TreeLine[], lines: readonly TreeLine[], from: number, to: number): void {
  for (let i = from; i < to; i++) out.push(lines[i]);
}

// Adds the level's lines to `out`: runs of its row lines with each open
// folder's lines between them, each line copied once.
function addLevel(out: TreeLine[], level: Level, store: DiskScanStore, rows: readonly Line[], opened: OpenRow[]): void {
  let from = 0;
  for (const { index, folder, child } of opened) {
    append(out, rows, from, index + 1);
    from = index + 1;
    const line = rows[index];
    const depth = level.depth;
    if (child.error !== null) {
      out.push({ kind: 'error', key: `${line.key}\u0001`, depth, store: child });
      continue;
    }
    const children = child.order;
    if (child.scanning) out.push({ kind: 'measuring', key: `${line.key}\u0001`, depth, store: child });
    else if (children.length === 0) out.push({ kind: 'empty', key: `${line.key}\u0001`, depth, store: child });
    const below = (folder.level ??= new Level(folder.children, depth + 1, `${line.key}\u0002`, () => folder.store?.largest ?? 0));
    const lines = below.rowLines(child, children);
    const open = openRows(below, child);
    if (open.length === 0) append(out, lines, 0, lines.length);
    else addLevel(out, below, child, lines, open);
  }
  append(out, rows, from, rows.length);
}

interface OpenRow {
  /** The row's index in its level's drawn order. */
  index: number;
  folder: Folder;
  child: DiskScanStore;
}

/** The level's shown rows that are open with a measurement, in drawn order. */
function openRows(level: Level, store: DiskScanStore): OpenRow[] {
  const all = level.folders.all();
  if (all.size === 0) return [];
  const facts = factsOf(store);
  const out: OpenRow[] = [];
  for (const [key, folder] of all) {
    const child = folder.open ? folder.store : null;
    if (!child) continue;
    const position = facts.position(key);
    const index = position === undefined ? -1 : level.indexOf(position);
    if (index >= 0) out.push({ index, folder, child });
  }
  return out.sort((a, b) => a.index - b.index);
}
