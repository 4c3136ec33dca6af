/**
 * Where each row of a virtual list sits. The lists give every row an estimate
 * that names its kind (a file row, a group head); rows of one kind are drawn
 * alike, so one measured row tells the height of its whole kind, and a list
 * change costs one pass of additions rather than a size lookup per row. A row
 * measured at another height than its kind keeps its own, by key.
 */
export class RowLayout<T> {
  /** Measured height of each kind, by its estimate. */
  #kinds = new Map<number, number>();
  /** Rows measured at another height than their kind's: key to [estimate, height]. */
  #odd = new Map<string, [number, number]>();
  #items: ArrayLike<T> = [];
  #starts = new Float64Array(1);

  constructor(
    private key: (item: T) => string,
    private estimate: (item: T) => number,
  ) {}

  get count(): number {
    return this.#items.length;
  }

  get total(): number {
    return this.#starts[this.#items.length];
  }

  start(index: number): number {
    return this.#starts[index];
  }

  /** Takes a new list (and the functions that read it) and places its rows. */
  setItems(items: ArrayLike<T>, key: (item: T) => string, estimate: (item: T) => number): void {
    this.#items = items;
    this.key = key;
    this.estimate = estimate;
    this.#place();
  }

  /**
   * Takes the heights of drawn rows, by index in the current list; says whether
   * any row moved. A kind not measured yet takes the height most of its rows
   * here have, so one row that is unlike the others does not become the rule.
   */
  measure(heights: ReadonlyArray<readonly [number, number]>): boolean {
    const seen = new Map<number, Map<number, number>>();
    const rows: Array<[string, number, number]> = [];
    for (const [index, height] of heights) {
      const item = this.#items[index];
      if (item === undefined || !(height > 0)) continue;
      const kind = this.estimate(item);
      rows.push([this.key(item), kind, height]);
      if (this.#kinds.has(kind)) continue;
      const votes = seen.get(kind) ?? new Map<number, number>();
      votes.set(height, (votes.get(height) ?? 0) + 1);
      seen.set(kind, votes);
    }
    let moved = false;
    for (const [kind, votes] of seen) {
      let best = 0;
      let most = 0;
      for (const [height, n] of votes) if (n > most) [best, most] = [height, n];
      this.#kinds.set(kind, best);
      if (best !== kind) moved = true;
    }
    for (const [key, kind, height] of rows) {
      const usual = this.#kinds.get(kind) ?? kind;
      const before = this.#odd.get(key)?.[1] ?? usual;
      if (height === usual) this.#odd.delete(key);
      else this.#odd.set(key, [kind, height]);
      if (height !== before) moved = true;
    }
    if (moved) this.#place();
    return moved;
  }

  /** The index of the row at `offset` (the last row past the end). */
  indexAt(offset: number): number {
    const n = this.#items.length;
    let lo = 0;
    let hi = n - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.#starts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  /** The first and last index of the rows that meet [top, bottom), widened by `overscan`. */
  range(top: number, bottom: number, overscan: number): [number, number] {
    const n = this.#items.length;
    if (n === 0) return [0, -1];
    const first = this.indexAt(top);
    let last = first;
    while (last < n - 1 && this.#starts[last + 1] < bottom) last++;
    return [Math.max(0, first - overscan), Math.min(n - 1, last + overscan)];
  }

  #place(): void {
    const items = this.#items;
    const n = items.length;
    if (this.#starts.length < n + 1) this.#starts = new Float64Array(Math.max(n + 1, this.#starts.length * 2));
    const starts = this.#starts;
    const kinds = this.#kinds;
    const odd = this.#odd.size > 0 ? this.#odd : null;
    let at = 0;
    let lastKind = NaN;
    let lastHeight = 0;
    for (let i = 0; i < n; i++) {
      starts[i] = at;
      const item = items[i];
      const kind = this.estimate(item);
      if (kind !== lastKind) {
        lastKind = kind;
        lastHeight = kinds.get(kind) ?? kind;
      }
      let height = lastHeight;
      if (odd) {
        const own = odd.get(this.key(item));
        if (own && own[0] === kind) height = own[1];
      }
      at += height;
    }
    starts[n] = at;
  }
}
