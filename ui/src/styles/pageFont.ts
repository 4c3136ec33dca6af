// Pretendard (SIL Open Font License 1.1), from the pretendard package, cut down by
// scripts/subset-font.mjs to the characters the page shows; a glyph it lacks comes from the next
// family of --font-family-sans, the system's.
import fileUrl from './fonts/PretendardVariable.woff2?url';

export const PAGE_FONT_FAMILY = 'Pretendard Variable';

/**
 * Adds the page's one face to the document and starts loading it. The face is made by the module
 * rather than by an @font-face rule: the web view fetches a rule's file only when the first screen
 * is laid out, shows nothing of that screen until the face is decoded, and then lays it out again.
 * Made first and awaited before the screen is mounted, the face is ready for the first layout,
 * which then is the only one and is drawn at once in the page's own typeface.
 */
export function addPageFont(fonts: FontFaceSet, Face: typeof FontFace): FontFace {
  const face = new Face(
    PAGE_FONT_FAMILY,
    `local('${PAGE_FONT_FAMILY}'), url(${fileUrl}) format('woff2-variations')`,
    { weight: '45 920', style: 'normal', display: 'swap' },
  );
  fonts.add(face);
  // A failed load leaves the system's families of --font-family-sans, as a missing file would.
  face.load().catch(() => {});
  return face;
}
