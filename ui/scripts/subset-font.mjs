// Writes the page's two faces, both cut from the pretendard package's variable font with every
// weight and every layout feature kept:
// - src/styles/fonts/PretendardVariable.woff2, what the first screen needs: every character of the
//   page's and the core's sources, Latin, the 2,350 common Hangul syllables of KS X 1001, and the
//   conjoining jamo the font has a letter for (a decomposed name's, which are composed into the
//   common syllables in this face). The whole font is 2 MB and the web view decodes the face
//   before the first screen shows its text.
// - src/styles/fonts/PretendardVariableHangul.woff2, all 11,172 syllables (the block SYLLABLES),
//   which the web view fetches only when a text holds one the first face lacks.
// Run with `npm run font` after a text with a new character or a pretendard upgrade; the same
// inputs write the same bytes. The outputs are committed, so the build needs no Python. Needs
// Debian's python3-fonttools and python3-brotli.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('..', import.meta.url));
export const SOURCE_FONT = join(ui, 'node_modules/pretendard/dist/web/variable/woff2/PretendardVariable.woff2');
export const PAGE_FONT = join(ui, 'src/styles/fonts/PretendardVariable.woff2');
export const HANGUL_FONT = join(ui, 'src/styles/fonts/PretendardVariableHangul.woff2');

/** The Hangul syllables, U+AC00 to U+D7A3: all of them are in the second face. */
export const SYLLABLES = [0xac00, 0xd7a3];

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

function main() {
  // Debian's python3-fonttools lives in the system interpreter, which a python3 earlier in PATH
  // (a version manager's) does not see.
  const python = process.env.PYTHON ?? (existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3');
  const scratch = mkdtempSync(join(tmpdir(), 'orvane-font-'));
  try {
    const spec = join(scratch, 'cuts.json');
    const syllables = [];
    for (let cp = SYLLABLES[0]; cp <= SYLLABLES[1]; cp++) syllables.push(cp);
    const cuts = [
      { path: PAGE_FONT, unicodes: subsetCodePoints(), jamo: true },
      { path: HANGUL_FONT, unicodes: syllables },
    ];
    writeFileSync(spec, JSON.stringify({ source: SOURCE_FONT, cuts }));
    execFileSync(python, [join(ui, 'scripts/cut-font.py'), spec], { stdio: 'inherit' });
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  for (const file of [PAGE_FONT, HANGUL_FONT]) console.log(`${file}: ${statSync(file).size} bytes`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
