import { formatName } from '../format/format';
import { finish, sliced, type Paced } from '../ipc/frames.svelte';
import type { ListedEntry } from '../ipc/wire';
import { TextIndex } from '../list/textIndex';
import { occurrenceKey } from '../list/uniqueKeys';

export interface ChildSize {
  path: string;
  size: number;
}

// Where the path's listing position is in a table of positions (open addressing), or the free
// slot where it goes: a Map of a hundred thousand paths takes about ten times the memory.
function slotOf(slots: Int32Array, entries: readonly ListedEntry[], path: string): number {
  let hash = 0;
  for (let i = 0; i < path.length; i++) hash = (Math.imul(hash, 31) + path.charCodeAt(i)) | 0;
  let slot = Math.imul(hash ^ (hash >>> 15), 0x2c1b3c6d) & (slots.length - 1);
  while (slots[slot] >= 0 && entries[slots[slot]].path !== path) slot = (slot + 1) & (slots.length - 1);
  return slot;
}

// In the locales listed, printable ASCII text collates character by character: first by the
// characters' base ranks, taken from the collator itself (so that its version's order holds, and
// en-US-POSIX's order by code), and only names alike but for case need the collator. A locale that
// joins letters into one (Danish "aa", Czech "ch") has the collator compare every pair.
const RANKED_LOCALES = /^(en|ko|ja|zh|de|fr)\b/;
let collator: Intl.Collator;
let ranks: Uint8Array | null = null;
/**
 * Makes the name order's collator, once: a collator loads its rules when it is made, which the
 * first screen should not wait for, nor the frame of a listing's first name order. The page asks
 * for it once its first screen is painted; a name order before that makes it itself.
 */
export function prepareCollation(): void {
  if (collator) return;
  collator = new Intl.Collator();
  ranks = baseRanks();
}
const PRINTABLE = /^[\x20-\x7e]*$/;

/**
 * One folder's listing of one run, and everything known about its entries: the
 * one place for their sizes, their positions (listing order, by path and by row
 * key), their order by size and by name. The entries stay as listed; a
 * directory's size lives in `sizeAt` and changes with its child event.
 */
export class Listing {
  readonly #made: Made;
  #bySize = $state.raw<Uint32Array>(new Uint32Array(0));
  #total = $state(0);
  // Changes with every size; the sizes themselves are a plain array.
  #version = $state(0);

  constructor(made: Made) {
    this.#made = made;
    this.#bySize = made.bySize;
    this.#total = made.total;
  }

  /** The entries in listing order, as the core listed them. */
  get entries(): readonly ListedEntry[] {
    return this.#made.entries;
  }

  /** The names lower-cased, for a search run on every keystroke. */
  get lower(): TextIndex {
    return this.#made.lower;
  }

  get length(): number {
    return this.entries.length;
  }

  /** The entries' sizes as far as they are measured, by listing position. */
  get sizes(): ArrayLike<number> {
    void this.#version;
    return this.#made.sizes;
  }

  /** The entry's size as far as it is measured. */
  sizeAt(position: number): number {
    return this.sizes[position];
  }

  /** The entry at `position` with its size as far as it is measured. */
  entryAt(position: number): ListedEntry {
    const e = this.entries[position];
    return { name: e.name, path: e.path, is_dir: e.is_dir, size: this.sizeAt(position) };
  }

  /** Listing positions by size, largest first; equal sizes in listing order. */
  get bySize(): Uint32Array {
    return this.#bySize;
  }

  /** The folder's size as far as it is measured. */
  get total(): number {
    return this.#total;
  }

  /** The largest size, 0 without entries. */
  get largest(): number {
    return this.#bySize.length > 0 ? this.sizeAt(this.#bySize[0]) : 0;
  }

  /** Listing positions by name with the locale's collation, equal names in listing order. */
  get byName(): Uint32Array {
    return this.#made.byName;
  }

  /** The row key of the entry at `position`: unique in the listing, and its path unless a look-alike came first. */
  keyAt(position: number): string {
    return this.#made.repeatKeys.get(position) ?? this.entries[position].path;
  }

  /** The position of the entry with this row key. */
  position(key: string): number | undefined {
    return this.#made.repeatPositions.get(key) ?? this.#first(key);
  }

  #first(path: string): number | undefined {
    const at = this.#made.index[slotOf(this.#made.index, this.entries, path)];
    return at >= 0 ? at : undefined;
  }

  /** The subfolders' sizes of a batch of child events; a path not listed is passed over. */
  resize(batch: readonly ChildSize[]): void {
    const { sizes, repeats, repeatPositions } = this.#made;
    const marked = new Uint8Array(sizes.length);
    const moved: number[] = [];
    let total = this.#total;
    for (const { path, size } of batch) {
      // A path listed again has its size at its last listing.
      const count = repeats.get(path);
      const i = count ? repeatPositions.get(occurrenceKey(path, count)) : this.#first(path);
      if (i === undefined) continue;
      total += size - sizes[i];
      sizes[i] = size;
      if (!marked[i]) moved.push(i);
      marked[i] = 1;
    }
    if (moved.length === 0) return;
    this.#bySize = reorder(this.#bySize, moved, marked, (a, b) => sizes[b] - sizes[a] || a - b);
    this.#total = total;
    this.#version++;
  }
}

type Made = ReturnType<typeof madeSteps> extends Generator<unknown, infer M> ? M : never;

export const EMPTY_LISTING = new Listing(finish(madeSteps([])));

// Entries taken in between two pauses, and listings short enough to be made at once.
const ENTRIES_PER_STEP = 1024;
const AT_ONCE = 2048;

/**
 * Indexes and sorts a listing and hands it to `use`: at once when it is short,
 * else in slices between frames, and then yields that work (which leaves `use`
 * uncalled once `wanted` turns false).
 */
export function makeListing(entries: readonly ListedEntry[], wanted: () => boolean, use: (listing: Listing) => void): void | Paced {
  if (entries.length <= AT_ONCE) {
    use(new Listing(finish(madeSteps(entries))));
    return;
  }
  const made = sliced(usedSteps(entries, use), wanted);
  return made instanceof Promise ? made : undefined;
}

// `use` is called in the last slice itself: what it applies is in place when the work settles.
function* usedSteps(entries: readonly ListedEntry[], use: (listing: Listing) => void): Generator<unknown, void> {
  use(new Listing(yield* madeSteps(entries)));
}

function* madeSteps(entries: readonly ListedEntry[]) {
  const n = entries.length;
  const sizes = new Float64Array(n);
  const lower = new TextIndex();
  const names: string[][] = [];
  // The first position of each listed path, with room for twice the entries so that a free slot is near.
  const index = new Int32Array(2 << Math.ceil(Math.log2(n + 1))).fill(-1);
  // How often a path was listed again (two lossy names read alike), and the row keys of those repeats.
  const repeats = new Map<string, number>();
  const repeatKeys = new Map<number, string>();
  const repeatPositions = new Map<string, number>();
  let total = 0;
  for (let at = 0; at < n; at++) {
    const e = entries[at];
    sizes[at] = e.size;
    total += e.size;
    names.push([formatName(e.name).toLowerCase()]);
    const slot = slotOf(index, entries, e.path);
    if (index[slot] < 0) index[slot] = at;
    else {
      const count = (repeats.get(e.path) ?? 0) + 1;
      repeats.set(e.path, count);
      const key = occurrenceKey(e.path, count);
      repeatKeys.set(at, key);
      repeatPositions.set(key, at);
    }
    if (at % ENTRIES_PER_STEP === ENTRIES_PER_STEP - 1 || at === n - 1) {
      lower.add(names.splice(0));
      yield;
    }
  }
  const bySize = yield* sortSteps(n, (a, b) => sizes[b] - sizes[a] || a - b);
  // Made with the rest, so that choosing the name order later costs nothing.
  const byName = yield* nameOrderSteps(entries);
  return { entries, lower, sizes, index, repeats, repeatKeys, repeatPositions, bySize, byName, total };
}

/**
 * Listing positions by name with the locale's collation; equal names in listing order. Two
 * names of printable ASCII are compared by their characters' ranks, many times faster.
 */
function nameOrderSteps(entries: readonly ListedEntry[]): Generator<void, Uint32Array> {
  // A listing of one entry or none has no pair to compare, and the page makes its empty listing
  // as it starts: the collator, whose set-up costs the engine about 10 ms, waits for a real one.
  if (entries.length < 2) return sortSteps(entries.length, () => 0);
  prepareCollation();
  const plain = Uint8Array.from(entries, (e) => (ranks !== null && PRINTABLE.test(e.name) ? 1 : 0));
  return sortSteps(entries.length, (a, b) => {
    const x = entries[a].name;
    const y = entries[b].name;
    return (plain[a] & plain[b] ? rankCompare(x, y) : collator.compare(x, y)) || a - b;
  });
}

function baseRanks(): Uint8Array | null {
  const options = collator.resolvedOptions();
  if (options.numeric || options.ignorePunctuation || options.collation !== 'default' || !RANKED_LOCALES.test(options.locale)) return null;
  const byBase = new Intl.Collator(options.locale, { sensitivity: 'base' });
  const ranks = new Uint8Array(0x7f);
  const chars = Array.from({ length: 0x5f }, (_, i) => String.fromCharCode(0x20 + i)).sort(collator.compare);
  for (let i = 0; i < chars.length; i++) {
    const same = i > 0 && byBase.compare(chars[i - 1], chars[i]) === 0;
    ranks[chars[i].charCodeAt(0)] = same ? ranks[chars[i - 1].charCodeAt(0)] : i + 1;
  }
  return ranks;
}

/** Two names of printable ASCII as the collator orders them (in a locale where their ranks hold). */
export function rankCompare(x: string, y: string): number {
  prepareCollation();
  for (let i = 0; i < x.length && i < y.length; i++) {
    const d = ranks![x.charCodeAt(i)] - ranks![y.charCodeAt(i)];
    if (d !== 0) return d;
  }
  return x.length - y.length || collator.compare(x, y);
}

// Positions sorted at once (by the engine's own sort) before the merging starts,
// and merged positions between two pauses.
const RUN = 2048;
const MERGED_PER_STEP = 4096;

/**
 * The positions 0 to n - 1 sorted by `compare` (which never finds two positions
 * equal), as a merge sort that pauses now and then: each `next` does a bounded piece.
 */
export function* sortSteps(n: number, compare: (a: number, b: number) => number): Generator<void, Uint32Array> {
  // Sorted runs of consecutive positions, longest at the bottom.
  const stack: Uint32Array[] = [];
  for (let taken = 0; taken < n; ) {
    const run = new Uint32Array(Math.min(RUN, n - taken));
    for (let i = 0; i < run.length; i++) run[i] = taken + i;
    run.sort(compare);
    taken += run.length;
    stack.push(run);
    while (stack.length >= 2 && stack[stack.length - 2].length <= stack[stack.length - 1].length) {
      const later = stack.pop()!;
      stack.push(yield* merged(stack.pop()!, later, compare));
    }
    yield;
  }
  while (stack.length >= 2) {
    const later = stack.pop()!;
    stack.push(yield* merged(stack.pop()!, later, compare));
  }
  return stack[0] ?? new Uint32Array(0);
}

function* merged(
  a: Uint32Array,
  b: Uint32Array,
  compare: (a: number, b: number) => number,
): Generator<void, Uint32Array> {
  const out = new Uint32Array(a.length + b.length);
  let i = 0;
  let j = 0;
  for (let k = 0; k < out.length; k++) {
    out[k] = i < a.length && (j >= b.length || compare(b[j], a[i]) > 0) ? a[i++] : b[j++];
    if ((k & (MERGED_PER_STEP - 1)) === MERGED_PER_STEP - 1) yield;
  }
  return out;
}

/**
 * `order` kept sorted after the items in `moved` changed their keys: those
 * marked in `leaving` leave their old places, and every moved item is merged
 * in at its new place; one sort of the moved items and one pass over the rest.
 * On a tie an item already in `order` stays first.
 */
function reorder(
  order: Uint32Array,
  moved: ArrayLike<number>,
  leaving: Uint8Array,
  compare: (a: number, b: number) => number,
): Uint32Array {
  const back = Uint32Array.from(moved).sort(compare);
  let left = 0;
  for (let i = 0; i < order.length; i++) left += leaving[order[i]];
  const out = new Uint32Array(order.length - left + back.length);
  let j = 0;
  let k = 0;
  for (let i = 0; i < order.length; i++) {
    const item = order[i];
    if (leaving[item]) continue;
    while (j < back.length && compare(back[j], item) < 0) out[k++] = back[j++];
    out[k++] = item;
  }
  while (j < back.length) out[k++] = back[j++];
  return out;
}
