import { describe, expect, it, vi } from 'vitest';
import type { ListedEntry } from '../src/lib/ipc/wire';
import { until } from './fakeBridge';
import type { OverviewResult } from '../src/lib/stores/overview.svelte';
import { categoryColor, DONUT_CIRCUMFERENCE, donutArcs, usageOf } from '../src/screens/overview/usage';
import { makeListing, rankCompare, sortSteps, type Listing } from '../src/lib/stores/listing.svelte';
import { barPercent, filtersActive, largestAt, shownRows } from '../src/screens/tree/rows';
import { uniqueKeys } from '../src/lib/list/uniqueKeys';

const GB = 1000 ** 3;

function result(over: Partial<OverviewResult>): OverviewResult {
  return {
    volumeTotal: 500 * GB,
    volumeFree: 200 * GB,
    scannedBytes: 100 * GB,
    categories: [
      { key: 'videos', label: '동영상', bytes: 60 * GB, count: 12 },
      { key: 'documents', label: '문서', bytes: 40 * GB, count: 3400 },
    ],
    topFolders: [{ name: 'Movies', path: '/Users/u/Movies', bytes: 60 * GB }],
    ...over,
  };
}

describe('overview usage', () => {
  it.each([
    {
      name: 'a measured volume: categories, other used and free make up the volume',
      input: result({}),
      used: 300 * GB,
      otherUsed: 200 * GB,
      percent: 60,
      colors: ['--color-accent-foreground-red-orange', '--color-accent-foreground-light-blue', '--color-interaction-inactive', '--color-fill-strong'],
    },
    {
      name: 'volume unknown (total 0): percent 0, no free segment',
      input: result({ volumeTotal: 0, volumeFree: 0 }),
      used: 0,
      otherUsed: 0,
      percent: 0,
      colors: ['--color-accent-foreground-red-orange', '--color-accent-foreground-light-blue'],
    },
    {
      name: 'scanned more than used: no segment for other used',
      input: result({ volumeTotal: 100 * GB, volumeFree: 50 * GB, scannedBytes: 80 * GB }),
      used: 50 * GB,
      otherUsed: 0,
      percent: 50,
      colors: ['--color-accent-foreground-red-orange', '--color-accent-foreground-light-blue', '--color-fill-strong'],
    },
    {
      name: 'an empty home folder: other used and free only',
      input: result({ categories: [], scannedBytes: 0 }),
      used: 300 * GB,
      otherUsed: 300 * GB,
      percent: 60,
      colors: ['--color-interaction-inactive', '--color-fill-strong'],
    },
    {
      name: 'free larger than total (a volume query racing a removal): used stays 0',
      input: result({ volumeTotal: 10, volumeFree: 12, scannedBytes: 0, categories: [] }),
      used: 0,
      otherUsed: 0,
      percent: 0,
      colors: ['--color-fill-strong'],
    },
    {
      name: 'percent rounds half up',
      input: result({ volumeTotal: 200, volumeFree: 99, scannedBytes: 0, categories: [] }),
      used: 101,
      otherUsed: 101,
      percent: 51,
      colors: ['--color-interaction-inactive', '--color-fill-strong'],
    },
  ])('$name', ({ input, used, otherUsed, percent, colors }) => {
    const u = usageOf(input);
    expect([u.used, u.otherUsed, u.percent]).toEqual([used, otherUsed, percent]);
    expect(u.segments.map((s) => s.color)).toEqual(colors);
    if (input.volumeTotal > 0 && input.volumeFree <= input.volumeTotal && input.scannedBytes <= used) {
      expect(u.segments.reduce((s, x) => s + x.value, 0)).toBe(input.volumeTotal);
    }
  });

  it('has 1 as the bar maximum of empty or all-zero lists, so no bar divides by 0', () => {
    const u = usageOf(result({ categories: [{ key: 'other', label: '기타', bytes: 0, count: 2 }], topFolders: [] }));
    expect([u.categoryMax, u.folderMax]).toEqual([1, 1]);
    expect(usageOf(null)).toMatchObject({ used: 0, percent: 0, segments: [] });
  });

  it('draws unknown category keys in the colour of "other", including inherited names', () => {
    expect(categoryColor('fonts')).toBe('--color-label-assistive');
    expect(categoryColor('toString')).toBe('--color-label-assistive');
    expect(categoryColor('apps')).toBe('--color-accent-foreground-green');
  });

  it('lays the donut arcs end to end around the whole circle, skipping empty segments', () => {
    const arcs = donutArcs([
      { value: 1, color: 'a' },
      { value: 0, color: 'skipped' },
      { value: 3, color: 'b' },
    ]);
    const c = DONUT_CIRCUMFERENCE;
    expect(arcs.map((a) => a.color)).toEqual(['a', 'b']);
    expect(arcs[0].dash).toBeCloseTo(c / 4);
    expect(arcs[0].dash + arcs[0].gap).toBeCloseTo(c);
    expect(arcs[0].offset).toBeCloseTo(0);
    expect(arcs[1].offset).toBeCloseTo(-c / 4);
    expect(arcs[1].dash).toBeCloseTo((3 * c) / 4);
  });

  it('shows only the track when every segment is 0', () => {
    expect(donutArcs([{ value: 0, color: 'a' }, { value: 0, color: 'b' }])).toEqual([]);
  });
});

const entry = (name: string, size: number, is_dir = true): ListedEntry => ({ name, path: `/r/${name}`, is_dir, size });

function listingOf(entries: ListedEntry[]): Listing {
  let made: Listing | undefined;
  if (makeListing(entries, () => true, (listing) => (made = listing))) throw new Error('a small listing is made at once');
  return made!;
}

/** The listing `make` hands over, once the work of making it has settled. */
async function madeListing(entries: ListedEntry[], make = makeListing): Promise<Listing> {
  let made: Listing | undefined;
  await make(entries, () => true, (listing) => (made = listing));
  return made!;
}

describe('disk tree root level', () => {
  const entries = [entry('Movies', 3 * GB), entry('docs', 200_000_000), entry('big.iso', GB, false), entry('Music', 50), entry('movie-notes', 0, false)];
  const names = (search: string, filter: 'all' | '100mb' | '1gb', sort: 'size' | 'name') => {
    const listing = listingOf(entries);
    return Array.from(shownRows(listing, sort, search, filter), (i) => listing.entries[i].name);
  };

  it.each([
    { search: '', filter: 'all', sort: 'size', expected: ['Movies', 'big.iso', 'docs', 'Music', 'movie-notes'] },
    { search: '  MOVIE ', filter: 'all', sort: 'size', expected: ['Movies', 'movie-notes'] },
    { search: '', filter: '1gb', sort: 'size', expected: ['Movies', 'big.iso'] },
    { search: '', filter: '100mb', sort: 'name', expected: ['big.iso', 'docs', 'Movies'] },
    { search: 'o', filter: '1gb', sort: 'name', expected: ['big.iso', 'Movies'] },
    { search: 'nothing', filter: 'all', sort: 'size', expected: [] },
  ] as const)('search $search, filter $filter, sort $sort', ({ search, filter, sort, expected }) => {
    expect(names(search, filter, sort)).toEqual(expected);
  });

  it('counts only trimmed text or a size filter as active filters', () => {
    expect(filtersActive('   ', 'all')).toBe(false);
    expect(filtersActive(' x', 'all')).toBe(true);
    expect(filtersActive('', '1gb')).toBe(true);
  });

  it('keeps equal sizes in listing order and gives the largest visible row as the maximum', () => {
    const same = listingOf([entry('b', 5), entry('a', 5), entry('c', 7)]);
    expect(Array.from(shownRows(same, 'size', '', 'all'), (i) => same.entries[i].name)).toEqual(['c', 'b', 'a']);
    expect(largestAt(same.bySize, same.sizes)).toBe(7);
    expect(same.largest).toBe(7);
    expect(largestAt([], same.sizes)).toBe(0);
    expect(listingOf([]).largest).toBe(0);
  });

  it.each([
    { size: 50, max: 100, pct: 50 },
    { size: 0, max: 100, pct: 0.5 },
    { size: 0, max: 0, pct: 0 },
    { size: 100, max: 100, pct: 100 },
  ])('bar of $size beside $max is $pct %', ({ size, max, pct }) => {
    expect(barPercent(size, max)).toBe(pct);
  });

  it('sorts by name, in pauses or at once, exactly as one collation sort, equal names in listing order', async () => {
    const collator = new Intl.Collator();
    const words = ['b', 'B', 'a', 'ä', 'Z', 'z10', 'z2', '_x', '10', '9', 'a', 'é', 'e', 'E', '', 'b'];
    const many = Array.from({ length: 300 }, (_, i) => entry(words[(i * 7) % words.length] + (i % 3 === 0 ? '' : String(i % 5)), i));
    const long = Array.from({ length: 9000 }, (_, i) => many[(i * 13) % many.length]);
    for (const list of [long, many, many.slice(0, 17), many.slice(0, 1), []]) {
      const expected = list.map((_, i) => i).sort((a, b) => collator.compare(list[a].name, list[b].name) || a - b);
      const made = await madeListing(list);
      expect([...made.byName]).toEqual(expected);
    }
    const keys = Array.from({ length: 9000 }, (_, i) => (i * 7919) % 97);
    const steps = sortSteps(keys.length, (a, b) => keys[a] - keys[b] || a - b);
    let step = steps.next();
    let pauses = 0;
    for (; !step.done; step = steps.next()) pauses++;
    expect([...step.value]).toEqual(keys.map((_, i) => i).sort((a, b) => keys[a] - keys[b] || a - b));
    expect(pauses).toBeGreaterThan(1);
  });

  it('makes the collator for the first listing with two names, not for the empty one the page starts with', async () => {
    const Real = Intl.Collator;
    let made = 0;
    Intl.Collator = class extends Real {
      constructor(...args: ConstructorParameters<typeof Real>) {
        super(...args);
        made++;
      }
    } as typeof Intl.Collator;
    try {
      vi.resetModules();
      const fresh = await import('../src/lib/stores/listing.svelte');
      for (const list of [[], [entry('b', 1)]]) expect([...(await madeListing(list, fresh.makeListing)).byName]).toEqual(list.map((_, i) => i));
      expect(made).toBe(0);
      const two = await madeListing([entry('b', 1), entry('a', 2)], fresh.makeListing);
      expect(made).toBeGreaterThan(0);
      expect([...two.byName]).toEqual([1, 0]);
    } finally {
      Intl.Collator = Real;
    }
  });

  it('orders printable ASCII names by their ranks exactly as the collator does, and the others in between by it', () => {
    const collator = new Intl.Collator();
    const tricky = ['a', 'A', 'b', 'B', 'ab', 'aB', 'Ab', 'AB', 'a b', 'a-b', 'a_b', 'a.b', 'a,b', 'ab ', ' ab', '',
      ' ', '-', '_', '~', '!', '#', '$', '%', '&', "'", '(', ')', '*', '+', '/', ':', ';', '<', '=', '>', '?', '@',
      '[', '\\', ']', '^', '`', '{', '|', '}', '"', 'z', 'Z', 'zz', '0', '1', '9', '10', '2', '01', 'a10', 'a2',
      'a02', 'A10', 'x1y', 'X1Y', 'file.txt', 'File.txt', 'file-1.txt', 'file_1.txt', 'file1.txt', 'FILE.TXT',
      '.hidden', '..', 'node_modules', 'Node_Modules', 'aa', 'ch', 'cz', 'hz', 'll', 'lz', 'dz', 'dzs', 'ss', 'd000001', 'f000001',
      'IMG_2023_01_b.jpg', 'img_2023_01_B.jpg', 'IMG_2023_01', 'IMG_2023_01_b.JPG', 'IMG_2023_01 b.jpg'];
    const slow = ['é', 'e\u0301', 'É', 'ä', 'a\u0308', 'Å', 'ß', '한글', '한', '한', '가나', 'ﬁle', 'ǆ', 'a\u0000b',
      'tab\there', 'ａ', 'Ω', '日本', 'ı', '\u00a0a', 'IMG_2023_01_é', 'e\u0301a', 'a\u0301'];
    for (const x of tricky)
      for (const y of tricky) expect([x, y, Math.sign(rankCompare(x, y))]).toEqual([x, y, Math.sign(collator.compare(x, y))]);
    const all = [...tricky, ...slow, ...tricky.slice(0, 20)].map((name, i) => entry(name, i));
    const listing = listingOf([...all, ...Array.from({ length: 1500 }, (_, i) => all[(i * 31) % all.length])]);
    const names = listing.entries.map((e) => e.name);
    expect([...listing.byName]).toEqual(names.map((_, i) => i).sort((a, b) => collator.compare(names[a], names[b]) || a - b));
  });

  it('keys look-alike paths apart, the first keeping the plain path', () => {
    // Two names of invalid bytes both arrive as U+FFFD.
    const listing = listingOf([entry('\uFFFD', 1), entry('x', 2), entry('\uFFFD', 3)]);
    const keys = [0, 1, 2].map((i) => listing.keyAt(i));
    expect(new Set(keys).size).toBe(3);
    expect(keys[0]).toBe('/r/\uFFFD');
    expect(keys.map((k) => listing.position(k))).toEqual([0, 1, 2]);
    expect(uniqueKeys(['a', 'a', 'a'])).toEqual(['a', 'a\u00001', 'a\u00002']);
  });

  it('finds every position of a long listing by row key, and a child size by path, repeats included', async () => {
    const list = Array.from({ length: 5000 }, (_, i) => entry(i % 1000 === 7 ? 'same' : `n${(i * 7919) % 5000}`, 0));
    const listing = await madeListing(list);
    expect(list.map((_, i) => listing.position(listing.keyAt(i)))).toEqual(list.map((_, i) => i));
    expect(listing.position('/r/none')).toBeUndefined();
    listing.resize([{ path: '/r/n42', size: 5 }, { path: '/r/same', size: 9 }, { path: '/r/none', size: 1 }]);
    expect(listing.sizeAt(list.findIndex((e) => e.name === 'n42'))).toBe(5);
    expect(listing.sizeAt(4007)).toBe(9);
    expect(listing.total).toBe(14);
  });
});

// The page prepares these once its first screen is painted, so that the frame of a list's first
// rows does not load their data.
describe('made ahead of their first use', () => {
  it.each([
    {
      what: "the name order's collator",
      ctor: 'Collator' as const,
      load: () => import('../src/lib/stores/listing.svelte'),
      prepare: (m: any) => m.prepareCollation(),
      use: async (m: any) => expect([...(await madeListing([entry('b', 1), entry('a', 2)], m.makeListing)).byName]).toEqual([1, 0]),
    },
    {
      what: 'the date formatter',
      ctor: 'DateTimeFormat' as const,
      load: () => import('../src/lib/format/format'),
      prepare: (m: any) => m.prepareFormats(),
      use: (m: any) => expect(m.formatDate(1_700_000_000)).toBe(new Date(1_700_000_000_000).toLocaleDateString(undefined, { year: 'numeric', month: 'numeric', day: 'numeric' })),
    },
  ])('$what is made once when prepared, and not again at its first use', async ({ ctor, load, prepare, use }) => {
    const Real = Intl[ctor] as any;
    let made = 0;
    (Intl as any)[ctor] = class extends Real {
      constructor(...args: unknown[]) {
        super(...args);
        made++;
      }
    };
    try {
      vi.resetModules();
      const fresh = await load();
      expect(made).toBe(0);
      prepare(fresh);
      const prepared = made;
      expect(prepared).toBeGreaterThan(0);
      prepare(fresh);
      await use(fresh);
      expect(made).toBe(prepared);
    } finally {
      (Intl as any)[ctor] = Real;
    }
  });
});
