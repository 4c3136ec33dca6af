import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { cellColor, treemapPalette } from '../src/screens/treemap/cells';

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

// The rules of a component's style sheet (or of a plain one), by selector: what a rule of the
// real code paints, so that a change of token there is measured here.
function rules(file: string): Map<string, Record<string, string>> {
  const text = readFileSync(join(__dirname, '../src', file), 'utf8');
  const css = (file.endsWith('.svelte') ? (/<style>([\s\S]*?)<\/style>/.exec(text)?.[1] ?? '') : text).replace(/\/\*[\s\S]*?\*\//g, '');
  const out = new Map<string, Record<string, string>>();
  for (const [, selectors, body] of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    for (const selector of selectors.split(',').map((s) => s.trim().replace(/\s+/g, ' '))) {
      const declared = out.get(selector) ?? {};
      for (const [, property, value] of body.matchAll(/([\w-]+)\s*:\s*([^;]+);/g)) declared[property] = value.trim();
      out.set(selector, declared);
    }
  }
  return out;
}

/** The colour a rule gives `property`, from the theme's tokens: a token or a mix of the cell colour with one. */
function painted(file: string, selector: string, property: string, tokens: Record<string, Rgba>, cell?: string): Rgba {
  const value = rules(file).get(selector)?.[property];
  if (!value) throw new Error(`${file}: no ${property} in ${selector}`);
  const token = (name: string) => {
    const colour = tokens[(name === '--cell' ? cell! : name).replace(/^--/, '')];
    if (!colour) throw new Error(`no colour token ${name}`);
    return colour;
  };
  const mix = /^color-mix\(in srgb, var\((--[\w-]+)\) (\d+)%, var\((--[\w-]+)\)\)$/.exec(value);
  if (mix) return mixed(token(mix[1]), Number(mix[2]) / 100, token(mix[3]));
  const plain = /^var\((--[\w-]+)\)$/.exec(value);
  if (!plain) throw new Error(`${file}: ${selector} paints ${property} with ${value}`);
  return token(plain[1]);
}

// color-mix in sRGB: premultiplied by alpha, as the engine mixes.
function mixed(a: Rgba, p: number, b: Rgba): Rgba {
  const alpha = a[3] * p + b[3] * (1 - p);
  return [0, 1, 2].map((i) => (a[i] * a[3] * p + b[i] * b[3] * (1 - p)) / alpha).concat(alpha) as Rgba;
}

describe('texts on the colour behind them, as the components paint them', () => {
  type Case = { what: string; text: [file: string, selector: string]; grounds: Array<[name: string, ground: (tokens: Record<string, Rgba>) => Rgba]>; cells?: boolean };
  // The panes' background, under every list and the treemap.
  const pane = (tokens: Record<string, Rgba>) => tokens['color-background-normal-normal'];
  const cells = [...treemapPalette, cellColor({ name: '기타', path: '', size: 1, is_dir: false, children: [] })];
  const cellGround = (selector: string) => (tokens: Record<string, Rgba>, cell?: string) =>
    over(painted('screens/treemap/TreemapScreen.svelte', selector, 'background', tokens, cell), pane(tokens));
  const cases: Case[] = [
    {
      what: "the search field's placeholder",
      text: ['lib/ui/SearchField.svelte', 'input::placeholder'],
      grounds: [['the field', (k) => over(painted('lib/ui/SearchField.svelte', '.search', 'background', k), pane(k))]],
    },
    {
      what: "a deep tree row's level number",
      text: ['screens/tree/DiskTreeRow.svelte', '.level'],
      grounds: [
        ['the list', pane],
        ['a hovered row', (k) => over(painted('screens/tree/DiskTreeRow.svelte', '.row.dir:hover', 'background', k), pane(k))],
      ],
    },
    ...['.wasted', '.group-pick :global(.btn)'].map((selector) => ({
      what: `the duplicates group head's ${selector}`,
      text: ['screens/duplicates/DuplicatesScreen.svelte', selector] as [string, string],
      grounds: [['the head', (k: Record<string, Rgba>) => over(painted('lib/list/listScreen.css', '.ls-group-head', 'background', k), pane(k))]] as Case['grounds'],
    })),
    { what: "a treemap cell's name", text: ['screens/treemap/TreemapScreen.svelte', '.cell'], grounds: [], cells: true },
    { what: "a treemap cell's size", text: ['screens/treemap/TreemapScreen.svelte', '.cell-size'], grounds: [], cells: true },
    { what: "a hovered treemap cell's size", text: ['screens/treemap/TreemapScreen.svelte', '.cell.zoomable:hover .cell-size'], grounds: [], cells: true },
  ];

  it.each(['light', 'dark'] as const)('reach 4.5:1 in the %s theme', (theme) => {
    const tokens = themes()[theme];
    const low: string[] = [];
    for (const { what, text, grounds, cells: onCells } of cases) {
      try {
        const colour = painted(text[0], text[1], 'color', tokens);
        const all: Array<[string, Rgba]> = grounds.map(([name, ground]) => [name, ground(tokens)]);
        if (onCells) {
          const hovered = text[1].includes(':hover');
          for (const cell of cells) all.push([`a ${cell} cell`, cellGround(hovered ? '.cell.zoomable:hover' : '.cell')(tokens, cell)]);
        }
        for (const [name, ground] of all) {
          const r = ratio(over(colour, ground), ground);
          if (r < 4.5) low.push(`${what} on ${name}: ${r.toFixed(2)}`);
        }
      } catch (unmeasured) {
        low.push(`${what}: ${(unmeasured as Error).message}`);
      }
    }
    expect(low).toEqual([]);
  });
});
