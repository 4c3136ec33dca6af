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
export class Buckets {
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

/** What a selection's owner shows: how many keys, their bytes, and a count of changes. */
export class SelectionTotals {
  #count = $state(0);
  #bytes = $state(0);
  #version = $state(0);

  /** Number of keys selected. */
  get size(): number {
    return this.#count;
  }

  /** Sum of the sizes of the selected keys. */
  get bytes(): number {
    return this.#bytes;
  }

  get version(): number {
    return this.#version;
  }

  protected publishTotals(count: number, bytes: number): void {
    this.#count = count;
    this.#bytes = bytes;
    this.#version++;
  }
}

export class Selection extends SelectionTotals implements Iterable<string> {
  #keys = new Set<string>();
  #buckets = new Buckets();

  /** `sizeOf` gives a key's bytes as listed now; keys not listed count 0. */
  constructor(private readonly sizeOf: (key: string) => number) {
    super();
  }

  has(key: string): boolean {
    this.#buckets.listen(key);
    return this.#keys.has(key);
  }

  /** The plain membership test, for one-pass totals that already depend on `version`. */
  contains(key: string): boolean {
    return this.#keys.has(key);
  }

  [Symbol.iterator](): Iterator<string> {
    void this.version;
    return this.#keys.values();
  }

  toggle(key: string): void {
    this.set([key], !this.#keys.has(key));
  }

  /** Adds or removes every key given, as one change. */
  set(keys: Iterable<string>, on: boolean): void {
    let bytes = this.bytes;
    let changed = false;
    for (const key of keys) {
      if (this.#keys.has(key) === on) continue;
      changed = true;
      if (on) {
        this.#keys.add(key);
        bytes += this.sizeOf(key);
      } else {
        this.#keys.delete(key);
        bytes -= this.sizeOf(key);
      }
      this.#buckets.wake(key);
    }
    if (changed) this.#publish(bytes);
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
    this.#buckets.wakeChanged(this.#keys, keys);
    this.#keys = keys;
    this.#publish(bytes ?? this.#sum());
  }

  clear(): void {
    if (this.#keys.size === 0) return;
    this.replace([]);
  }

  /** Keeps only the keys for which `keep` holds; sizes are taken afresh. */
  retain(keep: (key: string) => boolean): void {
    const gone = [...this.#keys].filter((key) => !keep(key));
    for (const key of gone) {
      this.#keys.delete(key);
      this.#buckets.wake(key);
    }
    this.#publish(this.#sum());
  }

  /** Takes the sizes afresh, after the listed sizes changed. */
  recount(): void {
    this.#publish(this.#sum());
  }

  #sum(): number {
    let bytes = 0;
    for (const key of this.#keys) bytes += this.sizeOf(key);
    return bytes;
  }

  #publish(bytes: number): void {
    this.publishTotals(this.#keys.size, bytes);
  }
}
