import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { commands, events, type CancelCommand, type ScanIdArgs, type ScanPayload, type WireCommand, type WireEvent } from '../src/lib/ipc/wire';
import { CleanupStore } from '../src/lib/stores/cleanup.svelte';
import { DiskScanStore } from '../src/lib/stores/diskScan.svelte';
import { DuplicatesStore } from '../src/lib/stores/duplicates.svelte';
import { LargeFilesStore } from '../src/lib/stores/largeFiles.svelte';
import { OverviewStore } from '../src/lib/stores/overview.svelte';
import { ProjectsStore } from '../src/lib/stores/projects.svelte';
import { TreemapStore } from '../src/lib/stores/treemap.svelte';
import { ended, installFakeBridge, invoked, listening, sendAll, sent, settle, until, type FakeBridge, type Sent } from './fakeBridge';

interface Store {
  error: string | null;
  dispose(): Promise<void>;
}

/** A store of one kind with what the table reads of it. */
interface Subject<S extends Store> {
  store: S;
  start(): Promise<void>;
  busy(): boolean;
  /** What the tick of the table shows. */
  shown(): unknown;
}

interface Kind<S extends Store = Store> {
  name: string;
  make(): Subject<S>;
  command: WireCommand<ScanIdArgs, unknown>;
  args: Record<string, unknown>;
  prefix: string;
  events: WireEvent<ScanPayload>[];
  cancel: CancelCommand;
  /** Whether dispose cancels a run that has already ended. */
  cancelsEndedRun: boolean;
  /** A tick and what the store shows of it. */
  tick: { send: Sent; value: unknown };
  /** Ends the run the way the core does: a done event, or the command's value. */
  finish(fake: FakeBridge, scanId: string): void;
}

const callOf = (fake: FakeBridge, scanId: string) => fake.calls.find((c) => c.args.scanId === scanId)!;

// The core emits the done event, then resolves the command with nothing.
const done = (event: Sent) => (fake: FakeBridge, scanId: string) => {
  event.emit(fake, scanId);
  callOf(fake, scanId).resolve(null);
};

const answer = (value: unknown) => (fake: FakeBridge, scanId: string) => callOf(fake, scanId).resolve(value);

const OVERVIEW: Kind<OverviewStore> = {
  name: 'OverviewStore',
  make: () => {
    const s = new OverviewStore();
    return { store: s, start: () => s.start('/Users/u'), busy: () => s.scanning, shown: () => s.currentDir };
  },
  command: commands.scanOverview,
  args: { root: '/Users/u' },
  prefix: 'overview',
  events: [events.overviewTick, events.overviewDone],
  cancel: commands.cancelOverview,
  cancelsEndedRun: true,
  tick: { send: sent(events.overviewTick, { files: 7, bytes: 70, current_dir: '/Users/u/a' }), value: '/Users/u/a' },
  finish: done(ended(events.overviewDone, { volume_total: 1, volume_free: 1, scanned_bytes: 1, files: 1, categories: [], top_folders: [] })),
};

const DISK: Kind<DiskScanStore> = {
  name: 'DiskScanStore',
  make: () => {
    const s = new DiskScanStore();
    return { store: s, start: () => s.start('/Users/u'), busy: () => s.scanning, shown: () => s.files };
  },
  command: commands.startScan,
  args: { path: '/Users/u' },
  prefix: 'scan',
  events: [events.scanListed, events.scanChild, events.scanTick, events.scanDone],
  cancel: commands.cancelScan,
  cancelsEndedRun: false,
  tick: { send: sent(events.scanTick, { files: 3, bytes: 30, done_children: 0, total_children: 0, current_dir: '/x' }), value: 3 },
  finish: done(ended(events.scanDone, { files: 1, bytes: 1 })),
};

const TREEMAP: Kind<TreemapStore> = {
  name: 'TreemapStore',
  make: () => {
    const s = new TreemapStore();
    return { store: s, start: () => s.start('/Users/u', true), busy: () => s.loading, shown: () => s.bytes };
  },
  command: commands.treemapData,
  args: { root: '/Users/u', force: true },
  prefix: 'treemap',
  events: [events.treemapTick],
  cancel: commands.cancelTreemap,
  cancelsEndedRun: true,
  tick: { send: sent(events.treemapTick, { files: 5, bytes: 50 }), value: 50 },
  finish: answer({ name: 'u', path: '/Users/u', size: 1, is_dir: true, children: [] }),
};

const CLEANUP: Kind<CleanupStore> = {
  name: 'CleanupStore',
  make: () => {
    const s = new CleanupStore();
    return { store: s, start: () => s.start('/Users/u', false), busy: () => s.scanning, shown: () => s.dirsScanned };
  },
  command: commands.scanCleanup,
  args: { root: '/Users/u', force: false },
  prefix: 'cleanup',
  events: [events.cleanupTick],
  cancel: commands.cancelCleanup,
  cancelsEndedRun: false,
  tick: { send: sent(events.cleanupTick, { dirs_scanned: 9, found: 1, reclaimable: 2 }), value: 9 },
  finish: answer([]),
};

const KINDS: Kind[] = [
  OVERVIEW,
  DISK,
  TREEMAP,
  CLEANUP,
  {
    name: 'LargeFilesStore',
    make: () => {
      const s = new LargeFilesStore();
      return { store: s, start: () => s.start('/Users/u', 100_000_000), busy: () => s.scanning, shown: () => s.scanned };
    },
    command: commands.scanLargeFiles,
    args: { root: '/Users/u', minBytes: 100_000_000 },
    prefix: 'large',
    events: [events.largeItem, events.largeTick, events.largeDone],
    cancel: commands.cancelLargeFiles,
    cancelsEndedRun: false,
    tick: { send: sent(events.largeTick, { scanned: 11, matched: 0 }), value: 11 },
    finish: done(ended(events.largeDone, { matched: 0 })),
  },
  {
    name: 'DuplicatesStore',
    make: () => {
      const s = new DuplicatesStore();
      return { store: s, start: () => s.start('/Users/u', 10_000_000), busy: () => s.scanning, shown: () => s.reclaimable };
    },
    command: commands.scanDuplicates,
    args: { root: '/Users/u', minBytes: 10_000_000 },
    prefix: 'dup',
    events: [events.dupGroup, events.dupTick, events.dupDone],
    cancel: commands.cancelDuplicates,
    cancelsEndedRun: false,
    tick: { send: sent(events.dupTick, { scanned: 4, groups: 0, reclaimable: 40 }), value: 40 },
    finish: done(ended(events.dupDone, { groups: 0, reclaimable: 0 })),
  },
  {
    name: 'ProjectsStore',
    make: () => {
      const s = new ProjectsStore();
      return { store: s, start: () => s.start('/Users/u', false), busy: () => s.scanning, shown: () => s.count };
    },
    command: commands.scanProjects,
    args: { root: '/Users/u', force: false },
    prefix: 'projects',
    events: [events.projectItem, events.projectTick, events.projectDone],
    cancel: commands.cancelProjects,
    cancelsEndedRun: false,
    tick: { send: sent(events.projectTick, { scanned: 6, projects: 2, reclaimable: 0 }), value: 2 },
    finish: done(ended(events.projectDone, { projects: 0, reclaimable: 0 })),
  },
];

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
  for (const kind of KINDS) fake.respond(kind.cancel, () => null);
});

afterEach(() => fake.uninstall());

/** Starts a run and waits until its command has been called; yields its scan id. */
async function startRun(kind: Kind, subject: Subject<Store>): Promise<{ id: string; run: Promise<void> }> {
  const before = fake.callsOf(kind.command).length;
  const run = subject.start();
  await until(() => fake.callsOf(kind.command).length > before, `${kind.command.name} call`);
  return { id: fake.callsOf(kind.command)[before].args.scanId, run };
}

describe.each(KINDS)('$name', (kind) => {
  it('subscribes to every event, one after the other, before calling its command', async () => {
    const subject = kind.make();
    const { id } = await startRun(kind, subject);
    expect(fake.log).toEqual([...kind.events.map(listening), invoked(kind.command)]);
    expect(fake.callsOf(kind.command)[0].args).toEqual({ scanId: id, ...kind.args });
    expect(id).toMatch(new RegExp(`^${kind.prefix}-\\d+-\\d+$`));
    expect(subject.busy()).toBe(true);
  });

  it('applies only events that carry the current identifier', async () => {
    const subject = kind.make();
    const first = await startRun(kind, subject);
    const second = await startRun(kind, subject);
    kind.tick.send.emit(fake, first.id);
    kind.tick.send.emit(fake, 'someone-else-1');
    expect(subject.shown()).not.toEqual(kind.tick.value);
    kind.tick.send.emit(fake, second.id);
    expect(subject.shown()).toEqual(kind.tick.value);
  });

  it('ignores a late failure of a replaced run and reports its own', async () => {
    const subject = kind.make();
    const first = await startRun(kind, subject);
    const second = await startRun(kind, subject);
    fake.callsOf(kind.command)[0].reject(new Error('이전 실행 실패'));
    await first.run;
    expect(subject.store.error).toBeNull();
    expect(subject.busy()).toBe(true);
    fake.callsOf(kind.command)[1].reject('새 실행 실패');
    await second.run;
    expect(subject.store.error).toBe('새 실행 실패');
    expect(subject.busy()).toBe(false);
  });

  it('starts only the last of two overlapping starts, subscribed once', async () => {
    const subject = kind.make();
    const a = subject.start();
    const b = subject.start();
    await until(() => fake.callsOf(kind.command).length > 0, 'command');
    await settle();
    expect(fake.callsOf(kind.command)).toHaveLength(1);
    for (const event of kind.events) expect(fake.listenerCount(event)).toBe(1);
    fake.callsOf(kind.command)[0].resolve(null);
    await Promise.all([a, b]);
  });

  it(`cancels on dispose ${kind.cancelsEndedRun ? 'whenever a run exists' : 'only while scanning'}, and stops listening`, async () => {
    const subject = kind.make();
    await subject.store.dispose();
    expect(fake.callsOf(kind.cancel)).toHaveLength(0);

    const finished = await startRun(kind, subject);
    kind.finish(fake, finished.id);
    await finished.run;
    expect(subject.busy()).toBe(false);
    await subject.store.dispose();
    expect(fake.callsOf(kind.cancel).map((c) => c.args)).toEqual(kind.cancelsEndedRun ? [{ scanId: finished.id }] : []);

    const running = await startRun(kind, subject);
    const cancelsBefore = fake.callsOf(kind.cancel).length;
    await subject.store.dispose();
    expect(fake.callsOf(kind.cancel).slice(cancelsBefore).map((c) => c.args)).toEqual([{ scanId: running.id }]);
    // The overview leaves `scanning` alone: a new run follows at once, or the screen is gone.
    expect(subject.busy()).toBe(kind.name === 'OverviewStore');
    for (const event of kind.events) expect(fake.listenerCount(event)).toBe(0);
  });

  it('fails with a plain string outside the window', async () => {
    fake.uninstall();
    const subject = kind.make();
    await subject.start();
    expect(typeof subject.store.error).toBe('string');
    expect(subject.store.error).not.toBe('');
    expect(subject.busy()).toBe(false);
  });
});

describe('returned results', () => {
  it('drops a treemap that arrives after a newer run started', async () => {
    const subject = TREEMAP.make();
    const store = subject.store;
    const first = await startRun(TREEMAP, subject);
    const second = await startRun(TREEMAP, subject);
    fake.callsOf(commands.treemapData)[0].resolve({ name: 'old', path: '/old', size: 1, is_dir: true, children: [] });
    await first.run;
    expect(store.root).toBeNull();
    expect(store.loading).toBe(true);
    fake.callsOf(commands.treemapData)[1].resolve({ name: 'new', path: '/new', size: 2, is_dir: true, children: [] });
    await second.run;
    expect(store.root?.name).toBe('new');
    expect(store.loading).toBe(false);
  });

  it('takes the cleanup list with its count and total, but not from an older run', async () => {
    const subject = CLEANUP.make();
    const store = subject.store;
    const item = (path: string, size: number) => ({ path, name: path, category: 'c', group: 'g', safety: 'safe', reason: 'r', size, paths: [path] });
    const first = await startRun(CLEANUP, subject);
    const second = await startRun(CLEANUP, subject);
    fake.callsOf(commands.scanCleanup)[0].resolve([item('/old', 5)]);
    await first.run;
    expect(store.items).toEqual([]);
    expect(store.scanning).toBe(true);
    fake.callsOf(commands.scanCleanup)[1].resolve([item('/a', 3), item('/b', 4)]);
    await second.run;
    expect(store.items.map((i) => i.path)).toEqual(['/a', '/b']);
    expect([store.found, store.reclaimable, store.scanning]).toEqual([2, 7, false]);
  });

  const sizesOf = (store: DiskScanStore) => Array.from(store.listing.sizes);
  const namesBySize = (store: DiskScanStore) => Array.from(store.listing.bySize, (i) => store.listing.entryAt(i).name);

  it('gives each listed subfolder the size of its child event', async () => {
    const subject = DISK.make();
    const store = subject.store;
    const { id } = await startRun(DISK, subject);
    fake.emit(events.scanListed, {
      scan_id: id,
      entries: [
        { name: 'a', path: '/Users/u/a', is_dir: true, size: 0 },
        { name: 'f', path: '/Users/u/f', is_dir: false, size: 9 },
      ],
      total_children: 2,
    });
    fake.emit(events.scanChild, { scan_id: id, path: '/Users/u/a', size: 40 });
    fake.emit(events.scanChild, { scan_id: id, path: '/Users/u/gone', size: 99 });
    await until(() => store.listing.sizeAt(0) === 40, 'the child size');
    expect(sizesOf(store)).toEqual([40, 9]);
    expect(store.listing.entryAt(0)).toEqual({ name: 'a', path: '/Users/u/a', is_dir: true, size: 40 });
    expect(store.listing.total).toBe(49);
  });

  it('orders a listing by size, equal sizes in listing order, and moves a subfolder when its size arrives', async () => {
    const listed = [5, 0, 7, 5, 0, 9, 1].map((size, i) => ({ name: `e${i}`, path: `/Users/u/e${i}`, is_dir: size === 0, size }));
    const subject = DISK.make();
    const store = subject.store;
    const { id } = await startRun(DISK, subject);
    fake.emit(events.scanListed, { scan_id: id, entries: listed, total_children: 7 });
    expect([...store.listing.bySize]).toEqual([5, 2, 0, 3, 6, 1, 4]);
    expect(store.listing.total).toBe(27);
    // A child event ends the run's wait only once its size is applied.
    const [applied] = fake.emit(events.scanChild, { scan_id: id, path: '/Users/u/e4', size: 6 });
    expect(applied).toBeInstanceOf(Promise);
    await applied;
    expect(namesBySize(store)).toEqual(['e5', 'e2', 'e4', 'e0', 'e3', 'e6', 'e1']);
    expect(store.listing.total).toBe(33);
    // A new listing of the same run replaces the old one.
    fake.emit(events.scanListed, { scan_id: id, entries: [{ name: 'b', path: '/Users/u/b', is_dir: false, size: 2 }], total_children: 1 });
    expect(namesBySize(store)).toEqual(['b']);
  });

  it('takes a large listing in, and applies what follows it in the same run after it, in order', async () => {
    const subject = DISK.make();
    const store = subject.store;
    const { id } = await startRun(DISK, subject);
    const n = 60_000;
    const entries = Array.from({ length: n }, (_, i) => ({ name: `d${i}`, path: `/Users/u/d${i}`, is_dir: i % 2 === 0, size: i % 2 }));
    const waits = [
      ...fake.emit(events.scanListed, { scan_id: id, entries, total_children: n }),
      ...fake.emit(events.scanChild, { scan_id: id, path: '/Users/u/d0', size: 500 }),
      ...fake.emit(events.scanChild, { scan_id: id, path: '/Users/u/d2', size: 400 }),
      ...fake.emit(events.scanDone, { scan_id: id, files: 2, bytes: 900, canceled: false }),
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

// A run's end comes in the task of its last items; both are listed in the next frame's batch,
// in one update, so the task does none of the listing between frames.
describe.each([
  {
    name: 'LargeFilesStore',
    make: () => new LargeFilesStore(),
    start: (s: any) => s.start('/Users/u', 1),
    command: commands.scanLargeFiles,
    item: (i: number) => sent(events.largeItem, { path: `/Users/u/f${i}`, name: `f${i}`, size: 10 + i, modified: null }),
    done: ended(events.largeDone, { matched: 3 }),
    listed: (s: any) => s.items.length,
  },
  {
    name: 'DuplicatesStore',
    make: () => new DuplicatesStore(),
    start: (s: any) => s.start('/Users/u', 1),
    command: commands.scanDuplicates,
    item: (i: number) =>
      sent(events.dupGroup, { hash: `h${i}`, size: 10 + i, count: 2, paths: [`/Users/u/a${i}`, `/Users/u/b${i}`].map((path) => ({ path, name: path })) }),
    done: ended(events.dupDone, { groups: 3, reclaimable: 0 }),
    listed: (s: any) => s.groups.length,
  },
  {
    name: 'ProjectsStore',
    make: () => new ProjectsStore(),
    start: (s: any) => s.start('/Users/u', false),
    command: commands.scanProjects,
    item: (i: number) =>
      sent(events.projectItem, {
        path: `/Users/u/p${i}`, name: `p${i}`, kind: 'node', kind_label: 'Node.js', reclaimable: 10 + i, total: 100, last_modified: null,
        categories: [{ name: 'node_modules', path: `/Users/u/p${i}/node_modules`, size: 10 + i }],
      }),
    done: ended(events.projectDone, { projects: 3, reclaimable: 0 }),
    listed: (s: any) => s.projects.length,
  },
])('$name: the end of a run', ({ make, start, command, item, done, listed }) => {
  async function begin(store: any): Promise<string> {
    const before = fake.callsOf(command).length;
    void start(store);
    await until(() => fake.callsOf(command).length > before, command.name);
    return fake.callsOf(command).at(-1)!.args.scanId;
  }

  it('is listed with its last items in one update, after the task that brought it', async () => {
    const store = make();
    const id = await begin(store);
    const waits = sendAll(fake, id, [item(0), item(1), item(2), done]);
    expect([listed(store), store.scanning]).toEqual([0, true]);
    // What the window waits for before it answers the run.
    await Promise.all(waits);
    expect([listed(store), store.scanning]).toEqual([3, false]);
  });

  it('of a run overtaken before that frame ends nothing of the new run', async () => {
    const store = make();
    const first = await begin(store);
    sendAll(fake, first, [item(0), done]);
    const second = await begin(store);
    sendAll(fake, second, [item(1)]);
    await new Promise<void>((r) => requestAnimationFrame(() => r()));
    await until(() => listed(store) === 1, 'the second run listed');
    expect(store.scanning).toBe(true);
  });
});
