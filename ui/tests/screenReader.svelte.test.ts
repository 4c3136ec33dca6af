import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatSize } from '../src/lib/format/format';
import { t } from '../src/lib/i18n/locale.svelte';
import { commands, events, type CleanupItem } from '../src/lib/ipc/wire';
import { announcer } from '../src/lib/ui/announce.svelte';
import Modal from '../src/lib/ui/Modal.svelte';
import ScanRadar from '../src/lib/ui/ScanRadar.svelte';
import SearchField from '../src/lib/ui/SearchField.svelte';
import Spinner from '../src/lib/ui/Spinner.svelte';
import ToastHost from '../src/lib/ui/ToastHost.svelte';
import { toasts } from '../src/lib/ui/toast.svelte';
import CleanupScreen from '../src/screens/cleanup/CleanupScreen.svelte';
import LargeFilesScreen from '../src/screens/largeFiles/LargeFilesScreen.svelte';
import DiskTreeScreen from '../src/screens/tree/DiskTreeScreen.svelte';
import { installFakeBridge, settle, until, type FakeBridge } from './fakeBridge';
import { listBox } from './listHeight';

// What a screen reader is told: the places of tree rows drawn only in view, the hints of open
// folders, the names of list boxes and the selection's total.

let fake: FakeBridge;
let target: HTMLElement;
let shown: Record<string, unknown> | undefined;
const drawnAll = listBox.height;

beforeEach(() => {
  fake = installFakeBridge();
  fake.respond(commands.homeDir, () => '/h');
  for (const c of [commands.cancelScan, commands.cancelLargeFiles, commands.cancelCleanup]) fake.respond(c, () => null);
  target = document.createElement('div');
  document.body.appendChild(target);
});

afterEach(() => {
  if (shown) unmount(shown);
  shown = undefined;
  target.remove();
  fake.uninstall();
  listBox.height = drawnAll;
  vi.useRealTimers();
});

async function show(screen: Component): Promise<void> {
  shown = mount(screen, { target });
  flushSync();
  await settle();
}

/** The tree rows drawn now: name, level, place and set size. */
const treeRows = () =>
  [...target.querySelectorAll<HTMLElement>('[role=treeitem]')].map((r) => [
    r.querySelector('.name')!.textContent,
    r.getAttribute('aria-level'),
    r.getAttribute('aria-posinset'),
    r.getAttribute('aria-setsize'),
  ]);

async function listRoot(count: number): Promise<void> {
  await until(() => fake.callsOf(commands.startScan).length === 1, 'root scan');
  const scan_id = fake.callsOf(commands.startScan)[0].args.scanId;
  // Folders d0 … d(count-1), the larger the later, so the order by size is the reverse of the listing.
  const entries = Array.from({ length: count }, (_, i) => ({ name: `d${i}`, path: `/h/d${i}`, is_dir: true, size: 0 }));
  fake.emit(events.scanListed, { scan_id, entries, total_children: count });
  for (let i = 0; i < count; i++) fake.emit(events.scanChild, { scan_id, path: `/h/d${i}`, size: (i + 1) * 1000 });
  fake.emit(events.scanDone, { scan_id, files: count, bytes: 1, canceled: false });
  await settle();
  flushSync();
}

describe('the disk tree for a screen reader', () => {
  it("gives every drawn row its place among its siblings, scrolled, searched and under an open folder", async () => {
    listBox.height = 320;
    await show(DiskTreeScreen);
    await listRoot(300);
    expect(treeRows().slice(0, 2)).toEqual([
      ['d299', '1', '1', '300'],
      ['d298', '1', '2', '300'],
    ]);

    // Far down the list, the rows drawn still count from the top of the whole level.
    const list = target.querySelector<HTMLElement>('.vlist')!;
    list.scrollTop = 200 * 32;
    list.dispatchEvent(new Event('scroll'));
    flushSync();
    const far = treeRows().find(([name]) => name === 'd99')!;
    expect(far).toEqual(['d99', '1', '201', '300']);

    // Searched, the places are among the rows found: d29 … d20 and d2 by size, then so on.
    const input = target.querySelector<HTMLInputElement>('.filters input')!;
    input.value = 'd2';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    list.scrollTop = 0;
    list.dispatchEvent(new Event('scroll'));
    flushSync();
    const found = treeRows();
    expect(found[0]).toEqual(['d299', '1', '1', '111']);
    expect(found.every(([, , place], i) => Number(place) === i + 1)).toBe(true);

    // An opened folder's rows are a level of their own, and the rows after it keep their places.
    input.value = '';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    target.querySelector<HTMLElement>('[role=treeitem]')!.click();
    await until(() => fake.callsOf(commands.startScan).length === 2, 'folder scan');
    const child = fake.callsOf(commands.startScan)[1].args.scanId;
    const entries = ['x', 'y', 'z'].map((name, i) => ({ name, path: `/h/d299/${name}`, is_dir: false, size: 10 - i }));
    fake.emit(events.scanListed, { scan_id: child, entries, total_children: 3 });
    fake.emit(events.scanDone, { scan_id: child, files: 3, bytes: 1, canceled: false });
    await settle();
    flushSync();
    expect(treeRows().slice(0, 5)).toEqual([
      ['d299', '1', '1', '300'],
      ['x', '2', '1', '3'],
      ['y', '2', '2', '3'],
      ['z', '2', '3', '3'],
      ['d298', '1', '2', '300'],
    ]);
  });

  it("makes the hint under an open folder that folder row's description, and hides the drawn hint", async () => {
    await show(DiskTreeScreen);
    await listRoot(2);
    const folder = () => target.querySelector<HTMLElement>('[role=treeitem]')!;
    const description = () => {
      const id = folder().getAttribute('aria-describedby');
      return id === null ? null : document.getElementById(id)?.textContent;
    };
    expect(description()).toBeNull();
    folder().click();
    await until(() => fake.callsOf(commands.startScan).length === 2, 'folder scan');
    const scan_id = fake.callsOf(commands.startScan)[1].args.scanId;
    fake.emit(events.scanTick, { scan_id, files: 1234, bytes: 5000, done_children: 0, total_children: 3, current_dir: '/h/d1' });
    await settle();
    flushSync();
    const measuring = t('diskTree.measuring', { count: (1234).toLocaleString(), size: formatSize(5000) });
    expect(description()).toBe(measuring);
    const hint = target.querySelector<HTMLElement>('.hint')!;
    expect(hint.textContent!.trim()).toBe(measuring);
    expect(hint.getAttribute('aria-hidden')).toBe('true');
    // No paragraph stands between tree items for assistive technology.
    expect(target.querySelector('[role=tree] p:not([aria-hidden=true])')).toBeNull();

    fake.emit(events.scanListed, { scan_id, entries: [], total_children: 0 });
    fake.emit(events.scanDone, { scan_id, files: 0, bytes: 0, canceled: false });
    await settle();
    flushSync();
    expect(description()).toBe(t('diskTree.emptyFolder'));
  });
});

describe('names of list boxes', () => {
  it("names a cleanup item's box with its size and safety besides its name and path", async () => {
    const item = (path: string, safety: string, size: number): CleanupItem => ({
      path, name: path.split('/').pop()!, category: 'c', group: 'G', safety, reason: 'r', size, paths: [path],
    });
    fake.respond(commands.scanCleanup, () => [item('/h/a/node_modules', 'safe', 2_000_000), item('/h/b/.venv', 'caution', 3_000)]);
    await show(CleanupScreen);
    await until(() => target.querySelectorAll('.ls-row').length === 2, 'the listed items');
    const names = [...target.querySelectorAll('.ls-row [role=checkbox]')].map((b) => b.getAttribute('aria-label'));
    expect(names).toEqual([
      `node_modules · ${formatSize(2_000_000)} · ${t('common.safe')} · /h/a/node_modules`,
      `.venv · ${formatSize(3_000)} · ${t('common.caution')} · /h/b/.venv`,
    ]);
  });

  it("names the large-file list's head box for what it does, not by the count beside it", async () => {
    await show(LargeFilesScreen);
    await until(() => fake.callsOf(commands.scanLargeFiles).length > 0, commands.scanLargeFiles.name);
    flushSync();
    const head = target.querySelector('.list-head [role=checkbox]')!;
    expect(head.getAttribute('aria-label')).toBe(t('largeFiles.selectAllShown'));
    expect(head.hasAttribute('aria-labelledby')).toBe(false);
  });
});

describe("the selection's total", () => {
  it('is said once the selection has settled, not on every click nor as the screen shows it', async () => {
    const items = ['/h/a', '/h/b', '/h/c'].map((path, i) => ({
      path, name: path, category: 'c', group: 'G', safety: 'safe', reason: 'r', size: (i + 1) * 1000, paths: [path],
    }));
    fake.respond(commands.scanCleanup, () => items);
    await show(CleanupScreen);
    await until(() => target.querySelectorAll('.ls-row').length === 3, 'the listed items');
    vi.useFakeTimers();
    // What is said besides the selection: the end of the scan, whenever its words come.
    const scanDone = t('common.scanDone', { summary: '' });
    const said: string[] = [];
    const stop = $effect.root(() => {
      $effect(() => void (announcer.message && !announcer.message.startsWith(scanDone) && said.push(announcer.message)));
    });
    const boxes = () => [...target.querySelectorAll<HTMLButtonElement>('.ls-row [role=checkbox]')];
    vi.advanceTimersByTime(2000);
    flushSync();
    expect(said).toEqual([]);
    for (const box of boxes()) {
      box.click();
      flushSync();
      vi.advanceTimersByTime(200);
      flushSync();
    }
    expect(said).toEqual([]);
    vi.advanceTimersByTime(2000);
    flushSync();
    expect(said).toEqual([t('cleanup.selectedSummary', { count: 3, size: formatSize(6000) })]);
    // Back to where it was said last, before it settled: nothing new to say.
    boxes()[0].click();
    flushSync();
    boxes()[0].click();
    flushSync();
    vi.advanceTimersByTime(2000);
    flushSync();
    expect(said).toHaveLength(1);
    stop();
  });
});

describe('what stays Korean in the English page', () => {
  const CORE_MESSAGE = "'/h' 을(를) 읽을 수 없습니다: Permission denied (os error 13)";

  it('marks the fixed Korean labels as Korean', async () => {
    expect(document.documentElement.lang).toBe('en');
    const parts = [
      mount(Spinner, { target }),
      mount(ScanRadar, { target, props: { files: 3, bytes: 10 } }),
      mount(SearchField, { target, props: { value: 'x', placeholder: 'Search' } }),
      mount(Modal, { target, props: { open: true, title: 'Title' } }),
      mount(ToastHost, { target }),
    ];
    toasts.error(CORE_MESSAGE);
    toasts.success(t('devtools.dockerReclaimedToast', { size: formatSize(1000) }));
    flushSync();
    try {
      const langs = (css: string) => [...document.querySelectorAll(css)].map((e) => e.getAttribute('lang'));
      expect(langs('[aria-label="로딩 중"], .radar, [aria-label="지우기"]')).toEqual(['ko', 'ko', 'ko']);
      expect(langs('[aria-label="닫기"]')).toEqual(['ko', 'ko', 'ko', 'ko']);
      // A toast is Korean when the core's message is; the page's own stays in the page's language.
      expect(langs('.toast .message')).toEqual(['ko', null]);
    } finally {
      toasts.items.splice(0);
      for (const part of parts) unmount(part);
    }
  });

  it("marks the core's message in the disk tree's error card, and not the page's note beside it", async () => {
    fake.respond(commands.startScan, () => {
      throw CORE_MESSAGE;
    });
    await show(DiskTreeScreen);
    await until(() => target.querySelector('.failure-text') !== null, 'the error card');
    expect(target.querySelector('.failure-text')!.getAttribute('lang')).toBe('ko');
    const note = target.querySelector('.note span')!;
    expect([note.textContent, note.closest('[lang]')?.getAttribute('lang')]).toEqual([t('diskTree.fdaNote'), 'en']);
  });
});
