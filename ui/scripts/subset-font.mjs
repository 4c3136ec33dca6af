// Writes src/styles/fonts/PretendardVariable.woff2: the pretendard package's variable font cut
// down to what the page shows (every character of the page's and the core's sources, Latin, the
// 2,350 common Hangul syllables of KS X 1001), every weight and every layout feature kept. The
// whole font is 2 MB and the web view decodes all of it before the first screen shows its text; a
// rare glyph in a file name falls back to the system's fonts through the page's family list.
// Run with `npm run font` after a text with a new character or a pretendard upgrade; the output is
// committed, so the build needs no Python. Needs Debian's python3-fonttools and python3-brotli.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('..', import.meta.url));
export const SOURCE_FONT = join(ui, 'node_modules/pretendard/dist/web/variable/woff2/PretendardVariable.woff2');
export const SUBSET_FONT = join(ui, 'src/styles/fonts/PretendardVariable.woff2');

/**
 * Blocks kept whole: Latin (with the combining accents of decomposed names), punctuation, the won
 * sign, arrows, CJK punctuation and the compatibility jamo a filter may be typed with.
 */
const RANGES = [
  [0x20, 0x7e],
  [0xa0, 0x17f],
  [0x300, 0x36f],
  [0x2000, 0x206f],
  [0x20a0, 0x20cf],
  [0x2190, 0x21ff],
  [0x3000, 0x303f],
  [0x3131, 0x318e],
];

/**
 * The page's own sources and the core's (whose Korean messages the page shows unchanged).
 * @type {[string, RegExp][]}
 */
const SOURCES = [
  [join(ui, 'src'), /\.(ts|js|svelte|css)$/],
  [join(ui, 'index.html'), /$/],
  [join(ui, '../src'), /\.(cpp|h)$/],
];

/**
 * The 2,350 Hangul syllables of KS X 1001: the code's rows 0xB0 to 0xC8, columns 0xA1 to 0xFE.
 * @returns {number[]}
 */
export function ksX1001Syllables() {
  const decoder = new TextDecoder('euc-kr', { fatal: true });
  const out = [];
  for (let lead = 0xb0; lead <= 0xc8; lead++)
    for (let trail = 0xa1; trail <= 0xfe; trail++)
      out.push(decoder.decode(Uint8Array.of(lead, trail)).codePointAt(0) ?? 0);
  return out;
}

/** @param {string} path @param {RegExp} pattern @returns {string[]} */
function filesUnder(path, pattern) {
  if (!statSync(path).isDirectory()) return pattern.test(path) ? [path] : [];
  return readdirSync(path).flatMap((name) => filesUnder(join(path, name), pattern));
}

/**
 * Every character of the sources outside ASCII's controls, as code points.
 * @returns {number[]}
 */
export function sourceCharacters() {
  /** @type {Set<number>} */
  const found = new Set();
  for (const [path, pattern] of SOURCES)
    for (const file of filesUnder(path, pattern))
      for (const ch of readFileSync(file, 'utf8')) {
        const cp = ch.codePointAt(0) ?? 0;
        if (cp >= 0x20 && cp !== 0x7f) found.add(cp);
      }
  return [...found];
}

/**
 * The code points the subset keeps (where the font has them), sorted.
 * @returns {number[]}
 */
export function subsetCodePoints() {
  const all = new Set([...sourceCharacters(), ...ksX1001Syllables()]);
  for (const [first, last] of RANGES) for (let cp = first; cp <= last; cp++) all.add(cp);
  return [...all].sort((a, b) => a - b);
}

// The font's licence (SIL OFL 1.1) reserves the name "Pretendard" for the unmodified font, and a cut
// is a modified version: its own names (family, full, PostScript and the instances') say "Orvane
// Sans" instead, while the copyright, licence and credit records stay as they are. The page still
// calls the face by the family name it gives it; that name is the page's, not the file's.
//
// The cut is then written as WOFF2 in the form the web view unpacks fastest, which it does on the
// page's one thread before the first screen can show its text: glyf and loca stored as they are
// (WOFF2's null transform; rebuilding the transformed outlines cost the view about 3 ms) and the
// brotli stream at quality 9 (quality 10 and 11 decode about 2 ms slower on this font, for 10 %
// fewer bytes). fontTools always compresses at brotli's default, 11, hence the wrapper.
const WRITE_CUT = `
import sys
import brotli
from fontTools.ttLib import TTFont
from fontTools.ttLib.woff2 import WOFF2FlavorData
source, path = sys.argv[1], sys.argv[2]
font = TTFont(source)
for record in font['name'].names:
    if record.nameID in (1, 3, 4, 6, 16, 25) or (256 <= record.nameID and 'Pretendard' in record.toUnicode()):
        text = record.toUnicode().replace('PretendardVariable', 'OrvaneSansVariable').replace('Pretendard', 'Orvane Sans')
        record.string = text
compress = brotli.compress
brotli.compress = lambda data, **options: compress(data, **{**options, 'quality': 9})
font.flavor = 'woff2'
font.flavorData = WOFF2FlavorData(transformedTables=())
font.save(path, reorderTables=False)
`;

// The face keeps every layout feature, so tabular figures, kerning and the stylistic sets are as
// before.
function main() {
  // Debian's python3-fonttools lives in the system interpreter, which a python3 earlier in PATH
  // (a version manager's) does not see.
  const python = process.env.PYTHON ?? (existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3');
  const scratch = mkdtempSync(join(tmpdir(), 'orvane-font-'));
  try {
    const unicodes = join(scratch, 'unicodes.txt');
    const cut = join(scratch, 'cut.ttf');
    writeFileSync(unicodes, subsetCodePoints().map((cp) => cp.toString(16)).join('\n') + '\n');
    execFileSync(
      python,
      [
        '-m', 'fontTools.subset', SOURCE_FONT,
        `--unicodes-file=${unicodes}`,
        `--output-file=${cut}`,
        '--layout-features=*',
        '--name-IDs=*',
        '--name-languages=*',
        '--notdef-outline',
      ],
      { stdio: 'inherit' },
    );
    execFileSync(python, ['-c', WRITE_CUT, cut, SUBSET_FONT], { stdio: 'inherit' });
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  console.log(`${SUBSET_FONT}: ${statSync(SUBSET_FONT).size} bytes`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
