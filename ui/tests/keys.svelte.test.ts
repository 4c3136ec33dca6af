import { flushSync, mount, unmount } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import { paced } from '../src/lib/ui/announce.svelte';
import SegmentedControl from '../src/lib/ui/SegmentedControl.svelte';
import { stepTo } from '../src/lib/ui/keys';
import { treeKey, type KeyRow } from '../src/screens/tree/treeKeys';

describe('stepTo', () => {
  it.each([
    ['ArrowRight', 0, 3, 1],
    ['ArrowRight', 2, 3, 0],
    ['ArrowDown', 1, 3, 2],
    ['ArrowLeft', 0, 3, 2],
    ['ArrowUp', 2, 3, 1],
    ['Home', 2, 3, 0],
    ['End', 0, 3, 2],
    ['Enter', 0, 3, null],
    ['ArrowRight', 0, 0, null],
  ] as const)('%s from %i of %i -> %s', (key, at, count, to) => {
    expect(stepTo(key, at, count)).toBe(to);
  });
});

describe('treeKey', () => {
  // Alpha (open) > a1 (closed folder), hint line, a2 (file); Beta (closed); c (file); a hint line last.
  const lines: Array<KeyRow | null> = [
    { depth: 0, folder: true, open: true },
    { depth: 1, folder: true, open: false },
    null,
    { depth: 1, folder: false, open: false },
    { depth: 0, folder: true, open: false },
    { depth: 0, folder: false, open: false },
    null,
  ];
  const press = (key: string, at: number, page = 2) => treeKey(key, at, lines.length, (i) => lines[i], page);

  it.each([
    ['ArrowDown', 0, { move: 1 }],
    ['ArrowDown', 1, { move: 3 }], // over the hint line
    ['ArrowDown', 5, null], // the last row
    ['ArrowUp', 3, { move: 1 }],
    ['ArrowUp', 0, null],
    ['ArrowRight', 0, { move: 1 }], // open: to its first row
    ['ArrowRight', 1, { toggle: 1 }], // closed: opens
    ['ArrowRight', 3, null], // a file
    ['ArrowLeft', 0, { toggle: 0 }], // open: closes
    ['ArrowLeft', 3, { move: 0 }], // to the parent, past a sibling
    ['ArrowLeft', 5, null], // top level, closed or a file
    ['Enter', 4, { toggle: 4 }],
    [' ', 5, null],
    ['Home', 5, { move: 0 }],
    ['End', 0, { move: 5 }],
    ['PageDown', 0, { move: 3 }],
    ['PageUp', 5, { move: 3 }],
    ['PageUp', 0, null],
    ['ArrowDown', -1, { move: 0 }], // no active row yet
    ['ArrowRight', -1, null],
    ['a', 0, null],
  ] as const)('%j at %i -> %j', (key, at, action) => {
    expect(press(key, at)).toEqual(action);
  });

  it('an open folder whose rows have not come in has no first row to go to', () => {
    const rows: Array<KeyRow | null> = [{ depth: 0, folder: true, open: true }, null, { depth: 0, folder: false, open: false }];
    expect(treeKey('ArrowRight', 0, rows.length, (i) => rows[i], 5)).toBeNull();
  });
});

describe('SegmentedControl', () => {
  function showControl(follow: boolean) {
    const target = document.createElement('div');
    document.body.appendChild(target);
    const chosen: string[] = [];
    const app = mount(SegmentedControl, {
      target,
      props: {
        value: 'b',
        label: 'Group',
        follow,
        items: [
          { value: 'a', label: 'A' },
          { value: 'b', label: 'B' },
          { value: 'c', label: 'C' },
        ],
        onchange: (v: string | number) => void chosen.push(String(v)),
      },
    });
    flushSync();
    const options = () => [...target.querySelectorAll<HTMLButtonElement>('[role=radio]')];
    const press = (key: string) => {
      document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      flushSync();
    };
    return { target, options, press, chosen, done: () => (unmount(app), target.remove()) };
  }

  const checked = (c: ReturnType<typeof showControl>) => c.options().map((o) => o.getAttribute('aria-checked'));

  it('is one named radio group, one Tab stop, whose arrows choose as they go', () => {
    const c = showControl(true);
    expect(c.target.querySelector('[role=radiogroup]')!.getAttribute('aria-label')).toBe('Group');
    expect(checked(c)).toEqual(['false', 'true', 'false']);
    expect(c.options().map((t) => t.tabIndex)).toEqual([-1, 0, -1]);
    c.options()[1].focus();
    c.press('ArrowRight');
    expect(document.activeElement).toBe(c.options()[2]);
    expect(c.chosen).toEqual(['c']);
    expect(checked(c)).toEqual(['false', 'false', 'true']);
    c.press('ArrowRight');
    expect(c.chosen).toEqual(['c', 'a']);
    expect(c.options().map((t) => t.tabIndex)).toEqual([0, -1, -1]);
    c.done();
  });

  it('where a choice starts a scan, the arrows only move and Enter chooses', () => {
    const c = showControl(false);
    c.options()[1].focus();
    c.press('ArrowLeft');
    expect(document.activeElement).toBe(c.options()[0]);
    expect(c.options().map((t) => t.tabIndex)).toEqual([0, -1, -1]);
    expect(c.chosen).toEqual([]);
    expect(checked(c)).toEqual(['false', 'true', 'false']);
    c.options()[0].click();
    flushSync();
    expect(c.chosen).toEqual(['a']);
    expect(checked(c)).toEqual(['true', 'false', 'false']);
    c.done();
  });
});

describe('paced', () => {
  it('passes a value on at most once a second, and its last change always', async () => {
    vi.useFakeTimers();
    try {
      const source = $state({ n: 0 });
      const seen: number[] = [];
      const stop = $effect.root(() => {
        const told = paced(() => source.n, 1000);
        $effect(() => void seen.push(told.value));
      });
      flushSync();
      for (let i = 1; i <= 25; i++) {
        vi.advanceTimersByTime(100);
        source.n = i;
        flushSync();
      }
      vi.advanceTimersByTime(1000);
      flushSync();
      stop();
      expect(seen[0]).toBe(0);
      expect(seen.at(-1)).toBe(25);
      expect(seen.length).toBeLessThanOrEqual(5);
    } finally {
      vi.useRealTimers();
    }
  });
});
