import type { TreeNode } from '../../lib/ipc/wire';
import { squarify, type Cell } from './layout';

export const treemapPalette = [
  '--color-accent-foreground-blue',
  '--color-accent-foreground-cyan',
  '--color-accent-foreground-green',
  '--color-accent-foreground-light-blue',
  '--color-accent-foreground-lime',
  '--color-accent-foreground-orange',
  '--color-accent-foreground-pink',
  '--color-accent-foreground-purple',
  '--color-accent-foreground-red',
  '--color-accent-foreground-red-orange',
  '--color-accent-foreground-violet',
] as const;

const REST_COLOR = '--color-label-assistive';

/** The 32-bit wrapping name hash that keeps a folder's colour the same from run to run. */
export function nameHash(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(h, 31) + name.charCodeAt(i)) | 0;
  return h;
}

/** The theme variable a cell is drawn in; the rest node (no path) is never hashed. */
export function cellColor(node: TreeNode): string {
  if (node.path === '') return REST_COLOR;
  // Math.abs on a double: |-2^31| stays 2^31 instead of wrapping back.
  return treemapPalette[Math.abs(nameHash(node.name)) % treemapPalette.length];
}

/** A child's share of the node in view, with one decimal. */
export function shareOfParent(size: number, parentSize: number): string {
  if (!(parentSize > 0)) return '0.0';
  return ((size / parentSize) * 100).toFixed(1);
}

/** The least a cell needs, in laid-out pixels each way, to carry its name and size. */
export const LABEL_MIN = 40;

export function showsLabel(cell: { w: number; h: number }): boolean {
  return cell.w >= LABEL_MIN && cell.h >= LABEL_MIN;
}

/** Cells of the node in view; a drawing area under 2 px either way draws nothing. */
export function layoutView(node: TreeNode | null, width: number, height: number): Cell<TreeNode>[] {
  if (!node || !(width >= 2) || !(height >= 2)) return [];
  return squarify(node.children ?? [], { x: 0, y: 0, w: width, h: height });
}
