// Pretendard (SIL Open Font License 1.1), from the pretendard package, cut by
// scripts/subset-font.mjs into two faces of one family: the characters the page shows, and every
// Hangul syllable. A glyph neither has comes from the next family of --font-family-sans, the
// system's.
import fileUrl from './fonts/PretendardVariable.woff2?url';
import hangulUrl from './fonts/PretendardVariableHangul.woff2?url';

export const PAGE_FONT_FAMILY = 'Pretendard Variable';
/** What the second face holds: the Hangul syllables. */
export const HANGUL_FACE_RANGE = 'U+AC00-D7A3';

const source = (url: string) => `local('${PAGE_FONT_FAMILY}'), url(${url}) format('woff2-variations')`;
const descriptors = { weight: '45 920', style: 'normal', display: 'swap' } as const;

/**
 * Adds the page's faces to the document and starts loading the first. The faces are made by the
 * module rather than by @font-face rules: the web view fetches a rule's file only when the first
 * screen is laid out, shows nothing of that screen until the face is decoded, and then lays it out
 * again. Made first and awaited before the screen is mounted, the first face is ready for the
 * first layout, which then is the only one and is drawn at once in the page's own typeface.
 *
 * The second face is left for the web view to load, once a text holds a syllable the first face
 * lacks (a file's name), and never for the page's own texts.
 */
export function addPageFont(fonts: FontFaceSet, Face: typeof FontFace): FontFace {
  // The web view asks a family's faces for a character from the last added to the first: the first
  // face is added last, so that it draws every syllable it has also once the second is loaded, and
  // the second only the others. (A range of just those others would be some 1,600 runs, which cost
  // the web view about 20 ms of work before the first frame.)
  fonts.add(new Face(PAGE_FONT_FAMILY, source(hangulUrl), { ...descriptors, unicodeRange: HANGUL_FACE_RANGE }));
  const face = new Face(PAGE_FONT_FAMILY, source(fileUrl), descriptors);
  fonts.add(face);
  // A failed load leaves the system's families of --font-family-sans, as a missing file would.
  face.load().catch(() => {});
  return face;
}
