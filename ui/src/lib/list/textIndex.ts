// Items' texts are kept apart by this character: a needle without it cannot
// match across two items (nor across the parts of one).
const GAP = '\n';

/**
 * The lower-cased texts of a list's items as one string, in arrival order. A
 * filter then scans contiguous text a few times instead of visiting every
 * item's own strings, which for a hundred thousand items scattered over the
 * heap costs mostly waiting on memory.
 */
export class TextIndex {
  #text = '';
  /** Where each item's text ends in `#text`, by arrival number. */
  #ends: number[] = [];

  get size(): number {
    return this.#ends.length;
  }

  /** Adds the texts of the next items, in arrival order; each item's parts are lower-cased already. */
  add(texts: Iterable<readonly string[]>): void {
    let added = '';
    let end = this.#text.length;
    for (const parts of texts) {
      const text = parts.join(GAP) + GAP;
      added += text;
      end += text.length;
      this.#ends.push(end);
    }
    this.#text += added;
  }

  clear(): void {
    this.#text = '';
    this.#ends = [];
  }

  /**
   * Which items hold `needle` (lower-cased) in one of their parts, by arrival
   * number; null for a needle holding the separator, which only a visit of
   * every item can answer.
   */
  find(needle: string): Uint8Array | null {
    if (needle.includes(GAP)) return null;
    const ends = this.#ends;
    const text = this.#text;
    const hits = new Uint8Array(ends.length);
    let item = 0;
    for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, ends[item])) {
      // The item whose text holds `at`: the first one ending after it.
      let hi = ends.length - 1;
      while (item < hi) {
        const mid = (item + hi) >> 1;
        if (ends[mid] > at) hi = mid;
        else item = mid + 1;
      }
      hits[item] = 1;
    }
    return hits;
  }
}
