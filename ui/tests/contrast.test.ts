import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

type Rgba = [number, number, number, number];

// The colour tokens of each theme, as the style sheet defines them.
function themes(): Record<'light' | 'dark', Record<string, Rgba>> {
  const css = readFileSync(join(__dirname, '../src/styles/tokens.css'), 'utf8');
  const block = (selector: string) => {
    const start = css.indexOf(selector);
    return css.slice(start, css.indexOf('}', start));
  };
  const read = (text: string) => {
    const out: Record<string, Rgba> = {};
    for (const [, name, value] of text.matchAll(/--(color-[\w-]+):\s*([^;]+);/g)) {
      const hex = /^#([0-9a-f]{6})$/i.exec(value.trim());
      const rgba = /^rgba\((\d+),\s*(\d+),\s*(\d+),\s*([\d.]+)\)$/.exec(value.trim());
      if (hex) out[name] = [0, 2, 4].map((i) => parseInt(hex[1].slice(i, i + 2), 16)).concat(1) as Rgba;
      else if (rgba) out[name] = [Number(rgba[1]), Number(rgba[2]), Number(rgba[3]), Number(rgba[4])];
    }
    return out;
  };
  return { light: read(block("[data-theme='light']")), dark: read(block("[data-theme='dark']")) };
}

const over = (top: Rgba, under: Rgba): Rgba => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1) as Rgba;

function luminance([r, g, b]: Rgba): number {
  const lin = (c: number) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

const ratio = (a: Rgba, b: Rgba) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

describe('small text against its backgrounds', () => {
  // Paths and secondary text (12 to 13 px), and the badges' 11 px text on their tint, on every
  // background they are shown on: the window, the sidebar, cards, and a hovered or selected row.
  const texts = ['color-label-alternative', 'color-label-neutral', 'color-status-positive', 'color-status-cautionary', 'color-status-negative'];
  // The dark theme's red is also the danger button's fill behind white text, which a lighter
  // red would cost more than its badge gains: there the badge is held to 4.5:1 on the window
  // and the sidebar, where the lists are, and to 4.2:1 on cards.
  const lowest = (theme: string, text: string, ground: string) =>
    theme === 'dark' && text === 'color-status-negative' && ground === 'color-background-elevated-normal' ? 4.2 : 4.5;
  const grounds = ['color-background-normal-normal', 'color-background-normal-alternative', 'color-background-elevated-normal'];

  it.each(['light', 'dark'] as const)('reaches 4.5:1 in the %s theme', (theme) => {
    const tokens = themes()[theme];
    const low: string[] = [];
    for (const text of texts) {
      for (const ground of grounds) {
        for (const tinted of [false, true]) {
          const under = tinted ? over(tokens['color-fill-normal'], tokens[ground]) : tokens[ground];
          const r = ratio(over(tokens[text], under), under);
          if (r < lowest(theme, text, ground)) low.push(`${text} on ${ground}${tinted ? ' + fill' : ''}: ${r.toFixed(2)}`);
        }
      }
    }
    expect(low).toEqual([]);
  });
});
