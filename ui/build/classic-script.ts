import type { Plugin } from 'vite';

const ENTRY = /<script type="module" crossorigin src="([^"]+)"><\/script>/g;

/**
 * Loads the page's one script as a classic deferred script instead of a module. The web view
 * starts a module of this size some milliseconds later than the same code as a classic script
 * (its module loader parses and links it on the way), and the bundle has no imports or exports
 * left to link. The bundle is a strict-mode function (`format: 'iife'`), so its code runs as it did as
 * a module: strict, in a scope of its own, after the document is parsed.
 */
export function classicEntryScript(): Plugin {
  return {
    name: 'orvane-classic-entry',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const found = [...html.matchAll(ENTRY)].length;
        if (found !== 1) throw new Error(`index.html should load one module script, found ${found}`);
        return html.replace(ENTRY, '<script defer src="$1"></script>');
      },
    },
  };
}
