import { formatName } from '../format/format';

// Items' texts are kept apart by a character that no file name or path holds,
// so a needle matches within one part of one item or not at all.
const GAP = '\0';

// A batch's texts join the last chunk while it is shorter than this: a run that
// arrives a few items per frame would otherwise leave a chunk per item.
const CHUNK_CHARS = 1 << 16;

/**
 * The lower-cased texts of a list's items as a few long strings, in arrival
 * order. A filter then scans contiguous text a few times instead of visiting
 * every item's own strings, which for a hundred thousand items scattered over
 * the heap costs mostly waiting on memory.
 *
 * Each chunk is made flat when its batch is added (a join copies it once),
 * never by appending to one growing string: that is a chain of pieces the
 * engine copies whole into one the first time it is searched, a pause of tens
 * of milliseconds on the first keystroke after a long run.
 */
export class TextIndex {
  #chunks: string[] = [];
  /** The arrival number of each chunk's first item. */
  #firstOf: number[] = [];
  /** Where each item's text ends in its chunk, by arrival number. */
  #ends: number[] = [];

  get size(): number {
    return this.#ends.length;
  }

  /** Adds the texts of the next items, in arrival order; each item's parts are lower-cased already. */
  add(texts: Iterable<readonly string[]>): void {
    const last = this.#chunks.length - 1;
    const joining = last >= 0 && this.#chunks[last].length < CHUNK_CHARS;
    const pieces: string[] = joining ? [this.#chunks[last]] : [];
    let end = joining ? this.#chunks[last].length : 0;
    const first = this.#ends.length;
    for (const parts of texts) {
      const text = parts.join(GAP) + GAP;
      pieces.push(text);
      end += text.length;
      this.#ends.push(end);
    }
    if (this.#ends.length === first) return;
    const chunk = pieces.join('');
    if (joining) this.#chunks[last] = chunk;
    else {
      this.#chunks.push(chunk);
      this.#firstOf.push(first);
    }
  }

  clear(): void {
    this.#chunks = [];
    this.#firstOf = [];
    this.#ends = [];
  }

  /** Which items hold `needle` (lower-cased) in one of their parts, by arrival number. */
  find(needle: string): Uint8Array {
    const ends = this.#ends;
    const hits = new Uint8Array(ends.length);
    if (needle.includes(GAP)) return hits;
    for (let c = 0; c < this.#chunks.length; c++) {
      const text = this.#chunks[c];
      let item = this.#firstOf[c];
      const last = c + 1 < this.#firstOf.length ? this.#firstOf[c + 1] - 1 : ends.length - 1;
      for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, ends[item])) {
        // The item whose text holds `at`: the first one of the chunk ending after it.
        let hi = last;
        while (item < hi) {
          const mid = (item + hi) >> 1;
          if (ends[mid] > at) hi = mid;
          else item = mid + 1;
        }
        hits[item] = 1;
        if (item === last) break;
      }
    }
    return hits;
  }
}

/**
 * The one text filter of the lists: which items hold the filter's text,
 * trimmed, composed and lower-cased, in their lower-cased text, by position;
 * null when the text is blank and filters nothing. `texts` are the items'
 * texts as drawn (formatName), lower-cased, as an index or one string per item.
 */
export function textHits(texts: TextIndex | readonly string[], filter: string): Uint8Array | null {
  const needle = formatName(filter.trim()).toLowerCase();
  if (needle === '') return null;
  if (texts instanceof TextIndex) return texts.find(needle);
  return Uint8Array.from(texts, (text) => (text.includes(needle) ? 1 : 0));
}
