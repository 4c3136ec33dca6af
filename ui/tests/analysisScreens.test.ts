import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatSize } from '../src/lib/format/format';
import { t } from '../src/lib/i18n/locale.svelte';
import { commands, events, type ListedEntry, type ScanIdArgs, type TreeNode, type WireCommand } from '../src/lib/ipc/wire';
import { reclaimHistory } from '../src/lib/stores/reclaimHistory.svelte';
import { announcer } from '../src/lib/ui/announce.svelte';
import OverviewScreen from '../src/screens/overview/OverviewScreen.svelte';
import DiskTreeScreen from '../src/screens/tree/DiskTreeScreen.svelte';
import TreemapScreen from '../src/screens/treemap/TreemapScreen.svelte';
import { installFakeBridge, settle, until, type FakeBridge } from './fakeBridge';

let fake: FakeBridge;
let target: HTMLElement;
let app: Record<string, unknown> | undefined;

beforeEach(() => {
  fake = installFakeBridge();
  // The core answers a cancel at once, known identifier or not.
  for (const cancel of [commands.cancelOverview, commands.cancelScan, commands.cancelTreemap]) fake.respond(cancel, () => null);
  target = document.createElement('div');
  document.body.appendChild(target);
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  target.remove();
  fake.uninstall();
  vi.unstubAllGlobals();
});

async function show(component: any, props: Record<string, unknown> = {}) {
  app = mount(component, { target, props });
  flushSync();
  await settle();
}

async function redraw() {
  await settle();
  flushSync();
}

const text = () => target.textContent ?? '';

function button(label: string, root: ParentNode = target): HTMLButtonElement {
  const found = [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === label);
  if (!found) throw new Error(`no button "${label}"`);
  return found;
}

async function click(b: HTMLElement) {
  b.click();
  flushSync();
  await settle();
}

const lastCall = <A, R>(command: WireCommand<A, R>) => fake.callsOf(command).at(-1)!;
const idOf = (command: WireCommand<ScanIdArgs, unknown>) => lastCall(command).args.scanId;

describe('OverviewScreen', () => {
  const done = (scanId: string) => ({
    scan_id: scanId,
    files: 3,
    scanned_bytes: 40_000,
    volume_total: 100_000,
    volume_free: 40_000,
    categories: [{ key: 'documents', label: '<b>문서</b>', bytes: 40_000, count: 12345 }],
    top_folders: [{ name: '<img src=x>', path: '/Users/u/<img src=x>', bytes: 40_000 }],
    canceled: false,
  });

  it('waits for the button, ignores an earlier run, draws core text as text and follows the history', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    const onNavigate = vi.fn();
    await show(OverviewScreen, { onNavigate });
    expect(fake.callsOf(commands.scanOverview)).toHaveLength(0);
    expect(text()).toContain(t('overview.idleTitle'));

    await click(button(t('overview.scanStart')));
    await until(() => fake.callsOf(commands.scanOverview).length === 1, commands.scanOverview.name);
    expect(lastCall(commands.scanOverview).args).toEqual({ scanId: idOf(commands.scanOverview), root: '/Users/u' });
    flushSync();
    expect(text()).toContain(t('overview.analyzing'));

    fake.emit(events.overviewDone, done('overview-1-999'));
    flushSync();
    expect(text()).toContain(t('overview.analyzing'));

    fake.emit(events.overviewDone, done(idOf(commands.scanOverview)));
    flushSync();
    expect(text()).toContain('60%');
    expect(text()).toContain(t('overview.freeSpace', { size: formatSize(40_000) }));
    expect(text()).toContain('<b>문서</b>');
    expect(text()).toContain(t('overview.fileCount', { count: (12345).toLocaleString() }));
    expect(target.querySelector('b, img')).toBeNull();
    expect(target.querySelector('[title="/Users/u/<img src=x>"]')).not.toBeNull();

    // A removal elsewhere shows up without a new run.
    expect(text()).not.toContain(t('overview.reclaimedSoFar', { size: formatSize(5000) }));
    fake.respond(commands.recordReclaim, () => ({ total_bytes: 5000, total_ops: 1, entries: [] }));
    await reclaimHistory.record('cleanup', 1, 5000);
    flushSync();
    expect(text()).toContain(t('overview.reclaimedSoFar', { size: formatSize(5000) }));

    await click(button(t('overview.actionDevTools')));
    expect(onNavigate).toHaveBeenCalledWith('dev-tools');
  });

  it('says the result once when the scan ends, and the focus goes on from the start button to the result', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(OverviewScreen, { onNavigate: vi.fn() });
    const start = button(t('overview.scanStart'));
    start.focus();
    await click(start);
    await until(() => fake.callsOf(commands.scanOverview).length === 1, commands.scanOverview.name);
    flushSync();
    expect(document.activeElement?.classList.contains('running')).toBe(true);
    // From here the clock is the test's: it moves only when the test moves it, and starts a
    // second past the radar's first words, so that the first tick is told at once.
    vi.useFakeTimers({ now: Date.now() + 1000 });
    try {
      const radar = target.querySelector('[role=status]')!;
      const told: string[] = [radar.getAttribute('aria-label')!];
      for (let i = 1; i <= 20; i++) {
        fake.emit(events.overviewTick, { scan_id: idOf(commands.scanOverview), files: i * 100, bytes: i * 1000, current_dir: '/Users/u/a' });
        flushSync();
        vi.advanceTimersByTime(150);
        flushSync();
        const now = radar.getAttribute('aria-label')!;
        if (now !== told.at(-1)) told.push(now);
      }
      // Twenty ticks over three seconds: the radar's words changed once a second, each time to the
      // figures of that moment (the 1st tick, then the last one before each further second).
      expect(told.map((words) => words.match(/파일 ([\d,]+)개/)?.[1])).toEqual(['0', '100', '700', '1,400', '2,000']);
      fake.emit(events.overviewDone, done(idOf(commands.scanOverview)));
      flushSync();
      vi.advanceTimersByTime(200);
      flushSync();
      expect(document.activeElement?.classList.contains('summary')).toBe(true);
      expect(announcer.message).toBe(t('common.scanDone', { summary: `${formatSize(60_000)} ${t('overview.ofTotal', { total: formatSize(100_000) })}` }));
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows the core's message when the home folder fails, and retries", async () => {
    fake.respond(commands.homeDir, () => {
      throw new Error('홈 폴더를 찾을 수 없습니다.');
    });
    await show(OverviewScreen, { onNavigate: () => {} });
    await click(button(t('overview.scanStart')));
    flushSync();
    expect(text()).toContain(t('overview.loadError'));
    expect(text()).toContain('홈 폴더를 찾을 수 없습니다.');

    fake.respond(commands.homeDir, () => '/Users/u');
    await click(button(t('common.retry')));
    await until(() => fake.callsOf(commands.scanOverview).length === 1, commands.scanOverview.name);
    flushSync();
    expect(text()).not.toContain(t('overview.loadError'));
  });

  it('starts nothing when taken down while asking for the home folder, and cancels a running scan', async () => {
    await show(OverviewScreen, { onNavigate: () => {} });
    await click(button(t('overview.scanStart')));
    unmount(app!);
    app = undefined;
    fake.callsOf(commands.homeDir)[0].resolve('/Users/u');
    await settle();
    expect(fake.callsOf(commands.scanOverview)).toHaveLength(0);

    fake.respond(commands.homeDir, () => '/Users/u');
    await show(OverviewScreen, { onNavigate: () => {} });
    await click(button(t('overview.scanStart')));
    await until(() => fake.callsOf(commands.scanOverview).length === 1, commands.scanOverview.name);
    const id = idOf(commands.scanOverview);
    unmount(app!);
    app = undefined;
    await settle();
    expect(lastCall(commands.cancelOverview).args).toEqual({ scanId: id });
    expect(fake.listenerCount(events.overviewDone)).toBe(0);
  });
});

describe('DiskTreeScreen', () => {
  const GB = 1000 ** 3;
  const entry = (parent: string, name: string, size: number, is_dir = true): ListedEntry => ({
    name,
    path: `${parent}/${name}`,
    is_dir,
    size,
  });

  async function listed(cmdIndex: number, entries: ListedEntry[]) {
    const scanId = fake.callsOf(commands.startScan)[cmdIndex].args.scanId;
    fake.emit(events.scanListed, { scan_id: scanId, entries, total_children: entries.length });
    await redraw();
  }

  async function finished(cmdIndex: number) {
    const call = fake.callsOf(commands.startScan)[cmdIndex];
    fake.emit(events.scanDone, { scan_id: call.args.scanId, files: 0, bytes: 0, canceled: false });
    call.resolve(null);
    await redraw();
  }

  const rowNames = () => [...target.querySelectorAll('.row .name')].map((n) => n.textContent);

  it('lists the home folder, filters to nothing, and resets', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(DiskTreeScreen);
    await until(() => fake.callsOf(commands.startScan).length === 1, commands.startScan.name);
    expect(lastCall(commands.startScan).args).toEqual({ scanId: idOf(commands.startScan), path: '/Users/u' });
    await listed(0, [entry('/Users/u', 'Movies', 0), entry('/Users/u', 'notes.txt', 4096, false), entry('/Users/u', 'Music', 0)]);
    fake.emit(events.scanChild, { scan_id: idOf(commands.startScan), path: '/Users/u/Music', size: 900_000_000 });
    await finished(0);
    expect(rowNames()).toEqual(['Music', 'notes.txt', 'Movies']);
    expect(text()).toContain(formatSize(900_004_096));

    await click(button(t('diskTree.filter1gb')));
    expect(text()).toContain(t('diskTree.noResultsTitle'));
    await click(button(t('diskTree.resetFilters')));
    expect(rowNames()).toHaveLength(3);

    const input = target.querySelector<HTMLInputElement>('input')!;
    input.value = '  MU ';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await redraw();
    expect(rowNames()).toEqual(['Music']);
  });

  it('cancels a folder closed while measuring, measures afresh on reopening, and keeps a finished one', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(DiskTreeScreen);
    await until(() => fake.callsOf(commands.startScan).length === 1, commands.startScan.name);
    await listed(0, [entry('/Users/u', 'Work', 0), entry('/Users/u', 'Locked', 0), entry('/Users/u', 'a.txt', 10, false)]);
    await finished(0);

    const row = (name: string) => [...target.querySelectorAll<HTMLElement>('.row')].find((r) => r.textContent?.includes(name))!;
    // A file row is a leaf: nothing to open, no caret, and a click measures nothing.
    expect(row('a.txt').getAttribute('aria-expanded')).toBeNull();
    expect(row('a.txt').querySelector('.caret svg')).toBeNull();
    await click(row('a.txt'));
    expect(fake.callsOf(commands.startScan)).toHaveLength(1);

    await click(row('Work'));
    await until(() => fake.callsOf(commands.startScan).length === 2, 'subfolder scan');
    const first = fake.callsOf(commands.startScan)[1].args;
    expect(first.path).toBe('/Users/u/Work');
    flushSync();
    expect(text()).toContain(t('diskTree.measuring', { count: '0', size: '0 B' }));

    await click(row('Work'));
    expect(lastCall(commands.cancelScan).args).toEqual({ scanId: first.scanId });

    await click(row('Work'));
    await until(() => fake.callsOf(commands.startScan).length === 3, 'fresh subfolder scan');
    expect(fake.callsOf(commands.startScan)[2].args.scanId).not.toBe(first.scanId);
    await listed(2, []);
    await finished(2);
    expect(text()).toContain(t('diskTree.emptyFolder'));

    const cancels = fake.callsOf(commands.cancelScan).length;
    await click(row('Work'));
    await click(row('Work'));
    expect(fake.callsOf(commands.cancelScan)).toHaveLength(cancels);
    expect(fake.callsOf(commands.startScan)).toHaveLength(3);
    expect(text()).toContain(t('diskTree.emptyFolder'));

    // One unreadable subfolder shows its own error line, nothing else changes.
    await click(row('Locked'));
    await until(() => fake.callsOf(commands.startScan).length === 4, 'locked scan');
    fake.callsOf(commands.startScan)[3].reject("'/Users/u/Locked' 을(를) 읽을 수 없습니다: Permission denied (os error 13)");
    await redraw();
    expect(text()).toContain('Permission denied (os error 13)');
    expect(rowNames()).toEqual(['a.txt', 'Work', 'Locked']);
    expect(text()).not.toContain(t('diskTree.scanFailed'));
  });

  it('keeps each open folder with its rows under its own row through re-sorts, a filter and nested opening', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(DiskTreeScreen);
    await until(() => fake.callsOf(commands.startScan).length === 1, commands.startScan.name);
    const home = '/Users/u';
    await listed(0, [entry(home, 'Alpha', 0), entry(home, 'beta', 0), entry(home, 'c.txt', 50, false)]);
    fake.emit(events.scanChild, { scan_id: idOf(commands.startScan), path: `${home}/Alpha`, size: 300 });
    fake.emit(events.scanChild, { scan_id: idOf(commands.startScan), path: `${home}/beta`, size: 200 });
    await finished(0);
    const row = (name: string) => [...target.querySelectorAll<HTMLButtonElement>('.row')].find((r) => r.querySelector('.name')?.textContent === name)!;

    await click(row('Alpha'));
    await until(() => fake.callsOf(commands.startScan).length === 2, 'Alpha scan');
    await listed(1, [entry(`${home}/Alpha`, 'a1', 0), entry(`${home}/Alpha`, 'a2.bin', 100, false)]);
    fake.emit(events.scanChild, { scan_id: fake.callsOf(commands.startScan)[1].args.scanId, path: `${home}/Alpha/a1`, size: 200 });
    await finished(1);
    await click(row('beta'));
    await until(() => fake.callsOf(commands.startScan).length === 3, 'beta scan');
    await listed(2, []);
    await finished(2);
    await click(row('a1'));
    await until(() => fake.callsOf(commands.startScan).length === 4, 'a1 scan');
    await listed(3, [entry(`${home}/Alpha/a1`, 'deep.txt', 200, false)]);
    await finished(3);
    expect(rowNames()).toEqual(['Alpha', 'a1', 'deep.txt', 'a2.bin', 'beta', 'c.txt']);
    expect(text()).toContain(t('diskTree.emptyFolder'));

    // A size that arrives late moves the open folder with everything under it.
    fake.emit(events.scanChild, { scan_id: fake.callsOf(commands.startScan)[0].args.scanId, path: `${home}/beta`, size: 900 });
    await redraw();
    expect(rowNames()).toEqual(['beta', 'Alpha', 'a1', 'deep.txt', 'a2.bin', 'c.txt']);

    await click(button(t('diskTree.sortByName')));
    expect(rowNames()).toEqual(['Alpha', 'a1', 'deep.txt', 'a2.bin', 'beta', 'c.txt']);

    const input = target.querySelector<HTMLInputElement>('input')!;
    input.value = 'c.';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await redraw();
    expect(rowNames()).toEqual(['c.txt']);
    input.value = '';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await redraw();
    // The filter took the hidden folders down: they come back closed.
    expect(rowNames()).toEqual(['Alpha', 'beta', 'c.txt']);
    expect(row('Alpha').getAttribute('aria-expanded')).toBe('false');

    await click(row('Alpha'));
    await until(() => fake.callsOf(commands.startScan).length === 5, 'Alpha measured afresh');
    await listed(4, [entry(`${home}/Alpha`, 'a3', 5, false)]);
    await finished(4);
    expect(rowNames()).toEqual(['Alpha', 'a3', 'beta', 'c.txt']);
    await click(row('Alpha'));
    expect(rowNames()).toEqual(['Alpha', 'beta', 'c.txt']);
  });

  it('drops a home folder that answers after the user chose the volume', async () => {
    await show(DiskTreeScreen);
    await click(button('Computer'));
    await until(() => fake.callsOf(commands.startScan).length === 1, 'volume scan');
    fake.callsOf(commands.homeDir)[0].resolve('/Users/u');
    await redraw();
    expect(fake.callsOf(commands.startScan).map((c) => c.args.path)).toEqual(['/']);
    expect(target.querySelector('.root')?.textContent).toBe('/');
  });

  it('lists two entries whose names read alike after lossy conversion', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(DiskTreeScreen);
    await until(() => fake.callsOf(commands.startScan).length === 1, commands.startScan.name);
    await listed(0, [entry('/Users/u', '\uFFFD', 5, false), entry('/Users/u', '\uFFFD', 7, false)]);
    expect(rowNames()).toEqual(['\uFFFD', '\uFFFD']);
  });

  it('is a tree with one Tab stop, walked and opened with the arrow keys', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(DiskTreeScreen);
    await until(() => fake.callsOf(commands.startScan).length === 1, commands.startScan.name);
    const home = '/Users/u';
    await listed(0, [entry(home, 'Alpha', 0), entry(home, 'b.txt', 20, false)]);
    fake.emit(events.scanChild, { scan_id: idOf(commands.startScan), path: `${home}/Alpha`, size: 300 });
    await finished(0);
    const tree = target.querySelector<HTMLElement>('[role=tree]')!;
    expect(tree.tabIndex).toBe(0);
    expect(tree.querySelectorAll('button, [tabindex]:not([role=tree])')).toHaveLength(0);
    const press = async (key: string) => {
      tree.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      flushSync();
      await settle();
    };
    const activeRow = () => {
      const id = tree.getAttribute('aria-activedescendant');
      const row = id ? document.getElementById(id) : null;
      return row && [row.querySelector('.name')!.textContent, row.getAttribute('aria-level'), row.getAttribute('aria-expanded')];
    };

    tree.focus();
    tree.dispatchEvent(new FocusEvent('focus'));
    flushSync();
    expect(activeRow()).toEqual(['Alpha', '1', 'false']);
    await press('ArrowRight');
    await until(() => fake.callsOf(commands.startScan).length === 2, 'Alpha opened');
    expect(activeRow()).toEqual(['Alpha', '1', 'true']);
    await listed(1, [entry(`${home}/Alpha`, 'inner', 0)]);
    await finished(1);
    await press('ArrowRight');
    expect(activeRow()).toEqual(['inner', '2', 'false']);
    await press('ArrowDown');
    expect(activeRow()).toEqual(['b.txt', '1', null]);
    await press('ArrowRight');
    expect(activeRow()).toEqual(['b.txt', '1', null]);
    await press('ArrowUp');
    await press('ArrowLeft');
    expect(activeRow()).toEqual(['Alpha', '1', 'true']);
    await press('ArrowLeft');
    expect(activeRow()).toEqual(['Alpha', '1', 'false']);
    expect(rowNames()).toEqual(['Alpha', 'b.txt']);
    // Enter opens as a click does; the finished measurement stays with the row.
    await press('Enter');
    expect(rowNames()).toEqual(['Alpha', 'inner', 'b.txt']);
    expect(fake.callsOf(commands.startScan)).toHaveLength(2);
    await press('End');
    expect(activeRow()?.[0]).toBe('b.txt');
  });

  it('puts a failing home folder into the error card on first display', async () => {
    fake.respond(commands.homeDir, () => {
      throw 'HOME is not set';
    });
    await show(DiskTreeScreen);
    await redraw();
    expect(text()).toContain(t('diskTree.scanFailed'));
    expect(text()).toContain('HOME is not set');
    expect(fake.callsOf(commands.startScan)).toHaveLength(0);
  });
});

describe('TreemapScreen', () => {
  const node = (name: string, path: string, size: number, children: TreeNode[] = [], is_dir = true): TreeNode => ({
    name,
    path,
    size,
    is_dir,
    children,
  });
  const tree = node('u', '/Users/u', 100_000_000, [
    node('Library', '/Users/u/Library', 60_000_000, [node('Caches', '/Users/u/Library/Caches', 60_000_000)]),
    node('Empty', '/Users/u/Empty', 30_000_000, [node('z', '/Users/u/Empty/z', 0, [], false)]),
    node('기타', '', 10_000_000, [], false),
  ]);

  beforeEach(() => {
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(private readonly callback: ResizeObserverCallback) {}
        observe() {
          queueMicrotask(() =>
            this.callback([{ contentRect: { width: 400, height: 300 } } as ResizeObserverEntry], this as never),
          );
        }
        disconnect() {}
      },
    );
  });

  const cells = () => [...target.querySelectorAll<HTMLButtonElement>('.cell')];
  const cell = (name: string) => cells().find((c) => c.title.startsWith(`${name} · `))!;

  it('zooms into folders only, and a rescan returns to the top without asking for the home folder again', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(TreemapScreen);
    await until(() => fake.callsOf(commands.treemapData).length === 1, commands.treemapData.name);
    expect(lastCall(commands.treemapData).args).toEqual({ scanId: idOf(commands.treemapData), root: '/Users/u', force: false });
    lastCall(commands.treemapData).resolve(tree);
    await redraw();

    expect(cells()).toHaveLength(3);
    expect(cell('Library').title).toBe(['Library', formatSize(60_000_000), t('treemap.ofParent', { pct: '60.0' })].join(' · '));
    expect(cell('기타').disabled).toBe(true);
    await click(cell('기타'));
    expect(target.querySelectorAll('.crumb')).toHaveLength(1);

    await click(cell('Library'));
    expect([...target.querySelectorAll('.crumb')].map((c) => c.textContent?.trim())).toEqual([t('treemap.home'), 'Library']);
    expect(cell('Caches').title).toContain(t('treemap.ofParent', { pct: '100.0' }));
    // Caches has no children: it is drawn but cannot be zoomed into.
    await click(cell('Caches'));
    expect(target.querySelectorAll('.crumb')).toHaveLength(2);

    await click(target.querySelector<HTMLButtonElement>('.up')!);
    await click(cell('Empty'));
    // Its only child has size 0: an empty drawing area, not the no-items state.
    expect(cells()).toHaveLength(0);
    expect(target.querySelector('.area')).not.toBeNull();
    expect(text()).not.toContain(t('treemap.noItemsTitle'));

    await click(button(t('common.rescan')));
    await until(() => fake.callsOf(commands.treemapData).length === 2, 'rescan');
    expect(lastCall(commands.treemapData).args.force).toBe(true);
    expect(fake.callsOf(commands.homeDir)).toHaveLength(1);
    lastCall(commands.treemapData).resolve(tree);
    await redraw();
    expect(target.querySelectorAll('.crumb')).toHaveLength(1);
    expect(cells()).toHaveLength(3);
  });

  it('shows the no-items state for a root without children, and the error state with retry', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(TreemapScreen);
    await until(() => fake.callsOf(commands.treemapData).length === 1, commands.treemapData.name);
    lastCall(commands.treemapData).resolve(node('u', '/Users/u', 0));
    await redraw();
    expect(text()).toContain(t('treemap.noItemsTitle'));

    await click(button(t('common.rescan', {}), target.querySelector('.body')!));
    await until(() => fake.callsOf(commands.treemapData).length === 2, 'rescan');
    lastCall(commands.treemapData).reject("'/Users/u' 을(를) 읽을 수 없습니다.");
    await redraw();
    expect(text()).toContain(t('treemap.scanFailed'));
    expect(text()).toContain("'/Users/u' 을(를) 읽을 수 없습니다.");
    await click(button(t('common.retry')));
    await until(() => fake.callsOf(commands.treemapData).length === 3, 'retry');
    expect(lastCall(commands.treemapData).args.force).toBe(true);
  });

  it('draws two children whose names read alike after lossy conversion', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(TreemapScreen);
    await until(() => fake.callsOf(commands.treemapData).length === 1, commands.treemapData.name);
    lastCall(commands.treemapData).resolve(
      node('u', '/Users/u', 5_000_000, [node('\uFFFD', '/Users/u/\uFFFD', 3_000_000), node('\uFFFD', '/Users/u/\uFFFD', 2_000_000)]),
    );
    await redraw();
    expect(cells()).toHaveLength(2);
  });

  it('cancels its run when taken down', async () => {
    fake.respond(commands.homeDir, () => '/Users/u');
    await show(TreemapScreen);
    await until(() => fake.callsOf(commands.treemapData).length === 1, commands.treemapData.name);
    const id = idOf(commands.treemapData);
    unmount(app!);
    app = undefined;
    await settle();
    expect(lastCall(commands.cancelTreemap).args).toEqual({ scanId: id });
  });
});
