import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { t } from '../src/lib/i18n/locale.svelte';
import { commands, events, type ListedEntry } from '../src/lib/ipc/wire';
import { ListedSelection } from '../src/lib/list/listedSelection.svelte';
import { insertSorted } from '../src/lib/list/sorted';
import Checkbox from '../src/lib/ui/Checkbox.svelte';
import DevToolsScreen from '../src/screens/devtools/DevToolsScreen.svelte';
import LargeFilesScreen from '../src/screens/largeFiles/LargeFilesScreen.svelte';
import DiskTreeRow from '../src/screens/tree/DiskTreeRow.svelte';
import DiskTreeScreen from '../src/screens/tree/DiskTreeScreen.svelte';
import { Tree } from '../src/screens/tree/folders.svelte';
import { indentOf } from '../src/screens/tree/rows';
import { installFakeBridge, settle, until, type FakeBridge } from './fakeBridge';
import { listBox } from './listHeight';

let fake: FakeBridge;
let target: HTMLElement;
let shown: Record<string, unknown> | undefined;
const drawnAll = listBox.height;

beforeEach(() => {
  fake = installFakeBridge();
  fake.respond(commands.homeDir, () => '/h');
  for (const c of [commands.cancelLargeFiles, commands.cancelScan]) fake.respond(c, () => null);
  target = document.createElement('div');
  document.body.appendChild(target);
  // A window of a few hundred pixels: only its rows and a small margin are drawn.
  listBox.height = 600;
});

afterEach(() => {
  if (shown) unmount(shown);
  shown = undefined;
  target.remove();
  fake.uninstall();
  listBox.height = drawnAll;
});

async function show(screen: Component<any>, props: Record<string, unknown> = {}): Promise<void> {
  shown = mount(screen, { target, props });
  flushSync();
  await settle();
}

const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));

async function largeRun(count: number, done = true): Promise<string> {
  await until(() => fake.callsOf(commands.scanLargeFiles).length > 0, commands.scanLargeFiles.name);
  const scan_id = fake.callsOf(commands.scanLargeFiles).at(-1)!.args.scanId as string;
  for (let i = 0; i < count; i++) {
    // Sizes repeat, so equal sizes must keep their arrival order.
    fake.emit(events.largeItem, { scan_id, path: `/h/f${i}`, name: `f${i}`, size: 1000 + (i % 97), modified: null });
  }
  if (done) fake.emit(events.largeDone, { scan_id, matched: count, canceled: false });
  return scan_id;
}

const fileRows = () => [...target.querySelectorAll<HTMLElement>('.file-row')];

describe('a long list draws only the rows in view', () => {
  it('large files: 3,000 matches draw a window, largest first; one toggle touches one row, select all one pass', async () => {
    await show(LargeFilesScreen);
    await largeRun(3000);
    await settle();
    flushSync();
    const rows = fileRows();
    expect(rows.length).toBeGreaterThan(5);
    expect(rows.length).toBeLessThan(40);
    expect(target.querySelector('.list-head')!.textContent).toContain(t('largeFiles.fileCount', { count: (3000).toLocaleString() }));
    // Size 1096 first: files 96, 193, 290 … in arrival order.
    expect(rows.slice(0, 3).map((r) => r.querySelector('.ls-name')!.textContent)).toEqual(['f96', 'f193', 'f290']);

    const touched = new Set<Element>();
    const watch = new MutationObserver((records) => {
      for (const r of records) touched.add((r.target as Element).closest('.file-row') ?? r.target as Element);
    });
    watch.observe(target.querySelector('.vlist')!, { subtree: true, attributes: true, attributeFilter: ['aria-pressed', 'class'] });
    rows[1].click();
    flushSync();
    await settle();
    watch.takeRecords().forEach((r) => touched.add((r.target as Element).closest('.file-row')!));
    expect([...touched]).toEqual([rows[1]]);
    expect(target.querySelector('.ls-footer')!.textContent).toContain(t('largeFiles.selectedCount', { count: 1 }));

    const head = target.querySelector<HTMLButtonElement>('.list-head [role=checkbox]')!;
    expect(head.getAttribute('aria-checked')).toBe('mixed');
    head.click();
    flushSync();
    expect(head.getAttribute('aria-checked')).toBe('true');
    expect(fileRows().every((r) => r.getAttribute('aria-pressed') === 'true')).toBe(true);
    expect(target.querySelector('.ls-footer')!.textContent).toContain(t('largeFiles.selectedCount', { count: 3000 }));
    head.click();
    flushSync();
    expect(target.querySelector('.ls-footer')).toBeNull();
    watch.disconnect();
  });

  it('large files: a burst of events is applied at the next frame, in one update', async () => {
    await show(LargeFilesScreen);
    await largeRun(500, false);
    flushSync();
    expect(fileRows()).toHaveLength(0);
    await frame();
    await frame();
    flushSync();
    expect(fileRows().length).toBeGreaterThan(0);
    expect(target.querySelector('.list-head')!.textContent).toContain(t('largeFiles.fileCount', { count: '500' }));
  });

  it('large files: the first rows drawn are the rows in view, those below it come a frame later', async () => {
    await show(LargeFilesScreen);
    await largeRun(500, false);
    const starts = () =>
      [...target.querySelectorAll<HTMLElement>('.vlist .slot')].map((slot) => Number(/translateY\(([\d.]+)px\)/.exec(slot.style.transform)![1]));
    // The batch is applied in the frame after the events, before this test's own callback of it.
    await frame();
    flushSync();
    const first = starts();
    expect(first.length).toBeGreaterThan(0);
    expect(Math.max(...first)).toBeLessThan(listBox.height);
    await frame();
    flushSync();
    const widened = starts();
    expect(widened.slice(0, first.length)).toEqual(first);
    expect(Math.max(...widened)).toBeGreaterThanOrEqual(listBox.height);
  });

  it('the header box clicked before any file arrives stays unticked, and nothing is selected after they come', async () => {
    await show(LargeFilesScreen);
    await until(() => fake.callsOf(commands.scanLargeFiles).length > 0, commands.scanLargeFiles.name);
    flushSync();
    const head = () => target.querySelector<HTMLButtonElement>('.list-head [role=checkbox]')!;
    head().click();
    flushSync();
    expect(head().getAttribute('aria-checked')).toBe('false');
    await largeRun(3);
    await settle();
    flushSync();
    expect(head().getAttribute('aria-checked')).toBe('false');
    expect(target.querySelector('.ls-footer')).toBeNull();
  });

  it('a row toggled after select all, files listed after it, and a filter all see the right state', async () => {
    await show(LargeFilesScreen);
    await until(() => fake.callsOf(commands.scanLargeFiles).length > 0, commands.scanLargeFiles.name);
    const scan_id = fake.callsOf(commands.scanLargeFiles)[0].args.scanId as string;
    const emit = (from: number, to: number) => {
      for (let i = from; i < to; i++) fake.emit(events.largeItem, { scan_id, path: `/h/f${i}`, name: `f${i}`, size: 1000 - i, modified: null });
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
    for (let i = 0; i < 2; i++) fake.emit(events.largeItem, { scan_id, path: `/h/big${i}`, name: `big${i}`, size: 5000, modified: null });
    fake.emit(events.largeDone, { scan_id, matched: 2002, canceled: false });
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

  it('the focused row stays drawn while scrolled away and after files arriving ahead of it move it', async () => {
    await show(LargeFilesScreen);
    const scan_id = await largeRun(3000, false);
    await settle();
    flushSync();
    const names = () => fileRows().map((r) => r.querySelector('.ls-name')!.textContent);
    fileRows()[2].focus();
    expect(document.activeElement?.textContent).toContain('f290');
    const list = target.querySelector<HTMLElement>('.vlist')!;
    list.scrollTop = 100_000;
    list.dispatchEvent(new Event('scroll'));
    flushSync();
    expect(names()).toContain('f290');
    expect(names()).not.toContain('f96');
    // Larger files listed first move the focused one down; it is still the one drawn and focused.
    for (let i = 0; i < 3; i++) fake.emit(events.largeItem, { scan_id, path: `/h/big${i}`, name: `big${i}`, size: 5000, modified: null });
    fake.emit(events.largeDone, { scan_id, matched: 3003, canceled: false });
    await settle();
    flushSync();
    expect(names()).toContain('f290');
    expect(names()).not.toContain('big0');
    expect(document.activeElement?.textContent).toContain('f290');
  });

  it('disk tree: opening a folder of 10,000 subfolders adds a window of its sorted children', async () => {
    await show(DiskTreeScreen);
    await until(() => fake.callsOf(commands.startScan).length === 1, 'root scan');
    const root = fake.callsOf(commands.startScan)[0];
    fake.emit(events.scanListed, { scan_id: root.args.scanId, entries: [{ name: 'big', path: '/h/big', is_dir: true, size: 0 }], total_children: 1 });
    fake.emit(events.scanDone, { scan_id: root.args.scanId, files: 0, bytes: 0, canceled: false });
    await settle();
    flushSync();
    target.querySelector<HTMLButtonElement>('.row')!.click();
    await until(() => fake.callsOf(commands.startScan).length === 2, 'folder scan');
    const scan_id = fake.callsOf(commands.startScan)[1].args.scanId;
    const entries: ListedEntry[] = Array.from({ length: 10_000 }, (_, i) => ({ name: `d${i}`, path: `/h/big/d${i}`, is_dir: true, size: 0 }));
    fake.emit(events.scanListed, { scan_id, entries, total_children: entries.length });
    for (let i = 0; i < entries.length; i++) fake.emit(events.scanChild, { scan_id, path: `/h/big/d${i}`, size: i });
    fake.emit(events.scanDone, { scan_id, files: 10_000, bytes: 1, canceled: false });
    // The listing of 10,000 is made in slices between frames, its sizes applied at a frame: wait for
    // its largest row, not for a number of turns.
    await until(() => target.querySelectorAll('.row .name')[1]?.textContent === 'd9999', 'the listed subfolders by size');
    flushSync();
    const rows = [...target.querySelectorAll<HTMLButtonElement>('.row')];
    expect(rows.length).toBeLessThan(40);
    expect(rows.slice(0, 3).map((r) => r.querySelector('.name')!.textContent)).toEqual(['big', 'd9999', 'd9998']);
    expect(rows[0].getAttribute('aria-expanded')).toBe('true');
    expect(rows[1].style.paddingLeft).toBe(`${indentOf(1)}px`);
  });
});

describe('deep folders', () => {
  it.each([
    { depth: 0, indent: 12 },
    { depth: 1, indent: 28 },
    { depth: 12, indent: 204 },
    { depth: 13, indent: 204 },
    { depth: 400, indent: 204 },
  ])('depth $depth is indented $indent px', ({ depth, indent }) => {
    expect(indentOf(depth)).toBe(indent);
  });

  it('a row past the indented levels shows its level, an indented one does not', async () => {
    const level = new Tree(() => null!, () => 0).root.folders;
    const entry = { name: 'deep', path: '/d', is_dir: true, size: 1 };
    await show(DiskTreeRow, { line: { kind: 'entry', key: 'a', rowKey: 'a', entry, depth: 30, maximum: 1, level } });
    expect(target.querySelector('.level')?.textContent).toBe('30');
    unmount(shown!);
    await show(DiskTreeRow, { line: { kind: 'entry', key: 'a', rowKey: 'a', entry, depth: 12, maximum: 1, level } });
    expect(target.querySelector('.level')).toBeNull();
  });
});

describe('checkbox', () => {
  it('shows only the state its owner gives it', async () => {
    const asked: boolean[] = [];
    await show(Checkbox, { checked: false, onchange: (on: boolean) => asked.push(on) });
    const box = target.querySelector<HTMLButtonElement>('[role=checkbox]')!;
    box.click();
    box.click();
    flushSync();
    expect(asked).toEqual([true, true]);
    expect(box.getAttribute('aria-checked')).toBe('false');
  });

  it("Docker's options are named by their text, and a click on the text ticks them", async () => {
    fake.respond(commands.dockerUsage, () => ({ status: { installed: true, running: true, message: null }, sections: [], safe_reclaimable: 1, total_reclaimable: 1 }));
    fake.respond(commands.xcodeUsage, () => ({ available: false, message: null, entries: [], unavailable_simulators: 0, total: 0 }));
    await show(DevToolsScreen);
    await settle();
    flushSync();
    const boxes = [...target.querySelectorAll<HTMLButtonElement>('.option [role=checkbox]')];
    const names = boxes.map((b) => document.getElementById(b.getAttribute('aria-labelledby')!)?.textContent);
    expect(names).toEqual([t('devtools.dockerIncludeBuildCache'), t('devtools.dockerIncludeVolumes')]);
    for (const b of boxes) document.getElementById(b.getAttribute('aria-labelledby')!)!.click();
    flushSync();
    expect(boxes.map((b) => b.getAttribute('aria-checked'))).toEqual(['true', 'true']);
    boxes[0].click();
    flushSync();
    expect(boxes.map((b) => b.getAttribute('aria-checked'))).toEqual(['false', 'true']);
  });
});

describe('sorted lists kept by merging', () => {
  type Item = { size: number; seq: number };
  // By size only: equal sizes must keep their arrival order through the merging itself.
  const compare = (a: Item, b: Item) => b.size - a.size;
  // A fixed pseudo-random sequence with many equal sizes.
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) % 50;

  it('gives what one stable sort of everything gives, batch after batch', () => {
    let sorted: Item[] = [];
    const all: Item[] = [];
    let seq = 0;
    for (let b = 0; b < 40; b++) {
      const batch = Array.from({ length: b % 7 }, () => ({ size: next(), seq: seq++ }));
      all.push(...batch);
      sorted = insertSorted(sorted, batch, compare);
    }
    expect(sorted.map((i) => i.seq)).toEqual([...all].sort(compare).map((i) => i.seq));
  });
});

describe('selection', () => {
  it('keeps its count and size as running sums through every kind of change', () => {
    const s = new ListedSelection();
    s.list([['a', 1], ['b', 10], ['c', 100]]);
    const state = () => [[...s], s.size, s.bytes];
    s.toggle('b');
    s.set(['a', 'b', 'x'], true);
    expect(state()).toEqual([['b', 'a', 'x'], 3, 11]);
    s.set(['b'], false);
    expect(state()).toEqual([['a', 'x'], 2, 1]);
    s.replace(['c', 'a']);
    expect(state()).toEqual([['c', 'a'], 2, 101]);
    s.list([['c', 50]]);
    expect(state()).toEqual([['c', 'a'], 2, 51]);
    s.unlist(['c']);
    expect(state()).toEqual([['a'], 1, 1]);
    s.clear();
    expect(state()).toEqual([[], 0, 0]);
  });

  it('takes a handed-over set as the selection, with the size sum given or looked up', () => {
    const s = new ListedSelection();
    s.list([['a', 1], ['b', 10], ['c', 100]]);
    const state = () => [[...s], s.size, s.bytes];
    s.toggle('a');
    s.adopt(new Set(['c', 'b']), 110);
    expect(state()).toEqual([['c', 'b'], 2, 110]);
    s.toggle('b');
    expect(state()).toEqual([['c'], 1, 100]);
    s.adopt(new Set(['a', 'x']));
    expect(state()).toEqual([['a', 'x'], 2, 1]);
  });
});
