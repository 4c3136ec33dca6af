/** A counter that rows read to hear of changes to the keys of their bucket. */
class Signal {
  n = $state(0);
}

// Rows are spread over this many signals: a change wakes the rows of the
// changed keys' buckets only, which for the few dozen rows drawn is about one.
const BUCKETS = 1024;

function bucketOf(key: string): number {
  let h = 2166136261;
  for (let i = 0; i < key.length; i++) h = Math.imul(h ^ key.charCodeAt(i), 16777619);
  return (h >>> 0) % BUCKETS;
}

/** The signals that tell drawn rows their key's membership may have changed. */
class Buckets {
  #signals = Array.from({ length: BUCKETS }, () => new Signal());

  /** Makes the calling reaction depend on `key`'s bucket. */
  listen(key: string): void {
    if ($effect.tracking()) void this.#signals[bucketOf(key)].n;
  }

  wake(key: string): void {
    this.#signals[bucketOf(key)].n++;
  }

  wakeAll(): void {
    for (const signal of this.#signals) signal.n++;
  }

  /**
   * Wakes the buckets of the keys in one set and not the other. Past a few
   * buckets' worth of keys nearly every bucket changes anyway: waking them all
   * is cheaper than finding the changed keys (select all, clear).
   */
  wakeChanged(before: ReadonlySet<string>, after: ReadonlySet<string>): void {
    if (before.size + after.size > BUCKETS) return this.wakeAll();
    const woken = new Set<number>();
    for (const key of before) if (!after.has(key)) woken.add(bucketOf(key));
    for (const key of after) if (!before.has(key)) woken.add(bucketOf(key));
    for (const b of woken) this.#signals[b].n++;
  }
}

/**
 * A selection of keys of one list whose keys and sizes it is told of as they
 * are listed, with the count and size sum of the selected keys. Selecting
 * every listed key is held as "every listed key but these", so selecting all
 * of a hundred thousand rows, and clearing them again, costs no pass over the
 * keys; keys listed after it are not selected.
 */
export class ListedSelection implements Iterable<string> {
  #count = $state(0);
  #bytes = $state(0);
  #version = $state(0);
  /** Listed keys and their positions: as the owner numbers its listing, or in the order listed. */
  #listed = new Map<string, number>();
  /** The size of each listed position. */
  #sizeAt = new Float64Array(0);
  #next = 0;
  #listedBytes = 0;
  /** Whether `#keys` names the keys left out of every listed key, rather than those selected. */
  #every = false;
  #keys = new Set<string>();
  /** The sum of the listed sizes of `#keys`. */
  #keysBytes = 0;
  #buckets = new Buckets();

  /** Number of keys selected. */
  get size(): number {
    return this.#count;
  }

  /** Sum of the listed sizes of the selected keys. */
  get bytes(): number {
    return this.#bytes;
  }

  /** Counts the changes of the selection. */
  get version(): number {
    return this.#version;
  }

  /** The size a listed key has, or 0. */
  sizeOf(key: string): number {
    const at = this.#listed.get(key);
    return at === undefined ? 0 : this.#sizeAt[at];
  }

  has(key: string): boolean {
    this.#buckets.listen(key);
    return this.contains(key);
  }

  /** The plain membership test, for one-pass totals that already depend on `version`. */
  contains(key: string): boolean {
    return this.#every ? this.#listed.has(key) && !this.#keys.has(key) : this.#keys.has(key);
  }

  *[Symbol.iterator](): Iterator<string> {
    void this.version;
    if (!this.#every) return yield* this.#keys;
    for (const key of this.#listed.keys()) if (!this.#keys.has(key)) yield key;
  }

  /**
   * How many selected listed keys have a position that `within` holds, given
   * that `listedWithin` listed keys do: one pass over the keys named (the
   * selected ones, or those left out of every listed key), not over every
   * listed key.
   */
  countWithin(within: (position: number) => boolean, listedWithin: number): number {
    void this.version;
    let n = 0;
    for (const key of this.#keys) {
      const at = this.#listed.get(key);
      if (at !== undefined && within(at)) n++;
    }
    return this.#every ? listedWithin - n : n;
  }

  /**
   * Lists keys with their sizes, and the position each has in the owner's
   * listing (when not given, a key listed before keeps its own, a new one
   * comes after the last); none of them becomes selected. A key listed again
   * may change its size.
   */
  list(entries: Iterable<readonly [key: string, size: number, position?: number]>): void {
    for (const [key, size, position] of entries) {
      const was = this.#listed.get(key);
      const before = was === undefined ? undefined : this.#sizeAt[was];
      const at = position ?? was ?? this.#next++;
      if (at >= this.#sizeAt.length) {
        const grown = new Float64Array(Math.max(at + 1, 2 * this.#sizeAt.length, 64));
        grown.set(this.#sizeAt);
        this.#sizeAt = grown;
      }
      this.#sizeAt[at] = size;
      this.#listed.set(key, at);
      this.#listedBytes += size - (before ?? 0);
      if (this.#every && before === undefined) this.#keys.add(key);
      if (this.#keys.has(key)) this.#keysBytes += size - (before ?? 0);
    }
    // New keys leave the count and sum alone; a key listed again may change its size.
    if (this.#total() !== this.bytes) this.#publish();
  }

  /** Takes keys off the list; they leave the selection too. */
  unlist(keys: Iterable<string>): void {
    for (const key of keys) {
      const at = this.#listed.get(key);
      if (at === undefined) continue;
      const size = this.#sizeAt[at];
      this.#listed.delete(key);
      this.#listedBytes -= size;
      if (this.#keys.delete(key)) this.#keysBytes -= size;
      this.#buckets.wake(key);
    }
    this.#publish();
  }

  /** Forgets every key, listed or selected. */
  reset(): void {
    this.#listed = new Map();
    this.#sizeAt = new Float64Array(0);
    this.#next = 0;
    this.#listedBytes = 0;
    this.#replaceKeys(new Set(), false, 0);
  }

  /** Selects every key listed now. */
  selectListed(): void {
    this.#replaceKeys(new Set(), true, 0);
  }

  /** Makes the selection exactly `keys`, in their order. */
  replace(keys: Iterable<string>): void {
    this.adopt(new Set(keys));
  }

  /**
   * Makes the selection exactly `keys`, in their order, without a copy: the
   * caller hands the set over and keeps no reference to it. `bytes`, given
   * when the caller already has the sum of the keys' sizes, spares a size
   * lookup per key.
   */
  adopt(keys: Set<string>, bytes?: number): void {
    if (bytes === undefined) {
      bytes = 0;
      for (const key of keys) bytes += this.sizeOf(key);
    }
    this.#replaceKeys(keys, false, bytes);
  }

  clear(): void {
    if (this.size === 0 && !this.#every && this.#keys.size === 0) return;
    this.#replaceKeys(new Set(), false, 0);
  }

  toggle(key: string): void {
    this.set([key], !this.contains(key));
  }

  /** Adds or removes every key given, as one change. */
  set(keys: Iterable<string>, on: boolean): void {
    let changed = false;
    for (const key of keys) {
      if (this.contains(key) === on) continue;
      // A key that is not listed cannot be left out of every listed key.
      if (this.#every && !this.#listed.has(key)) this.#spell();
      // Selecting adds to the selected keys, or takes from the keys left out.
      const add = on !== this.#every;
      if (add) this.#keys.add(key);
      else this.#keys.delete(key);
      this.#keysBytes += add ? this.sizeOf(key) : -this.sizeOf(key);
      this.#buckets.wake(key);
      changed = true;
    }
    if (changed) this.#publish();
  }

  /** Names the selected keys one by one, as a plain selection does. */
  #spell(): void {
    const keys = new Set(this);
    let bytes = 0;
    for (const key of keys) bytes += this.sizeOf(key);
    this.#every = false;
    this.#keys = keys;
    this.#keysBytes = bytes;
  }

  #replaceKeys(keys: Set<string>, every: boolean, bytes: number): void {
    if (every || this.#every) this.#buckets.wakeAll();
    else this.#buckets.wakeChanged(this.#keys, keys);
    this.#every = every;
    this.#keys = keys;
    this.#keysBytes = bytes;
    this.#publish();
  }

  #total(): number {
    return this.#every ? this.#listedBytes - this.#keysBytes : this.#keysBytes;
  }

  #publish(): void {
    this.#count = this.#every ? this.#listed.size - this.#keys.size : this.#keys.size;
    this.#bytes = this.#total();
    this.#version++;
  }
}
