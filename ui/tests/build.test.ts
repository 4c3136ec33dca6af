// @vitest-environment node
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build } from 'vite';
import { HANGUL_FONT, PAGE_FONT } from '../scripts/subset-font.mjs';

// The window embeds every file of the build and allows inline scripts only by
// the hashes in .csp, so both are checked on a real build.
const root = fileURLToPath(new URL('..', import.meta.url));
let out: string;

function files(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [relative(out, path)];
  });
}

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), 'orvane-ui-build-'));
  await build({ root, mode: 'production', logLevel: 'silent', build: { outDir: out, emptyOutDir: true } });
}, 120_000);

afterAll(() => rmSync(out, { recursive: true, force: true }));

describe('the build', () => {
  const faces = [
    [/^assets\/PretendardVariable-[\w-]+\.woff2$/, PAGE_FONT],
    [/^assets\/PretendardVariableHangul-[\w-]+\.woff2$/, HANGUL_FONT],
  ] as const;

  it('holds exactly the document, one module, one style sheet, the two faces and .csp', () => {
    const names = files(out);
    const patterns = [/^\.csp$/, /^index\.html$/, /^assets\/index-[\w-]+\.js$/, /^assets\/index-[\w-]+\.css$/, ...faces.map(([p]) => p)];
    expect(names).toHaveLength(patterns.length);
    for (const pattern of patterns) expect(names.filter((n) => pattern.test(n))).toHaveLength(1);
    for (const [pattern, committed] of faces)
      expect(readFileSync(join(out, names.find((n) => pattern.test(n))!)).equals(readFileSync(committed))).toBe(true);
  });

  it('makes the faces in the module, from the font files the build wrote, and not in the style sheet', () => {
    const names = files(out);
    const module = readFileSync(join(out, names.find((n) => n.endsWith('.js'))!), 'utf8');
    const sheet = readFileSync(join(out, names.find((n) => n.endsWith('.css'))!), 'utf8');
    expect(module).toContain("format('woff2-variations')");
    for (const [pattern] of faces) expect(module).toContain(`/${names.find((n) => pattern.test(n))}`);
    expect(sheet).not.toMatch(/@font-face/);
  });

  it('lists in .csp the hash of every inline script, and loads module then style sheet', () => {
    const html = readFileSync(join(out, 'index.html'), 'utf8');
    const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
    expect(inline).toHaveLength(1);
    const hash = createHash('sha256').update(inline[0], 'utf8').digest('base64');
    expect(readFileSync(join(out, '.csp'), 'utf8')).toBe(`'sha256-${hash}'\n`);
    expect(html).toMatch(/<html lang="ko">/);
    const module = html.indexOf('<script type="module" crossorigin src="/assets/index-');
    const sheet = html.indexOf('<link rel="stylesheet" crossorigin href="/assets/index-');
    expect(html.indexOf('<script>')).toBeLessThan(module);
    expect(module).toBeLessThan(sheet);
  });
});
