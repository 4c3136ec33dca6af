// Imported first by main.ts: modules run in import order, so the face is asked for before the rest
// of the page's modules are evaluated.
import { addPageFont } from './pageFont';

export const pageFont = addPageFont(document.fonts, FontFace);
