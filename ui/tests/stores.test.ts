import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CleanupStore } from '../src/lib/stores/cleanup.svelte';
import { DiskScanStore } from '../src/lib/stores/diskScan.svelte';
import { DuplicatesStore } from '../src/lib/stores/duplicates.svelte';
import { LargeFilesStore } from '../src/lib/stores/largeFiles.svelte';
import { OverviewStore } from '../src/lib/stores/overview.svelte';
import { ProjectsStore } from '../src/lib/stores/projects.svelte';
import { TreemapStore } from '../src/lib/stores/treemap.svelte';
import { installFakeBridge, settle, until, type FakeBridge } from './fakeBridge';

interface Store {
  error: string | null;
  start(...args: never[]): Promise<void>;
  dispose(): Promise<void>;
}

interface Kind {
  name: string;
  make(): Store;
  start(store: Store): Promise<void>;
  command: string;
  args: Record<string, unknown>;
  prefix: string;
  events: string[];
  cancel: string;
  /** Whether dispose cancels a run that has already ended. */
  cancelsEndedRun: boolean;
  busy(store: Store): boolean;
  /** A tick payload (without scan_id) and how the store shows it. */
  tick: { event: string; payload: Record<string, unknown>; shown(store: Store): unknown; value: unknown };
  /** Ends the run the way the core does: a done event, or the command's value. */
  finish(fake: FakeBridge, scanId: string): void;
}

const any = (s: Store) => s as any;

// The core emits the done event, then resolves the command with nothing.
const done = (event: string, extra: Record<string, unknown>) => (fake: FakeBridge, scanId: string) => {
  fake.emit(event, { scan_id: scanId, canceled: false, ...extra });
  fake.calls.find((c) => c.args.scanId === scanId)!.resolve(null);
};

const answer = (value: unknown) => (fake: FakeBridge, scanId: string) =>
  fake.calls.find((c) => c.args.scanId === scanId)!.resolve(value);

const KINDS: Kind[] = [
  {
    name: 'OverviewStore',
    make: () => new OverviewStore(),
    start: (s) => any(s).start('/Users/u'),
    command: 'scan_overview',
    args: { root: '/Users/u' },
    prefix: 'overview',
    events: ['overview:tick', 'overview:done'],
    cancel: 'cancel_overview',
    cancelsEndedRun: true,
    busy: (s) => any(s).scanning,
    tick: { event: 'overview:tick', payload: { files: 7, bytes: 70, current_dir: '/Users/u/a' }, shown: (s) => any(s).currentDir, value: '/Users/u/a' },
    finish: done('overview:done', { volume_total: 1, volume_free: 1, scanned_bytes: 1, files: 1, categories: [], top_folders: [] }),
  },
  {
    name: 'DiskScanStore',
    make: () => new DiskScanStore(),
    start: (s) => any(s).start('/Users/u'),
    command: 'start_scan',
    args: { path: '/Users/u' },
    prefix: 'scan',
    events: ['scan:listed', 'scan:child', 'scan:tick', 'scan:done'],
    cancel: 'cancel_scan',
    cancelsEndedRun: false,
    busy: (s) => any(s).scanning,
    tick: { event: 'scan:tick', payload: { files: 3, bytes: 30, done_children: 0, total_children: 0, current_dir: '/x' }, shown: (s) => any(s).files, value: 3 },
    finish: done('scan:done', { files: 1, bytes: 1 }),
  },
  {
    name: 'TreemapStore',
    make: () => new TreemapStore(),
    start: (s) => any(s).start('/Users/u', true),
    command: 'treemap_data',
    args: { root: '/Users/u', force: true },
    prefix: 'treemap',
    events: ['treemap:tick'],
    cancel: 'cancel_treemap',
    cancelsEndedRun: true,
    busy: (s) => any(s).loading,
    tick: { event: 'treemap:tick', payload: { files: 5, bytes: 50 }, shown: (s) => any(s).bytes, value: 50 },
    finish: answer({ name: 'u', path: '/Users/u', size: 1, is_dir: true, children: [] }),
  },
  {
    name: 'CleanupStore',
    make: () => new CleanupStore(),
    start: (s) => any(s).start('/Users/u', false),
    command: 'scan_cleanup',
    args: { root: '/Users/u', force: false },
    prefix: 'cleanup',
    events: ['cleanup:tick'],
    cancel: 'cancel_cleanup',
    cancelsEndedRun: false,
    busy: (s) => any(s).scanning,
    tick: { event: 'cleanup:tick', payload: { dirs_scanned: 9, found: 1, reclaimable: 2 }, shown: (s) => any(s).dirsScanned, value: 9 },
    finish: answer([]),
  },
  {
    name: 'LargeFilesStore',
    make: () => new LargeFilesStore(),
    start: (s) => any(s).start('/Users/u', 100_000_000),
    command: 'scan_largefiles',
    args: { root: '/Users/u', minBytes: 100_000_000 },
    prefix: 'large',
    events: ['large:item', 'large:tick', 'large:done'],
    cancel: 'cancel_largefiles',
    cancelsEndedRun: false,
    busy: (s) => any(s).scanning,
    tick: { event: 'large:tick', payload: { scanned: 11, matched: 0 }, shown: (s) => any(s).scanned, value: 11 },
    finish: done('large:done', { matched: 0 }),
  },
  {
    name: 'DuplicatesStore',
    make: () => new DuplicatesStore(),
    start: (s) => any(s).start('/Users/u', 10_000_000),
    command: 'scan_duplicates',
    args: { root: '/Users/u', minBytes: 10_000_000 },
    prefix: 'dup',
    events: ['dup:group', 'dup:tick', 'dup:done'],
    cancel: 'cancel_duplicates',
    cancelsEndedRun: false,
    busy: (s) => any(s).scanning,
    tick: { event: 'dup:tick', payload: { scanned: 4, groups: 0, reclaimable: 40 }, shown: (s) => any(s).reclaimable, value: 40 },
    finish: done('dup:done', { reclaimable: 0 }),
  },
  {
    name: 'ProjectsStore',
    make: () => new ProjectsStore(),
    start: (s) => any(s).start('/Users/u', false),
    command: 'scan_projects',
    args: { root: '/Users/u', force: false },
    prefix: 'projects',
    events: ['project:item', 'project:tick', 'project:done'],
    cancel: 'cancel_projects',
    cancelsEndedRun: false,
    busy: (s) => any(s).scanning,
    tick: { event: 'project:tick', payload: { scanned: 6, projects: 2, reclaimable: 0 }, shown: (s) => any(s).count, value: 2 },
    finish: done('project:done', { projects: 0, reclaimable: 0 }),
  },
];

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
  for (const kind of KINDS) fake.respond(kind.cancel, () => null);
});

afterEach(() => fake.uninstall());

/** Starts a run and waits until its command has been called; yields its scan id. */
async function startRun(kind: Kind, store: Store): Promise<{ id: string; run: Promise<void> }> {
  const before = fake.callsOf(kind.command).length;
  const run = kind.start(store);
  await until(() => fake.callsOf(kind.command).length > before, `${kind.command} call`);
  return { id: fake.callsOf(kind.command)[before].args.scanId as string, run };
}

describe.each(KINDS)('$name', (kind) => {
  it('subscribes to every event, one after the other, before calling its command', async () => {
    const store = kind.make();
    const { id } = await startRun(kind, store);
    expect(fake.log).toEqual([...kind.events.map((e) => `listening ${e}`), `invoke ${kind.command}`]);
    expect(fake.callsOf(kind.command)[0].args).toEqual({ scanId: id, ...kind.args });
    expect(id).toMatch(new RegExp(`^${kind.prefix}-\\d+-\\d+$`));
    expect(kind.busy(store)).toBe(true);
  });

  it('applies only events that carry the current identifier', async () => {
    const store = kind.make();
    const first = await startRun(kind, store);
    const second = await startRun(kind, store);
    fake.emit(kind.tick.event, { ...kind.tick.payload, scan_id: first.id });
    fake.emit(kind.tick.event, { ...kind.tick.payload, scan_id: 'someone-else-1' });
    expect(kind.tick.shown(store)).not.toEqual(kind.tick.value);
    fake.emit(kind.tick.event, { ...kind.tick.payload, scan_id: second.id });
    expect(kind.tick.shown(store)).toEqual(kind.tick.value);
  });

  it('ignores a late failure of a replaced run and reports its own', async () => {
    const store = kind.make();
    const first = await startRun(kind, store);
    const second = await startRun(kind, store);
    fake.callsOf(kind.command)[0].reject(new Error('이전 실행 실패'));
    await first.run;
    expect(store.error).toBeNull();
    expect(kind.busy(store)).toBe(true);
    fake.callsOf(kind.command)[1].reject('새 실행 실패');
    await second.run;
    expect(store.error).toBe('새 실행 실패');
    expect(kind.busy(store)).toBe(false);
  });

  it('starts only the last of two overlapping starts, subscribed once', async () => {
    const store = kind.make();
    const a = kind.start(store);
    const b = kind.start(store);
    await until(() => fake.callsOf(kind.command).length > 0, 'command');
    await settle();
    expect(fake.callsOf(kind.command)).toHaveLength(1);
    for (const event of kind.events) expect(fake.listenerCount(event)).toBe(1);
    fake.callsOf(kind.command)[0].resolve(null);
    await Promise.all([a, b]);
  });

  it(`cancels on dispose ${kind.cancelsEndedRun ? 'whenever a run exists' : 'only while scanning'}, and stops listening`, async () => {
    const store = kind.make();
    await store.dispose();
    expect(fake.callsOf(kind.cancel)).toHaveLength(0);

    const ended = await startRun(kind, store);
    kind.finish(fake, ended.id);
    await ended.run;
    expect(kind.busy(store)).toBe(false);
    await store.dispose();
    expect(fake.callsOf(kind.cancel).map((c) => c.args)).toEqual(kind.cancelsEndedRun ? [{ scanId: ended.id }] : []);

    const running = await startRun(kind, store);
    const cancelsBefore = fake.callsOf(kind.cancel).length;
    await store.dispose();
    expect(fake.callsOf(kind.cancel).slice(cancelsBefore).map((c) => c.args)).toEqual([{ scanId: running.id }]);
    // The overview leaves `scanning` alone: a new run follows at once, or the screen is gone.
    expect(kind.busy(store)).toBe(kind.name === 'OverviewStore');
    for (const event of kind.events) expect(fake.listenerCount(event)).toBe(0);
  });

  it('fails with a plain string outside the window', async () => {
    fake.uninstall();
    const store = kind.make();
    await kind.start(store);
    expect(typeof store.error).toBe('string');
    expect(store.error).not.toBe('');
    expect(kind.busy(store)).toBe(false);
  });
});

describe('returned results', () => {
  it('drops a treemap that arrives after a newer run started', async () => {
    const kind = KINDS.find((k) => k.name === 'TreemapStore')!;
    const store = new TreemapStore();
    const first = await startRun(kind, store);
    const second = await startRun(kind, store);
    fake.callsOf('treemap_data')[0].resolve({ name: 'old', path: '/old', size: 1, is_dir: true, children: [] });
    await first.run;
    expect(store.root).toBeNull();
    expect(store.loading).toBe(true);
    fake.callsOf('treemap_data')[1].resolve({ name: 'new', path: '/new', size: 2, is_dir: true, children: [] });
    await second.run;
    expect(store.root?.name).toBe('new');
    expect(store.loading).toBe(false);
  });

  it('takes the cleanup list with its count and total, but not from an older run', async () => {
    const kind = KINDS.find((k) => k.name === 'CleanupStore')!;
    const store = new CleanupStore();
    const item = (path: string, size: number) => ({ path, name: path, category: 'c', group: 'g', safety: 'safe', reason: 'r', size, paths: [path] });
    const first = await startRun(kind, store);
    const second = await startRun(kind, store);
    fake.callsOf('scan_cleanup')[0].resolve([item('/old', 5)]);
    await first.run;
    expect(store.items).toEqual([]);
    expect(store.scanning).toBe(true);
    fake.callsOf('scan_cleanup')[1].resolve([item('/a', 3), item('/b', 4)]);
    await second.run;
    expect(store.items.map((i) => i.path)).toEqual(['/a', '/b']);
    expect([store.found, store.reclaimable, store.scanning]).toEqual([2, 7, false]);
  });

  const sizesOf = (store: DiskScanStore) => Array.from(store.listing.sizes);
  const namesBySize = (store: DiskScanStore) => Array.from(store.listing.bySize, (i) => store.listing.entryAt(i).name);

  it('gives each listed subfolder the size of its child event', async () => {
    const kind = KINDS.find((k) => k.name === 'DiskScanStore')!;
    const store = new DiskScanStore();
    const { id } = await startRun(kind, store);
    fake.emit('scan:listed', {
      scan_id: id,
      entries: [
        { name: 'a', path: '/Users/u/a', is_dir: true, size: 0 },
        { name: 'f', path: '/Users/u/f', is_dir: false, size: 9 },
      ],
      total_children: 2,
    });
    fake.emit('scan:child', { scan_id: id, path: '/Users/u/a', size: 40 });
    fake.emit('scan:child', { scan_id: id, path: '/Users/u/gone', size: 99 });
    await until(() => store.listing.sizeAt(0) === 40, 'the child size');
    expect(sizesOf(store)).toEqual([40, 9]);
    expect(store.listing.entryAt(0)).toEqual({ name: 'a', path: '/Users/u/a', is_dir: true, size: 40 });
    expect(store.listing.total).toBe(49);
  });

  it('orders a listing by size, equal sizes in listing order, and moves a subfolder when its size arrives', async () => {
    const kind = KINDS.find((k) => k.name === 'DiskScanStore')!;
    const listed = [5, 0, 7, 5, 0, 9, 1].map((size, i) => ({ name: `e${i}`, path: `/Users/u/e${i}`, is_dir: size === 0, size }));
    const store = new DiskScanStore();
    const { id } = await startRun(kind, store);
    fake.emit('scan:listed', { scan_id: id, entries: listed, total_children: 7 });
    expect([...store.listing.bySize]).toEqual([5, 2, 0, 3, 6, 1, 4]);
    expect(store.listing.total).toBe(27);
    // A child event ends the run's wait only once its size is applied.
    const [applied] = fake.emit('scan:child', { scan_id: id, path: '/Users/u/e4', size: 6 });
    expect(applied).toBeInstanceOf(Promise);
    await applied;
    expect(namesBySize(store)).toEqual(['e5', 'e2', 'e4', 'e0', 'e3', 'e6', 'e1']);
    expect(store.listing.total).toBe(33);
    // A new listing of the same run replaces the old one.
    fake.emit('scan:listed', { scan_id: id, entries: [{ name: 'b', path: '/Users/u/b', is_dir: false, size: 2 }], total_children: 1 });
    expect(namesBySize(store)).toEqual(['b']);
  });

  it('takes a large listing in, and applies what follows it in the same run after it, in order', async () => {
    const kind = KINDS.find((k) => k.name === 'DiskScanStore')!;
    const store = new DiskScanStore();
    const { id } = await startRun(kind, store);
    const n = 60_000;
    const entries = Array.from({ length: n }, (_, i) => ({ name: `d${i}`, path: `/Users/u/d${i}`, is_dir: i % 2 === 0, size: i % 2 }));
    const waits = [
      ...fake.emit('scan:listed', { scan_id: id, entries, total_children: n }),
      ...fake.emit('scan:child', { scan_id: id, path: '/Users/u/d0', size: 500 }),
      ...fake.emit('scan:child', { scan_id: id, path: '/Users/u/d2', size: 400 }),
      ...fake.emit('scan:done', { scan_id: id, files: 2, bytes: 900, canceled: false }),
    ];
    if (store.listing.length === 0) {
      // Made between frames: everything after the listing waits on the same promise.
      expect(waits[0]).toBeInstanceOf(Promise);
      expect(waits.slice(1).every((w) => w === waits[0])).toBe(true);
      expect(store.scanning).toBe(true);
    }
    await Promise.all(waits);
    expect(store.listing.length).toBe(n);
    expect(namesBySize(store).slice(0, 3)).toEqual(['d0', 'd2', 'd1']);
    expect(store.listing.total).toBe(n / 2 + 900);
    expect(store.scanning).toBe(false);
    expect(store.bytes).toBe(900);
  });
});
