import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../src/lib/ipc/wire';
import { cellColor, layoutView, nameHash, shareOfParent, showsLabel, treemapPalette } from '../src/screens/treemap/cells';
import { layoutRow, squarify, worstAspect, type Cell, type Rect } from '../src/screens/treemap/layout';

type N = { id: string; size: number };
const nodes = (...sizes: number[]): N[] => sizes.map((size, i) => ({ id: `n${i}`, size }));
const EPS = 1e-6;

function checkCells(cells: Cell<N>[], input: N[], bounds: Rect) {
  const kept = input.filter((n) => Number.isFinite(n.size) && n.size > 0);
  const sum = kept.reduce((s, n) => s + n.size, 0);
  // Largest first; equal sizes keep their input order.
  const expected = [...kept].sort((a, b) => b.size - a.size).map((n) => n.id);
  expect(cells.map((c) => c.node.id)).toEqual(expected);
  let covered = 0;
  for (const c of cells) {
    expect(c.w).toBeGreaterThan(0);
    expect(c.h).toBeGreaterThan(0);
    expect(c.x).toBeGreaterThanOrEqual(bounds.x - EPS);
    expect(c.y).toBeGreaterThanOrEqual(bounds.y - EPS);
    expect(c.x + c.w).toBeLessThanOrEqual(bounds.x + bounds.w + EPS);
    expect(c.y + c.h).toBeLessThanOrEqual(bounds.y + bounds.h + EPS);
    expect(c.w * c.h).toBeCloseTo((c.node.size / sum) * bounds.w * bounds.h, 6);
    covered += c.w * c.h;
  }
  if (cells.length > 0) expect(covered).toBeCloseTo(bounds.w * bounds.h, 6);
  // No two cells overlap.
  for (let i = 0; i < cells.length; i++)
    for (let j = i + 1; j < cells.length; j++) {
      const a = cells[i];
      const b = cells[j];
      const ox = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
      const oy = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
      expect(ox <= EPS || oy <= EPS).toBe(true);
    }
}

describe('squarify', () => {
  const cases: { name: string; sizes: number[]; bounds: Rect; count: number }[] = [
    { name: 'the classic six on a 6 x 4 rectangle', sizes: [6, 6, 4, 3, 2, 2, 1], bounds: { x: 0, y: 0, w: 6, h: 4 }, count: 7 },
    { name: 'unsorted input, tall rectangle', sizes: [1, 9, 3, 3, 27], bounds: { x: 0, y: 0, w: 120, h: 700 }, count: 5 },
    { name: 'equal sizes keep their order', sizes: [5, 5, 5, 5, 5], bounds: { x: 0, y: 0, w: 300, h: 200 }, count: 5 },
    { name: 'one child fills the whole area', sizes: [42], bounds: { x: 0, y: 0, w: 80, h: 30 }, count: 1 },
    { name: 'sizes 0, negative and not a number get no cell', sizes: [0, 10, -4, NaN, Infinity, 30, 0], bounds: { x: 0, y: 0, w: 500, h: 300 }, count: 2 },
    { name: 'byte counts beyond 2^53 stay proportional', sizes: [2 ** 60, 2 ** 59, 1e15], bounds: { x: 0, y: 0, w: 1000, h: 600 }, count: 3 },
    { name: 'a tiny child beside a huge one', sizes: [1e12, 1], bounds: { x: 0, y: 0, w: 800, h: 800 }, count: 2 },
  ];
  it.each(cases)('$name', ({ sizes, bounds, count }) => {
    const input = nodes(...sizes);
    const cells = squarify(input, bounds);
    expect(cells).toHaveLength(count);
    checkCells(cells, input, bounds);
  });

  it.each([
    { name: 'no children', sizes: [], bounds: { x: 0, y: 0, w: 100, h: 100 } },
    { name: 'all children of size 0', sizes: [0, 0, 0], bounds: { x: 0, y: 0, w: 100, h: 100 } },
    { name: 'zero width', sizes: [1, 2], bounds: { x: 0, y: 0, w: 0, h: 100 } },
    { name: 'negative height', sizes: [1, 2], bounds: { x: 0, y: 0, w: 100, h: -3 } },
  ])('draws nothing for $name', ({ sizes, bounds }) => {
    expect(squarify(nodes(...sizes), bounds)).toEqual([]);
  });

  it('lays the first row as a column along the shorter side of a wide rectangle', () => {
    const [a, b, c] = squarify(nodes(6, 6, 4, 3, 2, 2, 1), { x: 0, y: 0, w: 6, h: 4 });
    // 6 and 6 share the left column (a tie of worst ratios keeps the child), 4 starts the next.
    expect([a.x, a.y, a.w, a.h]).toEqual([0, 0, 3, 2]);
    expect([b.x, b.y, b.w, b.h]).toEqual([0, 2, 3, 2]);
    expect(c.x).toBeCloseTo(3);
  });

  it('keeps a child in the row when both worst ratios are equal', () => {
    // Side 2: the row [2] has worst ratio 2; [2, 2] has max(4*2/16, 16/(4*2)) = 2 as well.
    expect(worstAspect([2], 2, 2)).toBe(2);
    expect(worstAspect([2, 2], 2, 4)).toBe(2);
    const cells = squarify(nodes(2, 2), { x: 0, y: 0, w: 2, h: 2 });
    expect(cells.map((c) => [c.x, c.y, c.w, c.h])).toEqual([
      [0, 0, 2, 1],
      [0, 1, 2, 1],
    ]);
  });

  it('worstAspect is infinite for no area, no sum or no side', () => {
    expect(worstAspect([], 5, 1)).toBe(Infinity);
    expect(worstAspect([1], 5, 0)).toBe(Infinity);
    expect(worstAspect([1], 0, 1)).toBe(Infinity);
  });

  it('layoutRow gives a square a column and a tall rectangle a strip, and leaves an empty row alone', () => {
    const out: Cell<string>[] = [];
    expect(layoutRow([{ node: 'a', area: 20 }], { x: 0, y: 0, w: 10, h: 10 }, out)).toEqual({ x: 2, y: 0, w: 8, h: 10 });
    expect(layoutRow([{ node: 'b', area: 20 }], { x: 2, y: 0, w: 8, h: 10 }, out)).toEqual({ x: 2, y: 2.5, w: 8, h: 7.5 });
    expect(out).toEqual([
      { node: 'a', x: 0, y: 0, w: 2, h: 10 },
      { node: 'b', x: 2, y: 0, w: 8, h: 2.5 },
    ]);
    const free = { x: 1, y: 1, w: 5, h: 5 };
    expect(layoutRow([{ node: 'c', area: 0 }], free, out)).toBe(free);
    expect(out).toHaveLength(2);
  });
});

const node = (name: string, path: string, size: number, children: TreeNode[] = [], is_dir = true): TreeNode => ({
  name,
  path,
  size,
  is_dir,
  children,
});

describe('treemap cells', () => {
  it('draws nothing in an area under 2 px either way, or without a node', () => {
    const root = node('u', '/u', 10, [node('a', '/u/a', 10)]);
    expect(layoutView(root, 1, 500)).toEqual([]);
    expect(layoutView(root, 500, 1.9)).toEqual([]);
    expect(layoutView(null, 500, 500)).toEqual([]);
    expect(layoutView(root, 2, 2)).toHaveLength(1);
  });

  // Independent reference: BigInt arithmetic wrapped to a signed 32-bit word.
  function referenceHash(name: string): bigint {
    let h = 0n;
    for (let i = 0; i < name.length; i++) h = BigInt.asIntN(32, h * 31n + BigInt(name.charCodeAt(i)));
    return h;
  }

  it.each(['Library', 'node_modules', '.cache', 'Documents', '사진', '😀 emoji folder', 'Vjevbfi', 'a'.repeat(200)])(
    'colours %j by its wrapped name hash',
    (name) => {
      const h = referenceHash(name);
      expect(BigInt(nameHash(name))).toBe(h);
      const index = Number((h < 0n ? -h : h) % 11n);
      expect(cellColor(node(name, `/u/${name}`, 1))).toBe(treemapPalette[index]);
    },
  );

  it('takes |-2^31| in a wider type, and never hashes the rest node', () => {
    expect(nameHash('Vjevbfi')).toBe(-2147483648);
    expect(cellColor(node('Vjevbfi', '/u/Vjevbfi', 1))).toBe(treemapPalette[2]);
    expect(cellColor(node('기타', '', 5, [], false))).toBe('--color-label-assistive');
    expect(nameHash('Documents')).toBeLessThan(0);
  });

  it.each([
    { size: 50, parent: 50, text: '100.0' },
    { size: 1, parent: 3, text: '33.3' },
    { size: 2, parent: 3, text: '66.7' },
    { size: 5, parent: 0, text: '0.0' },
    { size: 5, parent: -1, text: '0.0' },
  ])('share of $size in $parent is $text', ({ size, parent, text }) => {
    expect(shareOfParent(size, parent)).toBe(text);
  });

  it.each([
    { w: 40, h: 40, shown: true },
    { w: 40, h: 39, shown: false },
    { w: 39.99, h: 400, shown: false },
  ])('a $w x $h cell shows text: $shown', ({ w, h, shown }) => {
    expect(showsLabel({ w, h })).toBe(shown);
  });
});
