import type { Plugin } from 'vite';

/**
 * Adds a preload of the page's font to the document, so that the web view fetches it while it
 * parses and runs the module; left to the style sheet, the request waits until the first screen is
 * mounted and laid out, and the screen's text then waits for it.
 */
export function preloadFont(fileName: RegExp): Plugin {
  return {
    name: 'orvane-preload-font',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const fonts = Object.keys(ctx.bundle ?? {}).filter((name) => fileName.test(name));
        if (fonts.length !== 1) throw new Error(`expected one font matching ${fileName}, found ${fonts.length}`);
        // Fonts are fetched in CORS mode, so the preload must be too, or the view fetches it twice.
        return [
          {
            tag: 'link',
            attrs: { rel: 'preload', href: `/${fonts[0]}`, as: 'font', type: 'font/woff2', crossorigin: true },
            injectTo: 'head',
          },
        ];
      },
    },
  };
}
