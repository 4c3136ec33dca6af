import { describe, expect, it } from 'vitest';
import { ArrivingList } from '../src/lib/list/arriving.svelte';
import { ListedSelection } from '../src/lib/list/listedSelection.svelte';
import { RowLayout } from '../src/lib/list/rowLayout';
import { textHits, TextIndex } from '../src/lib/list/textIndex';

describe('listed selection', () => {
  it('holds "every listed key" through toggles, later arrivals, new sizes, removals and keys not listed', () => {
    const s = new ListedSelection();
    const state = () => [[...s].sort(), s.size, s.bytes, ['a', 'b', 'c', 'd', 'x'].filter((k) => s.contains(k))];
    s.list([['a', 1], ['b', 10], ['c', 100]]);
    s.selectListed();
    expect(state()).toEqual([['a', 'b', 'c'], 3, 111, ['a', 'b', 'c']]);
    s.toggle('b');
    expect(state()).toEqual([['a', 'c'], 2, 101, ['a', 'c']]);
    // Listed after the selection was made: not selected, and the totals stay.
    s.list([['d', 1000]]);
    expect(state()).toEqual([['a', 'c'], 2, 101, ['a', 'c']]);
    s.toggle('d');
    expect(state()).toEqual([['a', 'c', 'd'], 3, 1101, ['a', 'c', 'd']]);
    // A selected key listed again with another size counts its new size; a left-out one counts nothing.
    s.list([['c', 50], ['b', 7]]);
    expect(state()).toEqual([['a', 'c', 'd'], 3, 1051, ['a', 'c', 'd']]);
    s.unlist(['a', 'b']);
    expect(state()).toEqual([['c', 'd'], 2, 1050, ['c', 'd']]);
    // A key that is not listed can be selected too, and counts no size.
    s.set(['x', 'c'], true);
    expect(state()).toEqual([['c', 'd', 'x'], 3, 1050, ['c', 'd', 'x']]);
    s.selectListed();
    s.set(['c', 'd'], false);
    expect(state()).toEqual([[], 0, 0, []]);
    s.replace(['d', 'x']);
    expect(state()).toEqual([['d', 'x'], 2, 1000, ['d', 'x']]);
    s.selectListed();
    s.clear();
    expect(state()).toEqual([[], 0, 0, []]);
    s.selectListed();
    s.reset();
    s.list([['a', 1]]);
    expect(state()).toEqual([[], 0, 0, []]);
  });

  it('counts the selected keys whose listing positions a filter holds, in either form of the selection', () => {
    const s = new ListedSelection();
    s.list([['a', 1, 0], ['b', 2, 1], ['c', 3, 2], ['d', 4, 3]]);
    // Positions 1 and 3 are shown: b and d.
    const shown = (at: number) => at === 1 || at === 3;
    s.set(['a', 'b', 'x'], true);
    expect(s.countWithin(shown, 2)).toBe(1);
    s.selectListed();
    s.toggle('d');
    expect(s.countWithin(shown, 2)).toBe(1);
    // Listed again at another position: the new one counts, and the new size.
    s.list([['a', 10, 4]]);
    expect([s.countWithin((at) => at === 4, 1), s.countWithin((at) => at === 0, 0), s.sizeOf('a'), s.bytes]).toEqual([1, 0, 10, 15]);
    // b leaves the list: of the shown, only the left-out d is listed.
    s.unlist(['b']);
    expect(s.countWithin(shown, 1)).toBe(0);
  });
});

describe('arriving list', () => {
  type Item = { id: number; size: number };

  it('stays in arrival order and stably sorted batch after batch, through removals and replacements', () => {
    const list = new ArrivingList<Item>((item) => item.size);
    const all: Item[] = [];
    // Sizes repeat often, so the arrival order of equal sizes is tested too.
    let seed = 11;
    const size = () => (seed = (seed * 1103515245 + 12345) % 2147483648) % 13;
    const stable = () => [...all].sort((a, b) => b.size - a.size);
    const seen: Array<[Item[], Item[]]> = [];
    let id = 0;
    for (let b = 0; b < 60; b++) {
      for (let k = 0; k < b % 5 + 1; k++) {
        const item = { id: id++, size: size() };
        all.push(item);
        list.push(item);
      }
      if (b === 20) {
        // A removal, then arrivals after it.
        list.keep((item) => item.id % 3 !== 0);
        all.splice(0, all.length, ...all.filter((item) => item.id % 3 !== 0));
      }
      if (b === 40) {
        // A replacement given by the caller, who keeps it: later batches must not write into it.
        list.flush();
        const given = all.map((item) => ({ ...item, size: size() }));
        const copy = [...given];
        list.replace(given);
        all.splice(0, all.length, ...given);
        seen.push([given, copy]);
      }
      // The frame that applies the batch.
      list.flush();
      expect(list.items).toEqual(all);
      expect(list.sorted.map((item) => item.id)).toEqual(stable().map((item) => item.id));
    }
    for (const [given, copy] of seen) expect(given).toEqual(copy);
    list.clear();
    expect([list.items, list.sorted]).toEqual([[], []]);
  });
});

describe('text index', () => {
  // Short texts share one chunk; long ones fill several, so matches sit at chunks' starts and ends.
  it.each([
    { shape: 'short texts', pad: '' },
    { shape: 'texts over several chunks', pad: 'q'.repeat(3000) },
  ])('finds every item holding the needle in one of its parts, added over several batches: $shape', ({ pad }) => {
    const parts = Array.from({ length: 300 }, (_, i) => (i % 7 === 0 ? [`n${i}`, `/p/${i % 11}/x${pad}`] : [`${pad}/p/${i}/f${i % 13}`]));
    const index = new TextIndex();
    for (let from = 0; from < parts.length; from += 37) index.add(parts.slice(from, from + 37));
    index.add([]);
    expect(index.size).toBe(300);
    for (const needle of ['/p/1', 'f1', 'n7', '/x', '0/f', '9', 'nope', '/p/3/x', 'n299', 'f12']) {
      const hits = index.find(needle)!;
      const found = parts.flatMap((p, i) => (hits[i] ? [i] : []));
      expect([needle, found]).toEqual([needle, parts.flatMap((p, i) => (p.some((t) => t.includes(needle)) ? [i] : []))]);
    }
    // Across two items, or the two parts of one, nothing is found, whatever the needle holds.
    for (const needle of ['x/p', 'x\n/p', 'x\u0000/p', 'x\u0000']) expect([needle, index.find(needle).includes(1)]).toEqual([needle, false]);
    index.clear();
    expect([index.size, index.find('p').length]).toEqual([0, 0]);
  });

  it('filters by the trimmed, lower-cased text alike over an index and over plain texts; a blank text filters nothing', () => {
    const texts = [['movie.mov', '/h/videos/movie.mov'], ['two\nlines'], ['/h/downloads/a.zip'], ['ünï.bin']];
    const index = new TextIndex();
    index.add(texts);
    const plain = texts.map((parts) => parts.join('\n'));
    const hit = (hits: Uint8Array | null) => (hits ? [...hits] : null);
    for (const [filter, expected] of [
      ['  MOV ', [1, 0, 0, 0]],
      ['DOWNLOADS', [0, 0, 1, 0]],
      ['o\nl', [0, 1, 0, 0]],
      ['ÜNÏ', [0, 0, 0, 1]],
      ['nope', [0, 0, 0, 0]],
      ['   ', null],
      ['', null],
    ] as const) {
      expect([filter, hit(textHits(index, filter))]).toEqual([filter, expected]);
      expect([filter, hit(textHits(plain, filter))]).toEqual([filter, expected]);
    }
  });
});

describe('row layout', () => {
  type Row = { key: string; kind: number };
  const key = (r: Row) => r.key;
  const kind = (r: Row) => r.kind;
  const rows = (spec: string) => spec.split(' ').map((k) => ({ key: k, kind: k.startsWith('h') ? 30 : 50 }));

  it('takes the height most rows of a kind have, keeps an unlike row its own by key, also after a re-sort', () => {
    const layout = new RowLayout<Row>(key, kind);
    const list = rows('h1 a b c h2 d');
    layout.setItems(list, key, kind);
    expect([0, 1, 2, 3, 4, 5].map((i) => layout.start(i))).toEqual([0, 30, 80, 130, 180, 210]);
    // Heads measure 28; file rows 55, but one wraps to 80.
    expect(layout.measure([[0, 28], [1, 55], [2, 80], [3, 55], [4, 28]])).toBe(true);
    expect([0, 1, 2, 3, 4, 5].map((i) => layout.start(i))).toEqual([0, 28, 83, 163, 218, 246]);
    expect(layout.total).toBe(301);
    // The same heights again move nothing.
    expect(layout.measure([[1, 55], [2, 80]])).toBe(false);
    // Re-sorted: b keeps its own height wherever it is, d (never drawn) takes its kind's.
    const sorted = rows('h2 d b h1 c a');
    layout.setItems(sorted, key, kind);
    expect([0, 1, 2, 3, 4, 5].map((i) => layout.start(i))).toEqual([0, 28, 83, 163, 191, 246]);
    // b no longer wraps: it is like its kind again.
    expect(layout.measure([[2, 55]])).toBe(true);
    expect(layout.start(3)).toBe(138);
    expect(layout.total).toBe(276);
  });

  it('finds the rows that meet a window, widened by the overscan', () => {
    const layout = new RowLayout<Row>(key, kind);
    layout.setItems(Array.from({ length: 100 }, (_, i) => ({ key: `r${i}`, kind: 50 })), key, kind);
    expect(layout.range(0, 120, 2)).toEqual([0, 4]);
    expect(layout.range(1000, 1100, 2)).toEqual([18, 23]);
    expect(layout.range(4950, 5500, 6)).toEqual([93, 99]);
    expect(layout.indexAt(49.5)).toBe(0);
    expect(layout.indexAt(50)).toBe(1);
    layout.setItems([], key, kind);
    expect(layout.range(0, 100, 6)).toEqual([0, -1]);
    expect(layout.total).toBe(0);
  });
});
