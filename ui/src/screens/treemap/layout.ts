// The squarified treemap, kept free of the page so it can be checked by
// numbers alone: children in, rectangles out.

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Sized {
  size: number;
}

export interface Cell<N> extends Rect {
  node: N;
}

/** The worse of the longest and the widest aspect ratio a row would have along `side`. */
export function worstAspect(areas: readonly number[], side: number, sum: number): number {
  if (areas.length === 0 || sum <= 0 || side <= 0) return Infinity;
  let amax = -Infinity;
  let amin = Infinity;
  for (const a of areas) {
    if (a > amax) amax = a;
    if (a < amin) amin = a;
  }
  const side2 = side * side;
  const sum2 = sum * sum;
  return Math.max((side2 * amax) / sum2, sum2 / (side2 * amin));
}

interface Placed<N> {
  node: N;
  area: number;
}

/**
 * Lays one row along the shorter side of `free` and returns what is left.
 * A square free rectangle gets a column.
 */
export function layoutRow<N>(row: readonly Placed<N>[], free: Rect, out: Cell<N>[]): Rect {
  let t = 0;
  for (const item of row) t += item.area;
  if (t <= 0) return free;
  if (free.w >= free.h) {
    const width = t / free.h;
    let y = free.y;
    for (const { node, area } of row) {
      const h = (area / t) * free.h;
      out.push({ node, x: free.x, y, w: width, h });
      y += h;
    }
    return { x: free.x + width, y: free.y, w: free.w - width, h: free.h };
  }
  const height = t / free.w;
  let x = free.x;
  for (const { node, area } of row) {
    const w = (area / t) * free.w;
    out.push({ node, x, y: free.y, w, h: height });
    x += w;
  }
  return { x: free.x, y: free.y + height, w: free.w, h: free.h - height };
}

/**
 * One cell per child of positive, finite size, with an area proportional to
 * it, largest first. Children of size 0 (or anything not a number) get none.
 */
export function squarify<N extends Sized>(children: readonly N[], bounds: Rect): Cell<N>[] {
  const cells: Cell<N>[] = [];
  if (!(bounds.w > 0) || !(bounds.h > 0)) return cells;
  const kept = children.filter((c) => Number.isFinite(c.size) && c.size > 0);
  let s = 0;
  for (const c of kept) s += c.size;
  if (!(s > 0) || !Number.isFinite(s)) return cells;
  // Array.prototype.sort is stable: equal sizes keep the core's order.
  kept.sort((a, b) => b.size - a.size);
  const scale = (bounds.w * bounds.h) / s;

  let free: Rect = { ...bounds };
  let row: Placed<N>[] = [];
  let rowAreas: number[] = [];
  let rowSum = 0;
  let side = Math.min(free.w, free.h);
  for (const node of kept) {
    const area = node.size * scale;
    const a = worstAspect(rowAreas, side, rowSum);
    const b = worstAspect([...rowAreas, area], side, rowSum + area);
    if (row.length === 0 || b <= a) {
      row.push({ node, area });
      rowAreas.push(area);
      rowSum += area;
      continue;
    }
    free = layoutRow(row, free, cells);
    row = [{ node, area }];
    rowAreas = [area];
    rowSum = area;
    side = Math.min(free.w, free.h);
  }
  if (row.length > 0) layoutRow(row, free, cells);
  return cells;
}
