import { DiskScanStore } from '../../lib/stores/diskScan.svelte';
import type { ListedEntry } from '../../lib/ipc/wire';

/**
 * An open or once-opened folder row: its open state and its own measurement,
 * and the level of rows under it. The state lives here rather than in the
 * drawn rows, since a long list draws only the rows in view.
 */
export class Folder {
  open = $state(false);
  store = $state.raw<DiskScanStore | null>(null);

  constructor(
    /** The level of this folder's children. */
    readonly level: Level,
  ) {}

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
    this.level.folders.clear();
    if (this.store?.scanning) {
      // A measurement cut short is of no use later: cancel it and measure afresh next time.
      const running = this.store;
      this.store = null;
      void running.dispose();
    }
  }

  /** The row is taken down: its measurement and every one under it end. */
  dispose(): void {
    this.level.folders.clear();
    this.level.release();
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

  constructor(private readonly level: Level) {}

  get(key: string): Folder | undefined {
    void this.#version;
    return this.#map.get(key);
  }

  /** The row's folder state, made on its first opening. */
  ensure(key: string): Folder {
    let folder = this.#map.get(key);
    if (!folder) {
      const lineKey = this.level.prefix + key;
      const made: Folder = new Folder(
        this.level.tree.add(this.level.depth + 1, `${lineKey}\u0002`, lineKey, () => made.store, () => made.store?.listing.largest ?? 0),
      );
      this.#map.set(key, (folder = made));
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

/** A drawn row of the flat tree, as the row reads it. */
export interface EntryLine {
  kind: 'entry';
  key: string;
  /** The row's key within its level, under which its folder state is kept. */
  rowKey: string;
  /** The entry with its size as far as it is measured. */
  entry: ListedEntry;
  depth: number;
  /** The row's place among its siblings as drawn (from 1), and how many they are. */
  posinset: number;
  setsize: number;
  /** The largest size among the row's siblings. */
  maximum: number;
  level: Folders;
}

export type TreeLine = EntryLine | { kind: 'error' | 'measuring' | 'empty'; key: string; depth: number; store: DiskScanStore };

/**
 * The flat tree's lines are numbers, not objects: a level's base plus a listing
 * position of the level's store, or the base plus `HINT` for the hint line under
 * the folder that holds the level. The root level's base is 0, so with no
 * folder open the root's order itself is the list, and a listing of a hundred
 * thousand rows costs no object per row; only the rows in view are made into
 * `TreeLine`s, when drawn.
 */
export type LineId = number;

const LEVEL_SPAN = 2 ** 32;
const HINT = LEVEL_SPAN - 1;

/** One level of the tree: the rows of one store's listing, at one depth. */
export class Level {
  readonly folders: Folders = new Folders(this);

  constructor(
    readonly tree: Tree,
    readonly base: number,
    readonly depth: number,
    /** What this level's line keys start with. */
    readonly prefix: string,
    /** The key of the row this level is under; '' at the root. */
    readonly lineKey: string,
    /** The store whose listing the level shows. */
    readonly store: () => DiskScanStore | null,
    readonly maximum: () => number,
  ) {}

  /** Forgets the level: its folder is taken down. */
  release(): void {
    this.tree.release(this);
  }
}

// Where each listing position stands in an order of a level's rows, made once per order when a
// row of it is drawn: the rows are drawn only in view, so their places come from the orders.
const ranks = new WeakMap<object, Int32Array>();

function rankIn(order: ArrayLike<number> & object, position: number, positions: number): number {
  let rank = ranks.get(order);
  if (!rank) {
    rank = new Int32Array(positions).fill(-1);
    for (let i = 0; i < order.length; i++) rank[order[i]] = i;
    ranks.set(order, rank);
  }
  return rank[position];
}

/** The levels of one tree, by id; the root is level 0. Levels are made when a folder is first opened. */
export class Tree {
  readonly #levels = new Map<number, Level>();
  #next = 0;
  readonly root: Level;
  /** The root level's rows as last drawn, in the order shown. */
  #rootOrder: ArrayLike<number> & object = new Uint32Array(0);

  constructor(store: () => DiskScanStore, maximum: () => number) {
    this.root = this.add(0, '', '', store, maximum);
  }

  add(depth: number, prefix: string, lineKey: string, store: () => DiskScanStore | null, maximum: () => number): Level {
    const level = new Level(this, this.#next++ * LEVEL_SPAN, depth, prefix, lineKey, store, maximum);
    this.#levels.set(level.base, level);
    return level;
  }

  release(level: Level): void {
    this.#levels.delete(level.base);
  }

  #split(line: LineId): [Level | undefined, number] {
    const at = line % LEVEL_SPAN;
    return [this.#levels.get(line - at), at];
  }

  /** The line's key: unique in the tree and stable across re-sorts and sizes. */
  key(line: LineId): string {
    const [level, at] = this.#split(line);
    if (!level) return `\u0003${line}`;
    if (at === HINT) return `${level.lineKey}\u0001`;
    const listing = level.store()?.listing;
    return listing && at < listing.length ? level.prefix + listing.keyAt(at) : `\u0003${line}`;
  }

  isHint(line: LineId): boolean {
    return line % LEVEL_SPAN === HINT;
  }

  /** The line as a row draws it; null for a line whose level or folder is gone. */
  line(line: LineId): TreeLine | null {
    const [level, at] = this.#split(line);
    const store = level?.store();
    if (!level || !store) return null;
    if (at === HINT) {
      // The parent row's depth: the hint is drawn under it.
      const depth = level.depth - 1;
      const kind = store.error !== null ? 'error' : store.scanning ? 'measuring' : 'empty';
      return { kind, key: `${level.lineKey}\u0001`, depth, store };
    }
    const listing = store.listing;
    if (at >= listing.length) return null;
    const rowKey = listing.keyAt(at);
    // The root shows its rows searched, filtered and sorted; an opened folder all of them by size.
    const order = level === this.root ? this.#rootOrder : listing.bySize;
    return {
      kind: 'entry',
      key: level.prefix + rowKey,
      rowKey,
      entry: listing.entryAt(at),
      depth: level.depth,
      posinset: rankIn(order, at, listing.length) + 1,
      setsize: order.length,
      maximum: level.maximum(),
      level: level.folders,
    };
  }

  /**
   * The tree as one flat list of lines: each row of `order` (listing positions
   * of the root store), and under an open folder its hint line and its
   * children, depth first. With no folder open the root's order is the list.
   */
  lines(order: ArrayLike<number> & object): ArrayLike<LineId> {
    this.#rootOrder = order;
    const root = this.root;
    const store = root.store();
    const opened = store ? openRows(root, store, order) : [];
    if (opened.length === 0) return order;
    const out: LineId[] = [];
    addLevel(out, root, order, opened);
    return out;
  }
}

// Adds the level's lines to `out`: runs of its rows with each open folder's
// hint and rows between them.
function addLevel(out: LineId[], level: Level, order: ArrayLike<number>, opened: OpenRow[]): void {
  let from = 0;
  for (const { index, folder, child } of opened) {
    append(out, level.base, order, from, index + 1);
    from = index + 1;
    const below = folder.level;
    const children = child.listing.bySize;
    if (child.error !== null || child.scanning || children.length === 0) out.push(below.base + HINT);
    if (child.error !== null) continue;
    const open = openRows(below, child, children);
    if (open.length === 0) append(out, below.base, children, 0, children.length);
    else addLevel(out, below, children, open);
  }
  append(out, level.base, order, from, order.length);
}

function append(out: LineId[], base: number, order: ArrayLike<number>, from: number, to: number): void {
  for (let i = from; i < to; i++) out.push(base + order[i]);
}

interface OpenRow {
  /** The row's index in its level's drawn order. */
  index: number;
  folder: Folder;
  child: DiskScanStore;
}

/** The rows of `order` that are open with a measurement, in drawn order. */
function openRows(level: Level, store: DiskScanStore, order: ArrayLike<number>): OpenRow[] {
  const all = level.folders.all();
  if (all.size === 0) return [];
  const listing = store.listing;
  const wanted = new Map<number, Folder>();
  for (const [key, folder] of all) {
    const position = folder.open && folder.store ? listing.position(key) : undefined;
    if (position !== undefined) wanted.set(position, folder);
  }
  const out: OpenRow[] = [];
  for (let i = 0; i < order.length && out.length < wanted.size; i++) {
    const folder = wanted.get(order[i]);
    if (folder) out.push({ index: i, folder, child: folder.store! });
  }
  return out;
}
