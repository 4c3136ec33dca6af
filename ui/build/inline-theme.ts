import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

const MARKER = '<!-- theme-init -->';

/** The CSP 'sha256-…' source of one inline script's exact text. */
export function cspHashSource(scriptText: string): string {
  return `'sha256-${createHash('sha256').update(scriptText, 'utf8').digest('base64')}'`;
}

/** Every inline (src-less) script text of a document, in document order. */
export function inlineScripts(html: string): string[] {
  const found: string[] = [];
  const re = /<script\b([^>]*)>([\s\S]*?)<\/script>/gi;
  for (let m = re.exec(html); m; m = re.exec(html)) {
    if (!/\bsrc\s*=/i.test(m[1])) found.push(m[2]);
  }
  return found;
}

/**
 * Inlines the pre-paint theme script into the document and writes `.csp`, the
 * hash sources the window's Content-Security-Policy needs to allow that script.
 * The window reads `.csp` while it is built and never serves it.
 */
export function inlineThemeScript(scriptFile: string): Plugin {
  return {
    name: 'orvane-inline-theme',
    transformIndexHtml: {
      order: 'pre',
      handler(html) {
        if (!html.includes(MARKER)) throw new Error(`index.html lacks ${MARKER}`);
        // Trailing whitespace of the file is not part of the script: the hash
        // must not depend on whether an editor added a final newline.
        const text = readFileSync(scriptFile, 'utf8').trimEnd();
        if (text.includes('</script')) throw new Error('theme script must not contain </script');
        return html.replace(MARKER, `<script>${text}</script>`);
      },
    },
    generateBundle: {
      order: 'post',
      handler(_options, bundle) {
        const page = bundle['index.html'];
        if (!page || page.type !== 'asset') this.error('index.html is missing from the bundle');
        const html = typeof page.source === 'string' ? page.source : new TextDecoder().decode(page.source);
        const sources = inlineScripts(html).map(cspHashSource);
        this.emitFile({ type: 'asset', fileName: '.csp', source: sources.join(' ') + '\n' });
      },
    },
  };
}
