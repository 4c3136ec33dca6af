import { DiskScanStore } from '../../lib/stores/diskScan.svelte';
import type { ListedEntry } from '../../lib/stores/types';
import { uniqueKeys } from '../uniqueKeys';
import { byName, type Row } from './rows';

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

  /** Takes down the folders whose rows are no longer listed. */
  keepOnly(listed: ReadonlySet<string>): void {
    for (const [key, folder] of this.#map) {
      if (listed.has(key)) continue;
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

export type TreeLine =
  | { kind: 'entry'; key: string; rowKey: string; entry: ListedEntry; depth: number; maximum: number; level: Folders }
  | { kind: 'error' | 'measuring' | 'empty'; key: string; depth: number; store: DiskScanStore };

// Keys of a listing, made once: they follow the listing's order, never the sort.
const listingKeys = new WeakMap<readonly ListedEntry[], string[]>();

function keysOf(store: DiskScanStore): string[] {
  let keys = listingKeys.get(store.listing);
  if (!keys) listingKeys.set(store.listing, (keys = uniqueKeys(store.listing.map((e) => e.path))));
  return keys;
}

/** The store's entries in `order` (its size order by default), with their stable row keys. */
export function storeRows(store: DiskScanStore, order: readonly ListedEntry[] = store.sorted): Row[] {
  const keys = keysOf(store);
  return order.map((entry) => ({ entry, key: keys[store.position(entry)] }));
}

/**
 * The tree as one flat list of drawn lines: each row, and under an open folder
 * its hint line and its children, depth first. Opening a large folder only
 * adds its lines to this list.
 */
export function treeLines(rows: readonly Row[], maximum: number, folders: Folders): TreeLine[] {
  const out: TreeLine[] = [];
  addLevel(out, rows, maximum, 0, folders, '');
  return out;
}

function addLevel(out: TreeLine[], rows: readonly Row[], maximum: number, depth: number, folders: Folders, prefix: string): void {
  for (const row of rows) {
    const key = prefix + row.key;
    out.push({ kind: 'entry', key, rowKey: row.key, entry: row.entry, depth, maximum, level: folders });
    const folder = row.entry.is_dir ? folders.get(row.key) : undefined;
    const store = folder?.open ? folder.store : null;
    if (!store || !folder) continue;
    if (store.error !== null) {
      out.push({ kind: 'error', key: `${key}\u0001`, depth, store });
      continue;
    }
    const children = storeRows(store);
    if (store.scanning) out.push({ kind: 'measuring', key: `${key}\u0001`, depth, store });
    else if (children.length === 0) out.push({ kind: 'empty', key: `${key}\u0001`, depth, store });
    const childMaximum = children.length > 0 ? children[0].entry.size : 0;
    addLevel(out, children, childMaximum, depth + 1, folder.children, `${key}\u0002`);
  }
}

// Names do not change during a run: the order by name is taken once per listing.
const nameOrders = new WeakMap<readonly ListedEntry[], number[]>();

/** The store's entries by name with the locale's collation, their sizes as measured now. */
export function rowsByName(store: DiskScanStore): Row[] {
  let order = nameOrders.get(store.listing);
  if (!order) {
    const rows = storeRows(store, store.listing);
    order = rows.map((_, i) => i).sort((a, b) => byName(rows[a], rows[b]) || a - b);
    nameOrders.set(store.listing, order);
  }
  const entries = store.entries;
  return storeRows(store, order.map((i) => entries[i]));
}
