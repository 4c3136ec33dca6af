import { invoke } from '../ipc/client';
import { current, FrameBatch } from '../list/frames.svelte';
import { ScanSession } from './session';
import type { ListedEntry } from './types';

interface ChildSize {
  path: string;
  size: number;
}

const NONE = new Uint32Array(0);

/** One folder's listing and subfolder sizes; the disk tree keeps one per open folder. */
export class DiskScanStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  files = $state(0);
  bytes = $state(0);
  currentDir = $state('');

  // Plain lists, replaced whole once per batch of child events: a folder may hold
  // a hundred thousand entries, and the core sends all their sizes in a burst.
  #listing = $state.raw<readonly ListedEntry[]>([]);
  #entries = $state.raw<ListedEntry[]>([]);
  // Listing positions by size, largest first, equal sizes in listing order. Kept
  // as positions rather than entries, so that keeping it sorted compares numbers.
  #order = $state.raw<Uint32Array>(NONE);
  #total = $state(0);
  #sizes = new Float64Array(0);
  // Position of each listed path.
  #index = new Map<string, number>();
  #bySize = (a: number, b: number) => this.#sizes[b] - this.#sizes[a] || a - b;
  #children = new FrameBatch<ChildSize>((batch) => this.#resize(batch));
  // The entries in size order, made from the positions only when asked for.
  #sorted: { order: Uint32Array; entries: ListedEntry[]; list: ListedEntry[] } | null = null;

  #run = new ScanSession('scan');

  /** The entries in listing order; a directory's size is 0 until its child event. */
  get entries(): ListedEntry[] {
    current(this.#children);
    return this.#entries;
  }

  /** The listing positions of the entries by size, largest first; equal sizes in listing order. */
  get order(): Uint32Array {
    current(this.#children);
    return this.#order;
  }

  /** The entries by size, largest first; equal sizes in listing order. */
  get sorted(): ListedEntry[] {
    const order = this.order;
    const entries = this.#entries;
    const made = this.#sorted;
    if (made && made.order === order && made.entries === entries) return made.list;
    const list = Array.from(order, (i) => entries[i]);
    this.#sorted = { order, entries, list };
    return list;
  }

  /** The largest entry's size, 0 without entries. */
  get largest(): number {
    const order = this.order;
    return order.length > 0 ? this.#entries[order[0]].size : 0;
  }

  /** The folder's size as far as it is measured. */
  get total(): number {
    current(this.#children);
    return this.#total;
  }

  /** The entries as first listed, whose order never changes during a run. */
  get listing(): readonly ListedEntry[] {
    return this.#listing;
  }

  #list(entries: ListedEntry[]): void {
    this.#children.drop();
    const n = entries.length;
    const sizes = new Float64Array(n);
    const index = new Map<string, number>();
    let total = 0;
    for (let i = 0; i < n; i++) {
      const e = entries[i];
      sizes[i] = e.size;
      total += e.size;
      index.set(e.path, i);
    }
    this.#sizes = sizes;
    this.#index = index;
    this.#listing = entries;
    this.#entries = entries;
    this.#order = sizeOrder(entries);
    this.#total = total;
  }

  #resize(batch: ChildSize[]): void {
    const entries = this.#entries.slice();
    const sizes = this.#sizes;
    const moved = new Set<number>();
    let total = this.#total;
    for (const { path, size } of batch) {
      const i = this.#index.get(path);
      if (i === undefined) continue;
      const old = entries[i];
      total += size - old.size;
      entries[i] = { ...old, size };
      sizes[i] = size;
      moved.add(i);
    }
    if (moved.size === 0) return;
    this.#entries = entries;
    this.#order = reorder(this.#order, moved, this.#bySize);
    this.#total = total;
  }

  async start(path: string): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['scan:listed', (p) => {
          this.#list(Array.isArray(p.entries) ? p.entries : []);
        }],
        ['scan:child', (p) => {
          this.#children.push({ path: p.path, size: p.size });
        }],
        ['scan:tick', (p) => {
          this.files = p.files;
          this.bytes = p.bytes;
          this.currentDir = p.current_dir;
        }],
        ['scan:done', (p) => {
          this.#children.flush();
          this.files = p.files;
          this.bytes = p.bytes;
          this.scanning = false;
          this.currentDir = '';
        }],
      ],
      () => {
        this.scanning = true;
        this.error = null;
        this.files = 0;
        this.bytes = 0;
        this.currentDir = '';
        this.#list([]);
      },
      (scanId) => invoke('start_scan', { scanId, path }),
    );
    if (outcome && !outcome.ok && this.#run.isCurrent(outcome.id)) {
      this.error = outcome.error;
      this.scanning = false;
    }
  }

  async dispose(): Promise<void> {
    if (this.scanning) await this.#run.cancel('cancel_scan');
    this.#run.stopListening();
    this.scanning = false;
  }
}

/** Listing positions 0 to n - 1, in order. */
export function positions(n: number): Uint32Array {
  const order = new Uint32Array(n);
  for (let i = 0; i < n; i++) order[i] = i;
  return order;
}

/** Listing positions by size, largest first; equal sizes in listing order. */
export function sizeOrder(entries: readonly ListedEntry[]): Uint32Array {
  return positions(entries.length).sort((a, b) => entries[b].size - entries[a].size || a - b);
}

/**
 * `order` kept sorted after the items in `moved` changed their keys: they leave
 * their old places and are merged back in, one sort of the moved items and one
 * pass over the rest.
 */
function reorder(order: Uint32Array, moved: ReadonlySet<number>, compare: (a: number, b: number) => number): Uint32Array {
  const back = Uint32Array.from(moved).sort(compare);
  const out = new Uint32Array(order.length);
  let j = 0;
  let k = 0;
  for (let i = 0; i < order.length; i++) {
    const item = order[i];
    if (moved.has(item)) continue;
    while (j < back.length && compare(back[j], item) < 0) out[k++] = back[j++];
    out[k++] = item;
  }
  while (j < back.length) out[k++] = back[j++];
  return out;
}
