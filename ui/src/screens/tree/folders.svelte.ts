import { DiskScanStore } from '../../lib/stores/diskScan.svelte';
import type { ListedEntry } from '../../lib/stores/types';
import { occurrenceKey } from '../uniqueKeys';
import { AWAITING, finish, lowerNames, nameOrderSteps } from './rows';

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
  /** The level of this folder's children, once it has been drawn open. */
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
    this.level?.release();
    this.level = null;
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

/** A drawn row of the flat tree, as the row reads it. */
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
  // The name order, begun while the listing arrived when it is a large one.
  readonly #naming: NameOrder;
  #lower: string[] | null = null;

  constructor(
    readonly store: DiskScanStore,
    readonly entries: readonly ListedEntry[],
  ) {
    this.#naming = nameOrderOf(entries);
    this.#naming.complete();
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
    return this.#naming.order();
  }

  /**
   * Sorts by name in slices between frames, so that choosing the name order later
   * is quick: a large listing takes a good part of a second to sort by collation.
   */
  prepareByName(): void {
    this.#naming.run();
  }

  get lower(): string[] {
    return (this.#lower ??= lowerNames(this.entries));
  }
}

// About one slice runs per frame while the page is busy, so this is what a
// frame gives to the name order.
const NAME_SLICE_MS = 12;

/** The name order of one listing, made in slices between frames, from its first piece on. */
class NameOrder {
  #whole = false;
  #done: Uint32Array | null = null;
  #running = false;
  readonly #steps: Generator<unknown, Uint32Array>;

  constructor(entries: readonly ListedEntry[]) {
    this.#steps = nameOrderSteps(entries, () => this.#whole);
  }

  /** Every entry of the listing is in. */
  complete(): void {
    this.#whole = true;
  }

  /** The order, with the work left done now; only once the listing is complete. */
  order(): Uint32Array {
    this.#done ??= finish(this.#steps);
    return this.#done;
  }

  /** Goes on between frames until the order is made, or until the next piece of the listing. */
  run(): void {
    if (this.#done || this.#running) return;
    this.#running = true;
    const slice = () => {
      if (this.#done) return void (this.#running = false);
      const until = performance.now() + NAME_SLICE_MS;
      for (;;) {
        const step = this.#steps.next();
        if (step.done) this.#done = step.value;
        if (step.done || step.value === AWAITING) return void (this.#running = false);
        if (performance.now() >= until) break;
      }
      setTimeout(slice, 0);
    };
    setTimeout(slice, 0);
  }
}

const nameOrders = new WeakMap<readonly ListedEntry[], NameOrder>();

function nameOrderOf(entries: readonly ListedEntry[]): NameOrder {
  let made = nameOrders.get(entries);
  if (!made) nameOrders.set(entries, (made = new NameOrder(entries)));
  return made;
}

/**
 * Begins the name order of a listing while its pieces arrive (`entries` grows
 * until the listing is shown), so that little of it is left once it is shown.
 */
export function sortByNameAhead(entries: readonly ListedEntry[]): void {
  nameOrderOf(entries).run();
}

const facts = new WeakMap<readonly ListedEntry[], ListingFacts>();

export function factsOf(store: DiskScanStore): ListingFacts {
  let made = facts.get(store.listing);
  if (!made) facts.set(store.listing, (made = new ListingFacts(store, store.listing)));
  return made;
}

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

/** The levels of one tree, by id; the root is level 0. */
export class Tree {
  readonly #levels = new Map<number, Level>();
  #next = 0;
  readonly root: Level;

  constructor(folders: Folders, store: () => DiskScanStore, maximum: () => number) {
    this.root = this.#add(folders, 0, '', '', store, maximum);
  }

  /** The level of rows under an open folder, kept on the folder while it exists. */
  below(folder: Folder, depth: number, lineKey: string): Level {
    return (folder.level ??= this.#add(
      folder.children,
      depth,
      `${lineKey}\u0002`,
      lineKey,
      () => folder.store,
      () => folder.store?.largest ?? 0,
    ));
  }

  #add(
    folders: Folders,
    depth: number,
    prefix: string,
    lineKey: string,
    store: () => DiskScanStore | null,
    maximum: () => number,
  ): Level {
    const id = this.#next++;
    const level = new Level(id * LEVEL_SPAN, folders, depth, prefix, lineKey, store, maximum, () => this.#levels.delete(id));
    this.#levels.set(id, level);
    return level;
  }

  #split(line: LineId): [Level | undefined, number] {
    const at = line % LEVEL_SPAN;
    return [this.#levels.get((line - at) / LEVEL_SPAN), at];
  }

  /** The line's key: unique in the tree and stable across re-sorts and sizes. */
  key(line: LineId): string {
    const [level, at] = this.#split(line);
    if (!level) return `\u0003${line}`;
    if (at === HINT) return `${level.lineKey}\u0001`;
    const store = level.store();
    return store ? level.prefix + factsOf(store).keyAt(at) : `\u0003${line}`;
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
    const entry = store.entries[at];
    if (!entry) return null;
    const rowKey = factsOf(store).keyAt(at);
    const key = level.prefix + rowKey;
    return { kind: 'entry', key, rowKey, entry, depth: level.depth, maximum: level.maximum(), level: level.folders };
  }

  /**
   * The tree as one flat list of lines: each row of `order` (listing positions
   * of the root store), and under an open folder its hint line and its
   * children, depth first. With no folder open the root's order is the list.
   */
  lines(store: DiskScanStore, order: ArrayLike<number>): ArrayLike<LineId> {
    const root = this.root;
    root.show(store, order);
    const opened = openRows(root, store);
    if (opened.length === 0) return order;
    const out: LineId[] = [];
    this.#addLevel(out, root, order, opened);
    return out;
  }

  // Adds the level's lines to `out`: runs of its rows with each open folder's
  // hint and rows between them.
  #addLevel(out: LineId[], level: Level, order: ArrayLike<number>, opened: OpenRow[]): void {
    let from = 0;
    for (const { index, folder, child } of opened) {
      level.append(out, order, from, index + 1);
      from = index + 1;
      const below = this.below(folder, level.depth + 1, this.key(level.base + order[index]));
      const children = child.order;
      if (child.error !== null || child.scanning || children.length === 0) out.push(below.base + HINT);
      if (child.error !== null) continue;
      below.show(child, children);
      const open = openRows(below, child);
      if (open.length === 0) below.append(out, children, 0, children.length);
      else this.#addLevel(out, below, children, open);
    }
    level.append(out, order, from, order.length);
  }
}

/** One level of the tree as drawn: where its store's rows are in the order last drawn. */
export class Level {
  // The order last drawn, and each listing position's index in it, made when a
  // folder of the level is open.
  #order: ArrayLike<number> = NONE;
  #indexOf: Int32Array | null = null;
  #listed = 0;

  constructor(
    readonly base: number,
    readonly folders: Folders,
    readonly depth: number,
    /** What this level's row keys start with. */
    readonly prefix: string,
    /** The key of the row this level is under; '' at the root. */
    readonly lineKey: string,
    /** The store whose listing the level shows, read as the row draws it. */
    readonly store: () => DiskScanStore | null,
    readonly maximum: () => number,
    /** Forgets the level: its folder is taken down. */
    readonly release: () => void,
  ) {}

  show(store: DiskScanStore, order: ArrayLike<number>): void {
    if (order === this.#order) return;
    this.#order = order;
    this.#indexOf = null;
    this.#listed = store.listing.length;
  }

  append(out: LineId[], order: ArrayLike<number>, from: number, to: number): void {
    const base = this.base;
    for (let i = from; i < to; i++) out.push(base + order[i]);
  }

  /** The index in the drawn order of the row at `position`; -1 when it is not shown. */
  indexOf(position: number): number {
    if (!this.#indexOf) {
      const at = (this.#indexOf = new Int32Array(this.#listed).fill(-1));
      const order = this.#order;
      for (let i = 0; i < order.length; i++) at[order[i]] = i;
    }
    return position < this.#indexOf.length ? this.#indexOf[position] : -1;
  }
}

const NONE = new Uint32Array(0);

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
