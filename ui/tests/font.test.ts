// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { en } from '../src/lib/i18n/en';
import { ko } from '../src/lib/i18n/ko';
import { HANGUL_FONT, ksX1001Syllables, PAGE_FONT, SOURCE_FONT, SYLLABLES, subsetCodePoints } from '../scripts/subset-font.mjs';
import { addPageFont, HANGUL_FACE_RANGE } from '../src/styles/pageFont';
import { glyphsByCodePoint, mappedCodePoints, transformedTables, variationAxes } from './woff2';

// The page ships a cut of the font; a text with a character the cut lacks would show in the
// system's font, so the committed cut must be remade (npm run font) whenever a text brings one.
const source = readFileSync(SOURCE_FONT);
const subset = readFileSync(PAGE_FONT);
const hangul = readFileSync(HANGUL_FONT);
const inSource = mappedCodePoints(source);
const inSubset = mappedCodePoints(subset);
const inHangul = mappedCodePoints(hangul);

const syllables = Array.from({ length: SYLLABLES[1] - SYLLABLES[0] + 1 }, (_, i) => SYLLABLES[0] + i);

/** The code points of a CSS unicode-range of single points and runs. */
function rangePoints(range: string): Set<number> {
  const points = new Set<number>();
  for (const part of range.split(',')) {
    const [first, last = first] = part.trim().replace(/^U\+/, '').split('-').map((hex) => parseInt(hex, 16));
    for (let cp = first; cp <= last; cp++) points.add(cp);
  }
  return points;
}

type Tree = { readonly [key: string]: string | Tree };
const texts = (tree: Tree): string[] => Object.values(tree).flatMap((v) => (typeof v === 'string' ? [v] : texts(v)));

describe('the shipped font', () => {
  it('maps every character the subset script asks for that the whole font has', () => {
    const missing = subsetCodePoints().filter((cp) => inSource.has(cp) && !inSubset.has(cp));
    expect(missing.map((cp) => String.fromCodePoint(cp)), 'a source brought a new character: run npm run font').toEqual([]);
  });

  it('has every character of both dictionaries', () => {
    const missing = new Set<string>();
    for (const text of [...texts(ko), ...texts(en)])
      for (const ch of text) if (ch !== '\n' && !inSubset.has(ch.codePointAt(0)!)) missing.add(ch);
    expect([...missing]).toEqual([]);
  });

  it('has the 2,350 common Hangul syllables, Latin and the jamo', () => {
    const common = ksX1001Syllables();
    expect(new Set(common).size).toBe(2350);
    expect(common.every((cp) => cp >= 0xac00 && cp <= 0xd7a3 && inSubset.has(cp))).toBe(true);
    for (const ch of 'AZaz09é€₩ㄱㅎ…→') expect(inSubset.has(ch.codePointAt(0)!), ch).toBe(true);
    expect(inSubset.has('똠'.codePointAt(0)!)).toBe(false); // not in KS X 1001: the second face has it
  });

  it('has every Hangul syllable in the second face', () => {
    expect(syllables.filter((cp) => !inHangul.has(cp))).toEqual([]);
    expect(inHangul.size).toBe(11172);
    for (const ch of '똠뷁쀍햏') expect(inHangul.has(ch.codePointAt(0)!), ch).toBe(true);
  });

  it('has in the first face every conjoining jamo of a decomposed syllable, which it composes from', () => {
    const jamo = new Set<number>();
    for (const cp of syllables) for (const ch of String.fromCodePoint(cp).normalize('NFD')) jamo.add(ch.codePointAt(0)!);
    expect(jamo.size).toBe(19 + 21 + 27);
    expect([...jamo].filter((cp) => !inSubset.has(cp)).map((cp) => cp.toString(16))).toEqual([]);
  });

  // The font has no jamo of its own: each is drawn as its letter of the same name.
  it.each([
    ['ᄀ', 'ㄱ'], // choseong kiyeok
    ['ᆨ', 'ㄱ'], // jongseong kiyeok
    ['ᅡ', 'ㅏ'],
    ['ᆪ', 'ㄳ'],
    ['ᄚ', 'ㅀ'], // an old choseong whose letter the font has
    ['ᆞ', 'ㆍ'], // araea
    ['\u115f', '\u3164'], // the fillers are the blank one
    ['\u1160', '\u3164'],
  ])('draws the jamo %s as the letter %s', (jamo, letter) => {
    const glyphs = glyphsByCodePoint(subset);
    expect(glyphs.get(jamo.codePointAt(0)!)).toBeDefined();
    expect(glyphs.get(jamo.codePointAt(0)!)).toBe(glyphs.get(letter.codePointAt(0)!));
  });

  // A character of the range the face lacks would be fetched for in vain, one outside it is never
  // drawn from it.
  it('gives the second face the range of exactly what it maps', () => {
    const range = rangePoints(HANGUL_FACE_RANGE);
    expect([...range].filter((cp) => !inHangul.has(cp))).toEqual([]);
    expect([...inHangul].filter((cp) => !range.has(cp))).toEqual([]);
  });

  // The web view unpacks a file on the page's thread before the text it is for shows; transformed
  // outlines would have to be rebuilt there first.
  it('stores every table as it is, with no WOFF2 transform to undo', () => {
    expect(transformedTables(source)).toEqual(['glyf', 'loca']);
    expect(transformedTables(subset)).toEqual([]);
    expect(transformedTables(hangul)).toEqual([]);
  });

  it('keeps the weight axis of the whole font in both faces', () => {
    expect(variationAxes(subset)).toEqual(variationAxes(source));
    expect(variationAxes(hangul)).toEqual(variationAxes(source));
    expect(variationAxes(subset)).toEqual([{ tag: 'wght', min: 45, def: 400, max: 930 }]);
  });
});

describe('the page face', () => {
  // The face's constructor and the document's set stand in for the web view's.
  function fakeFaces(load: () => Promise<unknown>) {
    const made: unknown[][] = [];
    const added: unknown[] = [];
    const Face = vi.fn(function (this: { load: () => Promise<unknown> }, ...args: unknown[]) {
      made.push(args);
      this.load = load;
    });
    const fonts = { add: (face: unknown) => added.push(face) } as unknown as FontFaceSet;
    return { made, added, fonts, Face: Face as unknown as typeof FontFace };
  }

  it('is two variable faces of one family, an installed copy first and else the shipped files; the first loads at once', () => {
    const load = vi.fn(() => Promise.resolve());
    const { made, added, fonts, Face } = fakeFaces(load);
    const face = addPageFont(fonts, Face);
    expect(added).toHaveLength(2);
    // Last, so that the web view asks it first: the second draws only what it lacks.
    expect(added[1]).toBe(face);
    const descriptors = { weight: '45 920', style: 'normal', display: 'swap' };
    expect(made).toEqual([
      [
        'Pretendard Variable',
        expect.stringMatching(/^local\('Pretendard Variable'\), url\(\/\S*PretendardVariableHangul\S*\.woff2\) format\('woff2-variations'\)$/),
        { ...descriptors, unicodeRange: HANGUL_FACE_RANGE },
      ],
      [
        'Pretendard Variable',
        expect.stringMatching(/^local\('Pretendard Variable'\), url\(\/\S*PretendardVariable\S*\.woff2\) format\('woff2-variations'\)$/),
        descriptors,
      ],
    ]);
    expect(made[1][1]).not.toMatch(/Hangul/);
    // The second face is the web view's to load, when a text needs it.
    expect(load).toHaveBeenCalledOnce();
    expect(load.mock.contexts[0]).toBe(face);
  });

  it('leaves no rejection behind when the file cannot be loaded', async () => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      const { fonts, Face } = fakeFaces(() => Promise.reject(new Error('NetworkError')));
      addPageFont(fonts, Face);
      // Node tells of the rejections a task left unhandled once that task's promise chains have
      // run, so the next task comes after any it would tell of.
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(unhandled).toEqual([]);
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });
});
