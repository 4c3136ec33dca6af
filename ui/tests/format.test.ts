import { describe, expect, it, vi } from 'vitest';
import { formatDate, formatName, formatSize, freshness, percentOf, relativeAge } from '../src/lib/format/format';

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
    [0.4, '0 B'],
    [0.6, '1 B'],
    [512, '512 B'],
    [999, '999 B'],
    [1000, '1.00 KB'],
    [1536, '1.54 KB'],
    [999_999, '1000.00 KB'],
    [12_345_678, '12.35 MB'],
    [1e9, '1.00 GB'],
    [1e12, '1.00 TB'],
    [1e15, '1.00 PB'],
    [2.5e18, '2500.00 PB'],
  ])('%s bytes -> %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('relativeAge and freshness', () => {
  const now = 1_700_000_000;
  const ago = (days: number) => now - days * 86400;

  it.each([
    [-3, '오늘', 'fresh'],
    [0, '오늘', 'fresh'],
    [1.5, '어제', 'fresh'],
    [2, '2일 전', 'fresh'],
    [29.9, '29일 전', 'fresh'],
    [30, '1개월 전', 'warm'],
    [45, '1개월 전', 'warm'],
    [179.9, '5개월 전', 'warm'],
    [180, '6개월 전', 'stale'],
    [359.9, '11개월 전', 'stale'],
    [360, '12개월 전', 'stale'],
    [364.9, '12개월 전', 'stale'],
    [365, '1년 전', 'cold'],
    [400, '1년 전', 'cold'],
    [800, '2년 전', 'cold'],
  ])('%s days ago -> %s, %s', (days, age, fresh) => {
    expect(relativeAge(ago(days), now)).toBe(age);
    expect(freshness(ago(days), now)).toBe(fresh);
  });

  it.each([null, undefined, Number.NaN])('an unknown time (%s) has no age and counts as warm', (t) => {
    expect(relativeAge(t, now)).toBe('');
    expect(freshness(t, now)).toBe('warm');
    expect(formatDate(t)).toBe('');
  });
});

describe('formatDate', () => {
  it('writes the date as the web view does, and a time past the calendar without failing', () => {
    const t = 1_700_000_000;
    const options = { year: 'numeric', month: 'numeric', day: 'numeric' } as const;
    expect(formatDate(t)).toBe(new Date(t * 1000).toLocaleDateString(undefined, options));
    expect(formatDate(t + 86400)).toBe(new Date((t + 86400) * 1000).toLocaleDateString(undefined, options));
    expect(formatDate(1e13)).toBe(new Date(1e16).toLocaleDateString());
    expect(formatDate(1e13)).toBe('Invalid Date');
  });

  // Whatever order and separators the locale uses, the text holds that moment's local year,
  // month and day as numbers, and nothing else: read from the calendar's own fields, not Intl.
  it.each([
    [1_700_000_000, 'a November evening, UTC'],
    [1_709_164_800, 'the leap day of 2024, at midnight UTC'],
    [0, 'the epoch (31 December 1969 west of UTC)'],
    [1_700_000_000 + 86_400, 'the day after'],
  ])('%s (%s) holds its year, month and day', (seconds) => {
    const d = new Date(seconds * 1000);
    const want = [d.getFullYear(), d.getMonth() + 1, d.getDate()].sort((a, b) => a - b);
    const text = formatDate(seconds);
    const numbers = (text.match(/\d+/g) ?? []).map(Number).sort((a, b) => a - b);
    expect(numbers).toEqual(want);
    expect(text).toMatch(/^\D*\d+\D+\d+\D+\d+\D*$/);
  });

  // The web view in each language of the page: the formatter is made with no locale, so the
  // runtime's default one is given in its place, and the module is loaded afresh (it keeps its
  // formatter). The expected text is written out from the calendar's fields, each in its place.
  const written: Record<string, (y: number, m: number, d: number) => string> = {
    'en-US': (y, m, d) => `${m}/${d}/${y}`,
    'ko-KR': (y, m, d) => `${y}. ${m}. ${d}.`,
  };
  it.each([
    ['en-US', 1_700_000_000],
    ['en-US', 1_709_164_800],
    ['en-US', 0],
    ['ko-KR', 1_700_000_000],
    ['ko-KR', 1_709_164_800],
    ['ko-KR', 0],
  ])('in %s, %s is written with year, month and day each in its place', async (locale, seconds) => {
    const Real = Intl.DateTimeFormat;
    class InLocale extends Real {
      constructor(locales?: string | string[], options?: Intl.DateTimeFormatOptions) {
        super(locales ?? locale, options);
      }
    }
    Intl.DateTimeFormat = InLocale as typeof Intl.DateTimeFormat;
    try {
      vi.resetModules();
      const fresh = await import('../src/lib/format/format');
      const d = new Date(seconds * 1000);
      expect(fresh.formatDate(seconds)).toBe(written[locale](d.getFullYear(), d.getMonth() + 1, d.getDate()));
    } finally {
      Intl.DateTimeFormat = Real;
    }
  });
});

describe('percentOf', () => {
  it.each([
    [5, 0, 0],
    [5, -1, 0],
    [1, 4, 25],
    [6, 4, 150],
  ])('%s of %s -> %s', (part, whole, pct) => {
    expect(percentOf(part, whole)).toBe(pct);
  });
});

describe('formatName', () => {
  const nfd = (text: string) => text.normalize('NFD');
  it.each([
    ['decomposed Hangul', nfd('맥에서 온 폴더'), '맥에서 온 폴더'],
    ['a decomposed rare syllable in a path', `/h/${nfd('쀍')}/${nfd('똠방각하')}`, '/h/쀍/똠방각하'],
    ['a combining accent', 'cafe\u0301.txt', 'café.txt'],
    ['composed Hangul', '뷁 강의 녹화.mkv', '뷁 강의 녹화.mkv'],
    ['a lone jamo, which composes with nothing', '\u1100.txt', '\u1100.txt'],
    ['a character read lossily', 'a\ufffdb', 'a\ufffdb'],
    ['a compatibility letter, which stays itself', 'ㄱ', 'ㄱ'],
  ])('%s', (_, name, shown) => {
    expect(formatName(name)).toBe(shown);
  });
});
