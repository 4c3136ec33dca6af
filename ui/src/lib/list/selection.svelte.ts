/** One key's selected state, for the row that shows it. */
class Flag {
  on: boolean;
  constructor(on: boolean) {
    this.on = $state(on);
  }
}

/**
 * A set of selected keys that a long list can read row by row. Each row that
 * asks while drawing gets its own flag, so a change touches only the rows
 * whose state changed; the count and the size are kept as running sums; and
 * `version` moves once per change for the few readers that need the whole set.
 */
export class Selection implements Iterable<string> {
  #keys = new Set<string>();
  #flags = new Map<string, Flag>();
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
    if (!$effect.tracking()) return this.#keys.has(key);
    let flag = this.#flags.get(key);
    if (!flag) this.#flags.set(key, (flag = new Flag(this.#keys.has(key))));
    return flag.on;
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
      const flag = this.#flags.get(key);
      if (flag) flag.on = on;
    }
    if (changed) this.#publish(bytes);
  }

  /** Makes the selection exactly `keys`, in their order. */
  replace(keys: Iterable<string>): void {
    const next = new Set(keys);
    for (const [key, flag] of this.#flags) flag.on = next.has(key);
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
      const flag = this.#flags.get(key);
      if (flag) flag.on = false;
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
    this.#count = this.#keys.size;
    this.#bytes = bytes;
    this.#version++;
  }
}
