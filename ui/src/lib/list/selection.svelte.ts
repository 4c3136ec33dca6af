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

export class Selection implements Iterable<string> {
  #keys = new Set<string>();
  #buckets = Array.from({ length: BUCKETS }, () => new Signal());
  #count = $state(0);
  #bytes = $state(0);
  #version = $state(0);

  /** `sizeOf` gives a key's bytes as listed now; keys not listed count 0. */
  constructor(private readonly sizeOf: (key: string) => number) {}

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

  has(key: string): boolean {
    if ($effect.tracking()) void this.#buckets[bucketOf(key)].n;
    return this.#keys.has(key);
  }

  /** The plain membership test, for one-pass totals that already depend on `version`. */
  contains(key: string): boolean {
    return this.#keys.has(key);
  }

  [Symbol.iterator](): Iterator<string> {
    void this.#version;
    return this.#keys.values();
  }

  toggle(key: string): void {
    this.set([key], !this.#keys.has(key));
  }

  /** Adds or removes every key given, as one change. */
  set(keys: Iterable<string>, on: boolean): void {
    let bytes = this.#bytes;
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
      this.#wake(key);
    }
    if (changed) this.#publish(bytes);
  }

  /** Makes the selection exactly `keys`, in their order. */
  replace(keys: Iterable<string>): void {
    const next = new Set(keys);
    // Past a few buckets' worth of keys nearly every bucket changes anyway: waking
    // them all is cheaper than finding the changed keys (select all, clear).
    if (next.size + this.#keys.size > BUCKETS) {
      for (const bucket of this.#buckets) bucket.n++;
    } else {
      const woken = new Set<number>();
      for (const key of this.#keys) if (!next.has(key)) woken.add(bucketOf(key));
      for (const key of next) if (!this.#keys.has(key)) woken.add(bucketOf(key));
      for (const b of woken) this.#buckets[b].n++;
    }
    this.#keys = next;
    this.#publish(this.#sum());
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
      this.#wake(key);
    }
    this.#publish(this.#sum());
  }

  /** Takes the sizes afresh, after the listed sizes changed. */
  recount(): void {
    this.#publish(this.#sum());
  }

  #wake(key: string): void {
    this.#buckets[bucketOf(key)].n++;
  }

  #sum(): number {
    let bytes = 0;
    for (const key of this.#keys) bytes += this.sizeOf(key);
    return bytes;
  }

  #publish(bytes: number): void {
    this.#count = this.#keys.size;
    this.#bytes = bytes;
    this.#version++;
  }
}
