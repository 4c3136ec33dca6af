import { invoke } from '../ipc/client';
import { current, FrameBatch } from '../list/frames.svelte';
import { ScanSession } from './session';
import type { ListedEntry } from './types';

interface ChildSize {
  path: string;
  size: number;
}

const NONE = new Uint32Array(0);

// A listing as its pieces come in: indexed, measured and sorted piece by piece,
// so that showing it when the last piece is in costs nothing more.
interface Arriving {
  entries: ListedEntry[];
  /** The whole listing's length, as each piece gives it. */
  expected: number;
  index: Map<string, number>;
  repeats: number[];
  lastOf: Map<string, number>;
  sizes: Float64Array;
  order: Uint32Array;
  total: number;
}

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
  #sizes: Float64Array = new Float64Array(0);
  // Position of each listed path (its first listing), and for a path listed again
  // (two lossy names read alike) the later positions and the last of them.
  #index = new Map<string, number>();
  #repeats: number[] = [];
  #lastOf = new Map<string, number>();
  // Paced: on a long listing each batch re-sorts and redraws the whole list.
  #children = new FrameBatch<ChildSize>((batch) => this.#resize(batch), true);
  // The entries in size order, made from the positions only when asked for.
  #sorted: { order: Uint32Array; entries: ListedEntry[]; list: ListedEntry[] } | null = null;
  // A large listing comes in pieces, each naming the whole count; they are kept
  // here, indexed as they come, and shown together once the last has arrived.
  #arriving: Arriving | null = null;

  #run = new ScanSession('scan');

  /**
   * Told of each piece of a listing as it is taken in: the entries so far (the
   * array that becomes `listing` once shown) and the whole listing's length.
   */
  onPiece: ((entries: readonly ListedEntry[], whole: number) => void) | null = null;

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

  /** The position of the first entry listed with this path. */
  positionOf(path: string): number | undefined {
    return this.#index.get(path);
  }

  /** Positions whose path an earlier entry of the listing already has, in listing order. */
  get repeats(): readonly number[] {
    return this.#repeats;
  }

  /** A piece of the listing: the whole of it, or one of the consecutive pieces of a large one. */
  #listed(piece: ListedEntry[], whole: number): void {
    if (this.#arriving === null) {
      this.#children.drop();
      this.#arriving = {
        entries: [],
        expected: whole,
        index: new Map(),
        repeats: [],
        lastOf: new Map(),
        sizes: new Float64Array(piece.length),
        order: NONE,
        total: 0,
      };
    }
    const arriving = this.#arriving;
    const { entries, index, repeats, lastOf } = arriving;
    const from = entries.length;
    const to = from + piece.length;
    if (arriving.sizes.length < to) {
      const grown = new Float64Array(Math.max(to, 2 * arriving.sizes.length));
      grown.set(arriving.sizes);
      arriving.sizes = grown;
    }
    const sizes = arriving.sizes;
    for (let at = from; at < to; at++) {
      const e = piece[at - from];
      entries.push(e);
      sizes[at] = e.size;
      arriving.total += e.size;
      if (!index.has(e.path)) index.set(e.path, at);
      else {
        repeats.push(at);
        lastOf.set(e.path, at);
      }
    }
    const fresh = new Uint32Array(to - from);
    for (let i = 0; i < fresh.length; i++) fresh[i] = from + i;
    arriving.order = reorder(arriving.order, fresh, null, (a, b) => sizes[b] - sizes[a] || a - b);
    if (piece.length > 0) this.onPiece?.(entries, arriving.expected);
    if (to >= arriving.expected) this.#show();
  }

  /** Shows the listing received so far; it is complete unless a piece went missing. */
  #show(): void {
    const arrived = this.#arriving;
    if (arrived === null) return;
    this.#arriving = null;
    const { entries } = arrived;
    this.#index = arrived.index;
    this.#repeats = arrived.repeats;
    this.#lastOf = arrived.lastOf;
    this.#sizes = arrived.sizes.length === entries.length ? arrived.sizes : arrived.sizes.slice(0, entries.length);
    this.#listing = entries;
    this.#entries = entries;
    this.#order = arrived.order;
    this.#total = arrived.total;
  }

  #resize(batch: ChildSize[]): void {
    const entries = this.#entries.slice();
    const sizes = this.#sizes;
    const marked = new Uint8Array(entries.length);
    const moved: number[] = [];
    let total = this.#total;
    for (const { path, size } of batch) {
      const i = this.#lastOf.get(path) ?? this.#index.get(path);
      if (i === undefined) continue;
      const old = entries[i];
      total += size - old.size;
      entries[i] = { ...old, size };
      sizes[i] = size;
      if (!marked[i]) moved.push(i);
      marked[i] = 1;
    }
    if (moved.length === 0) return;
    this.#entries = entries;
    this.#order = reorder(this.#order, moved, marked, (a, b) => sizes[b] - sizes[a] || a - b);
    this.#total = total;
  }

  async start(path: string): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['scan:listed', (p) => {
          const piece = Array.isArray(p.entries) ? p.entries : [];
          this.#listed(piece, typeof p.total_children === 'number' ? p.total_children : piece.length);
        }],
        ['scan:child', (p) => {
          this.#show();
          this.#children.push({ path: p.path, size: p.size });
        }],
        ['scan:tick', (p) => {
          this.files = p.files;
          this.bytes = p.bytes;
          this.currentDir = p.current_dir;
        }],
        ['scan:done', (p) => {
          this.#show();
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
        this.#arriving = null;
        this.#listed([], 0);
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
  const sizes = Float64Array.from(entries, (e) => e.size);
  return positions(entries.length).sort((a, b) => sizes[b] - sizes[a] || a - b);
}

/**
 * `order` kept sorted after the items in `moved` changed their keys or joined:
 * those marked in `leaving` leave their old places, and every moved item is
 * merged in at its new place; one sort of the moved items and one pass over
 * the rest. On a tie an item already in `order` stays first.
 */
function reorder(
  order: Uint32Array,
  moved: ArrayLike<number>,
  leaving: Uint8Array | null,
  compare: (a: number, b: number) => number,
): Uint32Array {
  const back = Uint32Array.from(moved).sort(compare);
  let left = 0;
  if (leaving) for (let i = 0; i < order.length; i++) left += leaving[order[i]];
  const out = new Uint32Array(order.length - left + back.length);
  let j = 0;
  let k = 0;
  for (let i = 0; i < order.length; i++) {
    const item = order[i];
    if (leaving?.[item]) continue;
    while (j < back.length && compare(back[j], item) < 0) out[k++] = back[j++];
    out[k++] = item;
  }
  while (j < back.length) out[k++] = back[j++];
  return out;
}
