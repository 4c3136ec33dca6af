import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { t } from '../src/lib/i18n/locale.svelte';
import { ListedSelection } from '../src/lib/list/listedSelection.svelte';
import { RowLayout } from '../src/lib/list/rowLayout';
import { listViewport } from '../src/lib/list/viewport';
import LargeFilesScreen from '../src/screens/largeFiles/LargeFilesScreen.svelte';
import { installFakeBridge, settle, until, type FakeBridge } from './fakeBridge';

describe('listed selection', () => {
  it('holds "every listed key" through toggles, later arrivals, new sizes, removals and keys not listed', () => {
    const s = new ListedSelection();
    const state = () => [[...s].sort(), s.size, s.bytes, ['a', 'b', 'c', 'd', 'x'].filter((k) => s.contains(k))];
    s.list([['a', 1], ['b', 10], ['c', 100]]);
    s.selectListed();
    expect(state()).toEqual([['a', 'b', 'c'], 3, 111, ['a', 'b', 'c']]);
    s.toggle('b');
    expect(state()).toEqual([['a', 'c'], 2, 101, ['a', 'c']]);
    // Listed after the selection was made: not selected, and the totals stay.
    s.list([['d', 1000]]);
    expect(state()).toEqual([['a', 'c'], 2, 101, ['a', 'c']]);
    s.toggle('d');
    expect(state()).toEqual([['a', 'c', 'd'], 3, 1101, ['a', 'c', 'd']]);
    // A selected key listed again with another size counts its new size; a left-out one counts nothing.
    s.list([['c', 50], ['b', 7]]);
    expect(state()).toEqual([['a', 'c', 'd'], 3, 1051, ['a', 'c', 'd']]);
    s.unlist(['a', 'b']);
    expect(state()).toEqual([['c', 'd'], 2, 1050, ['c', 'd']]);
    // A key that is not listed can be selected too, and counts no size.
    s.set(['x', 'c'], true);
    expect(state()).toEqual([['c', 'd', 'x'], 3, 1050, ['c', 'd', 'x']]);
    s.selectListed();
    s.set(['c', 'd'], false);
    expect(state()).toEqual([[], 0, 0, []]);
    s.replace(['d', 'x']);
    expect(state()).toEqual([['d', 'x'], 2, 1000, ['d', 'x']]);
    s.selectListed();
    s.clear();
    expect(state()).toEqual([[], 0, 0, []]);
    s.selectListed();
    s.reset();
    s.list([['a', 1]]);
    expect(state()).toEqual([[], 0, 0, []]);
  });
});

describe('row layout', () => {
  type Row = { key: string; kind: number };
  const key = (r: Row) => r.key;
  const kind = (r: Row) => r.kind;
  const rows = (spec: string) => spec.split(' ').map((k) => ({ key: k, kind: k.startsWith('h') ? 30 : 50 }));

  it('takes the height most rows of a kind have, keeps an unlike row its own by key, also after a re-sort', () => {
    const layout = new RowLayout<Row>(key, kind);
    const list = rows('h1 a b c h2 d');
    layout.setItems(list, key, kind);
    expect([0, 1, 2, 3, 4, 5].map((i) => layout.start(i))).toEqual([0, 30, 80, 130, 180, 210]);
    // Heads measure 28; file rows 55, but one wraps to 80.
    expect(layout.measure([[0, 28], [1, 55], [2, 80], [3, 55], [4, 28]])).toBe(true);
    expect([0, 1, 2, 3, 4, 5].map((i) => layout.start(i))).toEqual([0, 28, 83, 163, 218, 246]);
    expect(layout.total).toBe(301);
    // The same heights again move nothing.
    expect(layout.measure([[1, 55], [2, 80]])).toBe(false);
    // Re-sorted: b keeps its own height wherever it is, d (never drawn) takes its kind's.
    const sorted = rows('h2 d b h1 c a');
    layout.setItems(sorted, key, kind);
    expect([0, 1, 2, 3, 4, 5].map((i) => layout.start(i))).toEqual([0, 28, 83, 163, 191, 246]);
    // b no longer wraps: it is like its kind again.
    expect(layout.measure([[2, 55]])).toBe(true);
    expect(layout.start(3)).toBe(138);
    expect(layout.total).toBe(276);
  });

  it('finds the rows that meet a window, widened by the overscan', () => {
    const layout = new RowLayout<Row>(key, kind);
    layout.setItems(Array.from({ length: 100 }, (_, i) => ({ key: `r${i}`, kind: 50 })), key, kind);
    expect(layout.range(0, 120, 2)).toEqual([0, 4]);
    expect(layout.range(1000, 1100, 2)).toEqual([18, 23]);
    expect(layout.range(4950, 5500, 6)).toEqual([93, 99]);
    expect(layout.indexAt(49.5)).toBe(0);
    expect(layout.indexAt(50)).toBe(1);
    layout.setItems([], key, kind);
    expect(layout.range(0, 100, 6)).toEqual([0, -1]);
    expect(layout.total).toBe(0);
  });
});

describe('large files: select all of a long list', () => {
  let fake: FakeBridge;
  let target: HTMLElement;
  let shown: Record<string, unknown> | undefined;
  const drawnAll = listViewport.fallbackHeight;

  beforeEach(() => {
    fake = installFakeBridge();
    fake.respond('home_dir', () => '/h');
    fake.respond('cancel_largefiles', () => null);
    target = document.createElement('div');
    document.body.appendChild(target);
    listViewport.fallbackHeight = 600;
  });

  afterEach(() => {
    if (shown) unmount(shown);
    shown = undefined;
    target.remove();
    fake.uninstall();
    listViewport.fallbackHeight = drawnAll;
  });

  it('a row toggled after select all, files listed after it, and a filter all see the right state', async () => {
    shown = mount(LargeFilesScreen, { target });
    flushSync();
    await until(() => fake.callsOf('scan_largefiles').length > 0, 'scan_largefiles');
    const scan_id = fake.callsOf('scan_largefiles')[0].args.scanId as string;
    const emit = (from: number, to: number) => {
      for (let i = from; i < to; i++) fake.emit('large:item', { scan_id, path: `/h/f${i}`, name: `f${i}`, size: 1000 - i, modified: null });
    };
    emit(0, 2000);
    await settle();
    flushSync();
    const head = () => target.querySelector<HTMLButtonElement>('.list-head [role=checkbox]')!;
    const rows = () => [...target.querySelectorAll<HTMLElement>('.file-row')];
    const footer = () => target.querySelector('.ls-footer')?.textContent ?? '';
    head().click();
    flushSync();
    expect(footer()).toContain(t('largeFiles.selectedCount', { count: 2000 }));
    rows()[1].click();
    flushSync();
    expect(rows().slice(0, 3).map((r) => r.getAttribute('aria-pressed'))).toEqual(['true', 'false', 'true']);
    expect(head().getAttribute('aria-checked')).toBe('mixed');
    expect(footer()).toContain(t('largeFiles.selectedCount', { count: 1999 }));

    // Larger files arriving while the scan runs are listed first, and unselected.
    for (let i = 0; i < 2; i++) fake.emit('large:item', { scan_id, path: `/h/big${i}`, name: `big${i}`, size: 5000, modified: null });
    fake.emit('large:done', { scan_id, matched: 2002, canceled: false });
    await settle();
    flushSync();
    expect(rows().slice(0, 4).map((r) => [r.querySelector('.ls-name')!.textContent, r.getAttribute('aria-pressed')])).toEqual([
      ['big0', 'false'],
      ['big1', 'false'],
      ['f0', 'true'],
      ['f1', 'false'],
    ]);
    expect(footer()).toContain(t('largeFiles.selectedCount', { count: 1999 }));

    // Filtered to the two big files, none selected: the header selects just them, dropping the others.
    const input = target.querySelector<HTMLInputElement>('.filter input')!;
    input.value = 'BIG';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    expect(head().getAttribute('aria-checked')).toBe('false');
    head().click();
    flushSync();
    expect(head().getAttribute('aria-checked')).toBe('true');
    expect(footer()).toContain(t('largeFiles.selectedCount', { count: 2 }));
    head().click();
    flushSync();
    expect(footer()).toBe('');
  });
});
