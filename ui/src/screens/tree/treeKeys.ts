import type { EntryLine, TreeLine } from './folders.svelte';

/** What a key needs to know of one drawn line of the flat tree; null for a hint line. */
export interface KeyRow {
  depth: number;
  /** A folder row, which can be opened. */
  folder: boolean;
  open: boolean;
}

/** What a key press does: move the active row to a line, open or close the active row, or nothing. */
export type TreeKeyAction = { move: number } | { toggle: number } | null;

/**
 * The tree's keys, over the lines as drawn (rows and the hint lines under open
 * folders, which the keys pass over): Up and Down go to the row before or after,
 * Right opens a closed folder or goes to an open one's first row, Left closes an
 * open folder or goes to the row's parent, Home and End to the first and last row,
 * Page Up and Page Down by `page` rows; Enter and Space open or close a folder.
 */
export function treeKey(key: string, at: number, count: number, rowAt: (line: number) => KeyRow | null, page: number): TreeKeyAction {
  const here = at >= 0 && at < count ? rowAt(at) : null;
  const next = (from: number, step: 1 | -1): number => {
    for (let i = from + step; i >= 0 && i < count; i += step) if (rowAt(i)) return i;
    return -1;
  };
  const moveTo = (line: number): TreeKeyAction => (line >= 0 && line !== at ? { move: line } : null);
  if (!here) {
    // No active row yet (or it went away): any moving key starts at the first row.
    return ['ArrowDown', 'ArrowUp', 'Home', 'End', 'PageDown', 'PageUp'].includes(key) ? moveTo(next(-1, 1)) : null;
  }
  switch (key) {
    case 'ArrowDown':
      return moveTo(next(at, 1));
    case 'ArrowUp':
      return moveTo(next(at, -1));
    case 'Home':
      return moveTo(next(-1, 1));
    case 'End':
      return moveTo(next(count, -1));
    case 'PageDown':
    case 'PageUp': {
      const step = key === 'PageDown' ? 1 : -1;
      let to = at;
      for (let n = 0; n < Math.max(1, page); n++) {
        const line = next(to, step);
        if (line < 0) break;
        to = line;
      }
      return moveTo(to);
    }
    case 'ArrowRight': {
      if (!here.folder) return null;
      if (!here.open) return { toggle: at };
      const first = next(at, 1);
      return first >= 0 && rowAt(first)!.depth === here.depth + 1 ? { move: first } : null;
    }
    case 'ArrowLeft': {
      if (here.folder && here.open) return { toggle: at };
      for (let i = at - 1; i >= 0; i--) {
        const row = rowAt(i);
        if (row && row.depth < here.depth) return { move: i };
      }
      return null;
    }
    case 'Enter':
    case ' ':
      return here.folder ? { toggle: at } : null;
    default:
      return null;
  }
}

/** Opens or closes a folder row; a file row stays as it is. */
export function toggleRow(line: EntryLine): void {
  if (!line.entry.is_dir) return;
  line.level.ensure(line.rowKey).toggle(line.entry.path);
}

/** The line as the keys see it. */
export function keyRowOf(line: TreeLine | null): KeyRow | null {
  if (!line || line.kind !== 'entry') return null;
  return { depth: line.depth, folder: line.entry.is_dir, open: line.level.get(line.rowKey)?.open ?? false };
}
