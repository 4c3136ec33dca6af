// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { en } from '../src/lib/i18n/en';
import { ko } from '../src/lib/i18n/ko';
import { ksX1001Syllables, SOURCE_FONT, SUBSET_FONT, subsetCodePoints } from '../scripts/subset-font.mjs';
import { addPageFont } from '../src/styles/pageFont';
import { mappedCodePoints, transformedTables, variationAxes } from './woff2';

// The page ships a cut of the font; a text with a character the cut lacks would show in the
// system's font, so the committed cut must be remade (npm run font) whenever a text brings one.
const source = readFileSync(SOURCE_FONT);
const subset = readFileSync(SUBSET_FONT);
const inSource = mappedCodePoints(source);
const inSubset = mappedCodePoints(subset);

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
    expect(inSubset.has('똠'.codePointAt(0)!)).toBe(false); // not in KS X 1001: the system's font shows it
  });

  // The web view unpacks the file on the page's thread before the first screen shows its text;
  // transformed outlines would have to be rebuilt there first.
  it('stores every table as it is, with no WOFF2 transform to undo', () => {
    expect(transformedTables(source)).toEqual(['glyf', 'loca']);
    expect(transformedTables(subset)).toEqual([]);
  });

  it('keeps the weight axis of the whole font', () => {
    expect(variationAxes(subset)).toEqual(variationAxes(source));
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

  it('is the one variable face, an installed copy first and else the shipped file, loading at once', () => {
    const load = vi.fn(() => Promise.resolve());
    const { made, added, fonts, Face } = fakeFaces(load);
    const face = addPageFont(fonts, Face);
    expect(added).toEqual([face]);
    expect(made).toEqual([
      [
        'Pretendard Variable',
        expect.stringMatching(/^local\('Pretendard Variable'\), url\(\/\S*PretendardVariable\S*\.woff2\) format\('woff2-variations'\)$/),
        { weight: '45 920', style: 'normal', display: 'swap' },
      ],
    ]);
    expect(load).toHaveBeenCalledOnce();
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
