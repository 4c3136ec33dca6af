import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { formatSize } from '../src/lib/format/format';
import { t } from '../src/lib/i18n/locale.svelte';
import { commands, events, type CleanupItem, type ProjectItem, type RemovalCommand, type ScanIdArgs, type WireCommand } from '../src/lib/ipc/wire';
import { CleanupStore } from '../src/lib/stores/cleanup.svelte';
import { DuplicatesStore } from '../src/lib/stores/duplicates.svelte';
import { LargeFilesStore } from '../src/lib/stores/largeFiles.svelte';
import { ProjectsStore, isStale } from '../src/lib/stores/projects.svelte';
import { toasts } from '../src/lib/ui/toast.svelte';
import { removeSelected } from '../src/screens/cleanup/actions';
import { trashSelected as trashDuplicates } from '../src/screens/duplicates/actions';
import { trashSelected as trashLarge } from '../src/screens/largeFiles/actions';
import { cleanSelected } from '../src/screens/projects/actions';
import { ended, finishRun, installFakeBridge, sent, until, type FakeBridge, type Sent } from './fakeBridge';

let fake: FakeBridge;
let answer: 'Ok' | 'Cancel';

beforeEach(() => {
  fake = installFakeBridge();
  answer = 'Ok';
  fake.respond(commands.shellMessage, () => answer);
  fake.respond(commands.recordReclaim, (a) => ({ total_bytes: a.bytes, total_ops: 1, entries: [] }));
  for (const c of [commands.cancelCleanup, commands.cancelLargeFiles, commands.cancelDuplicates, commands.cancelProjects]) fake.respond(c, () => null);
  toasts.items.splice(0);
});

afterEach(() => fake.uninstall());

/** Answers a removal command: every path succeeds unless listed in `failing`. */
function removalAnswers(command: RemovalCommand, failing: string[] = []) {
  fake.respond(command, (a) =>
    a.paths.map((path) =>
      failing.includes(path) ? { path, ok: false, error: failing.length > 1 ? null : 'Error during a `trash` operation: x' } : { path, ok: true, error: null },
    ),
  );
}

const toastList = () => toasts.items.map((n) => [n.tone, n.message]);
const records = () => fake.callsOf(commands.recordReclaim).map((c) => c.args);
const sentPaths = (command: RemovalCommand) => fake.callsOf(command).map((c) => c.args.paths);

/** Starts an event-driven run, feeds it `list` and ends it. */
async function feed(start: () => Promise<void>, command: WireCommand<ScanIdArgs, null>, list: Sent[], done: Sent) {
  const before = fake.callsOf(command).length;
  const run = start();
  await until(() => fake.callsOf(command).length > before, command.name);
  await finishRun(fake, command, list, done);
  await run;
}

const item = (path: string, size: number, group = 'g', safety = 'safe', paths = [path]): CleanupItem => ({
  path, name: path.split('/').pop()!, category: 'c', group, safety, reason: 'r', size, paths,
});

async function cleanupWith(items: CleanupItem[]): Promise<CleanupStore> {
  const store = new CleanupStore();
  fake.respond(commands.scanCleanup, () => items);
  await store.start('/h', false);
  return store;
}

describe('confirmation', () => {
  // Every destructive flow of the screens, with its selection already made.
  const flows: { name: string; command: RemovalCommand; prepare(): Promise<() => Promise<void>> }[] = [
    {
      name: 'cleanup Trash',
      command: commands.trashPaths,
      async prepare() {
        const s = await cleanupWith([item('/h/a', 10)]);
        s.toggle('/h/a');
        return () => removeSelected(s, false);
      },
    },
    {
      name: 'cleanup delete',
      command: commands.deletePaths,
      async prepare() {
        const s = await cleanupWith([item('/h/a', 10)]);
        s.toggle('/h/a');
        return () => removeSelected(s, true);
      },
    },
    {
      name: 'large files',
      command: commands.trashFiles,
      async prepare() {
        const s = new LargeFilesStore();
        await feed(() => s.start('/h', 1), commands.scanLargeFiles, [sent(events.largeItem, { path: '/h/f', name: 'f', size: 5, modified: null })], ended(events.largeDone, { matched: 1 }));
        s.toggle('/h/f');
        return () => trashLarge(s);
      },
    },
    {
      name: 'duplicates',
      command: commands.trashFiles,
      async prepare() {
        const s = new DuplicatesStore();
        await feed(() => s.start('/h', 1), commands.scanDuplicates, [sent(events.dupGroup, { hash: 'h1', size: 4, count: 2, paths: [{ path: '/h/a', name: 'a' }, { path: '/h/b', name: 'b' }] })], ended(events.dupDone, { groups: 1, reclaimable: 4 }));
        s.selectAllExtras();
        return () => trashDuplicates(s);
      },
    },
    {
      name: 'projects',
      command: commands.trashPaths,
      async prepare() {
        const s = new ProjectsStore();
        await feed(() => s.start('/h', false), commands.scanProjects, [sent(events.projectItem, project('/h/p', [['node_modules', 7]]))], ended(events.projectDone, { projects: 1, reclaimable: 7 }));
        s.toggle('/h/p');
        return () => cleanSelected(s);
      },
    },
  ];

  it.each(flows)('$name: a refusal sends nothing; "Ok" sends once, after a warning box', async (flow) => {
    const act = await flow.prepare();
    answer = 'Cancel';
    await act();
    expect(fake.callsOf(flow.command)).toHaveLength(0);
    expect(records()).toEqual([]);

    removalAnswers(flow.command);
    answer = 'Ok';
    await act();
    expect(fake.callsOf(flow.command)).toHaveLength(1);
    const box = fake.callsOf(commands.shellMessage).at(-1)!.args;
    expect([box.kind, box.buttons]).toEqual(['warning', 'OkCancel']);
  });

  it('a box that fails to open counts as a refusal', async () => {
    const s = await cleanupWith([item('/h/a', 10)]);
    s.toggle('/h/a');
    fake.respond(commands.shellMessage, () => {
      throw new Error('no dialog');
    });
    await removeSelected(s, true);
    expect(fake.callsOf(commands.deletePaths)).toHaveLength(0);
  });
});

describe('cleanup', () => {
  it('keeps an item of which only some member paths went, with its full size, and counts removed paths', async () => {
    const s = await cleanupWith([item('/h/repo', 300, 'py', 'safe', ['/h/repo/a', '/h/repo/b', '/h/repo/c']), item('/h/x', 10), item('/h/y', 20)]);
    s.toggle('/h/repo');
    s.toggle('/h/x');
    removalAnswers(commands.trashPaths, ['/h/repo/c']);
    await removeSelected(s, false);

    expect(sentPaths(commands.trashPaths)).toEqual([['/h/repo/a', '/h/repo/b', '/h/repo/c', '/h/x']]);
    expect(s.items.map((i) => [i.path, i.size])).toEqual([['/h/repo', 300], ['/h/y', 20]]);
    expect([...s.selected]).toEqual(['/h/repo']);
    expect(s.reclaimable).toBe(320);
    expect(s.lastResult).toMatchObject({ removed: 3, freed: 200 + 10, permanent: false });
    expect(s.lastResult!.errors).toEqual([{ path: '/h/repo/c', error: 'Error during a `trash` operation: x' }]);
    expect(records()).toEqual([{ kind: 'cleanup', count: 3, bytes: 210 }]);
    expect(toastList()).toEqual([['error', t('cleanup.toastTrashedPartial', { count: 3, failed: 1 })]]);
    expect(s.removing).toBe(false);
  });

  it('reports a deletion in full, and a total failure with its own text and no record', async () => {
    const s = await cleanupWith([item('/h/a', 1500), item('/h/b', 10)]);
    s.toggle('/h/a');
    removalAnswers(commands.deletePaths);
    await removeSelected(s, true);
    expect(toastList()).toEqual([['success', t('cleanup.toastDeleted', { count: 1, size: formatSize(1500) })]]);
    expect(s.lastResult?.permanent).toBe(true);

    toasts.items.splice(0);
    s.toggle('/h/b');
    removalAnswers(commands.deletePaths, ['/h/b', '/h/none']);
    await removeSelected(s, true);
    // A failure without a text of its own gets the page's.
    expect(s.lastResult?.errors).toEqual([{ path: '/h/b', error: t('cleanup.unknownError') }]);
    expect(toastList()).toEqual([['error', t('cleanup.toastDeleteFailed', { failed: 1 })]]);
    expect(records()).toHaveLength(1);
    expect(s.items.map((i) => i.path)).toEqual(['/h/b']);
  });

  it('a failed call ends the removal without summary, toast or record', async () => {
    const s = await cleanupWith([item('/h/a', 10)]);
    s.toggle('/h/a');
    fake.respond(commands.trashPaths, () => {
      throw 'HOME 환경변수를 찾을 수 없습니다.';
    });
    await removeSelected(s, false);
    expect([s.lastResult, s.removing, toasts.items.length, records().length]).toEqual([null, false, 0, 0]);
    expect(s.items).toHaveLength(1);
  });

  it('does nothing with nothing selected or while a removal runs', async () => {
    const s = await cleanupWith([item('/h/a', 10), item('/h/b', 10)]);
    await removeSelected(s, false);
    s.toggle('/h/a');
    const first = removeSelected(s, false);
    await until(() => fake.callsOf(commands.trashPaths).length === 1, 'first removal');
    s.toggle('/h/b');
    await removeSelected(s, false);
    await s.remove(false);
    expect(fake.callsOf(commands.trashPaths)).toHaveLength(1);
    expect(fake.callsOf(commands.shellMessage)).toHaveLength(1);
    fake.callsOf(commands.trashPaths)[0].resolve([{ path: '/h/a', ok: true, error: null }]);
    await first;
  });

  it('groups by label, largest group first, stably; group selection and the safe pick', async () => {
    const s = await cleanupWith([
      item('/h/1', 5, 'A', 'safe'), item('/h/2', 9, 'B', 'caution'), item('/h/3', 5, 'A', 'recoverable'),
      item('/h/4', 10, 'C', 'safe'), item('/h/5', 1, 'B', 'safe'),
    ]);
    expect(s.groups.map((g) => [g.group, g.size, g.items.map((i) => i.path)])).toEqual([
      ['A', 10, ['/h/1', '/h/3']], ['B', 10, ['/h/2', '/h/5']], ['C', 10, ['/h/4']],
    ]);
    s.toggle('/h/1');
    expect(s.groupSelectedCount('A')).toBe(1);
    s.setGroup('A', true);
    expect(s.groupSelectedCount('A')).toBe(2);
    s.toggle('/h/2');
    s.selectSafe();
    expect([...s.selected].sort()).toEqual(['/h/1', '/h/4', '/h/5']);
    expect([s.selectedCount, s.selectedSize]).toEqual([3, 16]);
    s.setGroup('B', false);
    expect([...s.selected].sort()).toEqual(['/h/1', '/h/4']);
  });

  it('a removal that ends after a rescan began leaves the new run without its result', async () => {
    const s = await cleanupWith([item('/h/a', 10)]);
    s.toggle('/h/a');
    const removal = removeSelected(s, false);
    await until(() => fake.callsOf(commands.trashPaths).length === 1, 'removal');
    fake.respond(commands.scanCleanup, () => [item('/h/a', 10), item('/h/b', 3)]);
    await s.start('/h', true);
    fake.callsOf(commands.trashPaths)[0].resolve([{ path: '/h/a', ok: true, error: null }]);
    await removal;
    expect(s.lastResult).toBeNull();
    // The path is gone from the disk, so it leaves whichever list shows it.
    expect(s.items.map((i) => i.path)).toEqual(['/h/b']);
    expect(records()).toEqual([{ kind: 'cleanup', count: 1, bytes: 10 }]);
  });
});

describe('large files', () => {
  const file = (path: string, size: number) => sent(events.largeItem, { path, name: path.split('/').pop()!, size, modified: 0 });

  it('moves exactly the selected files; failed ones stay listed and selected', async () => {
    const s = new LargeFilesStore();
    await feed(() => s.start('/h', 1), commands.scanLargeFiles, [file('/h/a', 1), file('/h/b', 3), file('/h/c', 2)], ended(events.largeDone, { matched: 3 }));
    expect(s.sorted.map((i) => i.path)).toEqual(['/h/b', '/h/c', '/h/a']);
    s.selected.replace(['/h/c', '/h/a']);
    removalAnswers(commands.trashFiles, ['/h/c']);
    await trashLarge(s);
    expect(sentPaths(commands.trashFiles)).toEqual([['/h/a', '/h/c']]);
    expect(s.items.map((i) => i.path)).toEqual(['/h/b', '/h/c']);
    expect([...s.selected]).toEqual(['/h/c']);
    expect(records()).toEqual([{ kind: 'large-files', count: 1, bytes: 1 }]);
    expect(toastList()).toEqual([['error', t('largeFiles.partialFailToast', { removed: 1, failed: 1 })]]);
  });

  /** What the filter means, spelled out: rows whose lower-cased name or path holds the trimmed, lower-cased text. */
  function filterRows<T extends { name: string; path: string }>(rows: T[], filter: string) {
    const needle = filter.trim().toLowerCase();
    if (!needle) return { rows, filtering: false };
    return { rows: rows.filter((r) => r.name.toLowerCase().includes(needle) || r.path.toLowerCase().includes(needle)), filtering: true };
  }

  it('filters on name or path in any case, ignoring blanks around the text', async () => {
    const s = new LargeFilesStore();
    await feed(() => s.start('/h', 1), commands.scanLargeFiles, [
      sent(events.largeItem, { path: '/h/Videos/Movie.MOV', name: 'Movie.MOV', size: 2, modified: 0 }),
      sent(events.largeItem, { path: '/h/Downloads/a.zip', name: 'a.zip', size: 1, modified: 0 }),
    ], ended(events.largeDone, { matched: 2 }));
    expect(s.filter('  mov ').rows.map((r) => r.name)).toEqual(['Movie.MOV']);
    expect(s.filter('DOWNLOADS').rows.map((r) => r.name)).toEqual(['a.zip']);
    expect(s.filter('   ')).toEqual({ rows: s.sorted, filtering: false, hits: null });
  });

  it("filters the store's files as filterRows does the same rows, also after a removal", async () => {
    const s = new LargeFilesStore();
    const item = (path: string, name: string, size: number) => sent(events.largeItem, { path, name, size, modified: 0 });
    await feed(() => s.start('/h', 1), commands.scanLargeFiles, [
      item('/h/Videos/Movie.MOV', 'Movie.MOV', 5),
      // A name that is not the end of its path is matched on its own.
      item('/h/Downloads/x1.part', 'Archive.ZIP', 4),
      item('/h/ÀÉ/Ünï.bin', 'Ünï.bin', 3),
      item('/h/two\nlines', 'two\nlines', 2),
      item('/h/a', 'A', 1),
    ], ended(events.largeDone, { matched: 5 }));
    const same = () => {
      for (const needle of ['', '  ', 'mov', ' VIDEOS/m ', 'zip', 'archive', 'downloads', 'ünï', 'àé/', '/h/a', 'a', 'x1.z', 'zip/', '/', 'two\nl', '\n', 'lines']) {
        const paths = (v: { rows: { path: string }[]; filtering: boolean }) => [needle, v.filtering, v.rows.map((f) => f.path)];
        expect(paths(s.filter(needle))).toEqual(paths(filterRows(s.sorted, needle)));
      }
    };
    same();
    expect(s.filter('ZIP').rows.map((f) => f.name)).toEqual(['Archive.ZIP']);
    s.selected.replace(['/h/Videos/Movie.MOV', '/h/ÀÉ/Ünï.bin']);
    // Movie.MOV is moved, Ünï.bin fails and stays.
    removalAnswers(commands.trashFiles, ['/h/ÀÉ/Ünï.bin']);
    await trashLarge(s);
    same();
    expect(s.filter('mov').rows).toEqual([]);
    expect(s.filter('Ü').rows.map((f) => f.name)).toEqual(['Ünï.bin']);
  });

  it('counts the selected files a filter shows as a visit of every shown row would', async () => {
    const s = new LargeFilesStore();
    const file = (i: number) => sent(events.largeItem, { path: `/h/${i % 2 ? 'odd' : 'even'}/f${i}`, name: `f${i}`, size: 100 + i, modified: 0 });
    await feed(() => s.start('/h', 1), commands.scanLargeFiles, Array.from({ length: 40 }, (_, i) => file(i)), ended(events.largeDone, { matched: 40 }));
    const counted = (needle: string) => {
      const shown = s.filter(needle);
      return [needle, s.selectedWithin(shown.hits!, shown.rows.length), shown.rows.filter((f) => s.selected.contains(f.path)).length];
    };
    const check = (what: string) => {
      for (const needle of ['odd', 'even/f1', 'f3', 'nope']) {
        const [, fast, visited] = counted(needle);
        expect([what, needle, fast]).toEqual([what, needle, visited]);
      }
    };
    s.selected.replace(['/h/odd/f1', '/h/odd/f3', '/h/even/f10', '/nowhere']);
    check('three named');
    s.selected.selectListed();
    check('every listed file');
    s.selected.set(['/h/odd/f3', '/h/even/f12'], false);
    check('every file but two');
    // Moved to the Trash: the text index keeps them, the rows and the selection do not.
    removalAnswers(commands.trashFiles);
    s.selected.replace(['/h/odd/f1', '/h/odd/f5']);
    await trashLarge(s);
    s.selected.selectListed();
    s.toggle('/h/odd/f7');
    check('every file but one, after a removal');
    expect(counted('odd')[1]).toBe(17);
  });
});

describe('duplicates', () => {
  const group = (hash: string, size: number, ...paths: string[]) =>
    sent(events.dupGroup, { hash, size, count: paths.length, paths: paths.map((path) => ({ path, name: path.slice(3) })) });

  async function dupes(...groups: Sent[]): Promise<DuplicatesStore> {
    const s = new DuplicatesStore();
    await feed(() => s.start('/h', 10_000_000), commands.scanDuplicates, groups, ended(events.dupDone, { groups: groups.length, reclaimable: 0 }));
    return s;
  }

  it('orders groups by size × count, equal ones in arrival order, and picks every copy but the first', async () => {
    const s = await dupes(group('x', 10, '/h/x1', '/h/x2'), group('y', 5, '/h/y1', '/h/y2', '/h/y3', '/h/y4'), group('z', 20, '/h/z1', '/h/z2'));
    expect(s.sortedGroups.map((g) => g.hash)).toEqual(['z', 'x', 'y']);
    s.toggle('/h/y1');
    s.keepFirstSelectOthers(s.groups[1]);
    expect([...s.selected]).toEqual(['/h/y2', '/h/y3', '/h/y4']);
    s.toggle('/h/x1');
    s.selectAllExtras();
    expect([...s.selected].sort()).toEqual(['/h/x2', '/h/y2', '/h/y3', '/h/y4', '/h/z2']);
    expect(s.selectedSize).toBe(10 + 15 + 20);
  });

  it('moving the copies of a group of three leaves one file: the group goes and so does its selection', async () => {
    const s = await dupes(group('a', 7, '/h/a1', '/h/a2', '/h/a3'), group('b', 3, '/h/b1', '/h/b2', '/h/b3'));
    s.keepFirstSelectOthers(s.groups[0]);
    s.toggle('/h/b1');
    removalAnswers(commands.trashFiles);
    await trashDuplicates(s);
    expect(sentPaths(commands.trashFiles)).toEqual([['/h/a2', '/h/a3', '/h/b1']]);
    expect(s.groups.map((g) => [g.hash, g.count, g.paths.map((p) => p.path)])).toEqual([['b', 2, ['/h/b2', '/h/b3']]]);
    // The next file of a group whose first went is now the one kept.
    expect(s.sortedGroups[0].paths[0].path).toBe('/h/b2');
    expect(s.selected.size).toBe(0);
    expect(s.reclaimable).toBe(3);
    expect(s.lastResult).toEqual({ removed: 3, freed: 7 * 2 + 3, errors: [] });
    expect(records()).toEqual([{ kind: 'duplicates', count: 3, bytes: 17 }]);
    expect(toastList()).toEqual([['success', t('duplicates.trashedToast', { count: 3, size: formatSize(17) })]]);
  });

  it('sends exactly what is ticked; the question says when a group keeps no copy, and agrees with the footer', async () => {
    const s = await dupes(group('a', 7, '/h/a1', '/h/a2', '/h/a3'), group('b', 5, '/h/b1', '/h/b2'));
    const ask = () => fake.callsOf(commands.shellMessage).at(-1)!.args.message;
    s.toggle('/h/b2');
    answer = 'Cancel';
    await trashDuplicates(s);
    expect(ask()).toBe(t('duplicates.trashConfirm', { count: 1, size: formatSize(5) }));

    s.toggle('/h/a3');
    s.toggle('/h/a1');
    s.toggle('/h/a2');
    expect([s.selectedCount, s.selectedSize]).toEqual([4, 26]);
    answer = 'Ok';
    removalAnswers(commands.trashFiles);
    await trashDuplicates(s);
    expect(ask()).toBe(t('duplicates.trashConfirmNoCopyLeft', { count: 4, size: formatSize(26), groups: '1' }));
    expect(sentPaths(commands.trashFiles)).toEqual([['/h/b2', '/h/a3', '/h/a1', '/h/a2']]);
    expect(s.lastResult).toEqual({ removed: 4, freed: 26, errors: [] });
    expect(s.groups).toEqual([]);
    expect(s.selected.size).toBe(0);
  });

  it('files that failed stay in their group and selected; only their number is shown', async () => {
    const s = await dupes(group('a', 7, '/h/a1', '/h/a2', '/h/a3'));
    s.selectAllExtras();
    removalAnswers(commands.trashFiles, ['/h/a2', '/h/a3']);
    await trashDuplicates(s);
    expect(s.groups[0].paths.map((p) => p.path)).toEqual(['/h/a1', '/h/a2', '/h/a3']);
    expect([...s.selected]).toEqual(['/h/a2', '/h/a3']);
    expect(toastList()).toEqual([['error', t('duplicates.trashFailToast', { failed: 2 })]]);
    expect(records()).toEqual([]);
  });
});

function project(path: string, cats: [string, number][], last_modified: number | null = null): Record<string, unknown> & ProjectItem {
  const categories = cats.map(([name, size]) => ({ name, path: `${path}/${name}`, size }));
  return {
    scan_id: '', path, name: path.split('/').pop()!, kind: 'node', kind_label: 'Node.js',
    reclaimable: categories.reduce((s, c) => s + c.size, 0), total: 1000, last_modified, categories,
  };
}

describe('projects', () => {
  async function projects(...items: ReturnType<typeof project>[]): Promise<ProjectsStore> {
    const s = new ProjectsStore();
    await feed(() => s.start('/h', false), commands.scanProjects, items.map((p) => sent(events.projectItem, p)), ended(events.projectDone, { projects: items.length, reclaimable: 0 }));
    return s;
  }

  it('a partly cleaned project stays with its other folders; the history counts only whole ones', async () => {
    const s = await projects(project('/h/one', [['node_modules', 50]]), project('/h/two', [['target', 30], ['build', 20]]), project('/h/three', [['dist', 1]]));
    s.toggle('/h/two');
    s.toggle('/h/one');
    removalAnswers(commands.trashPaths, ['/h/two/target']);
    await cleanSelected(s);
    expect(sentPaths(commands.trashPaths)).toEqual([['/h/one/node_modules', '/h/two/target', '/h/two/build']]);
    expect(s.projects.map((p) => [p.path, p.reclaimable, p.categories.map((c) => c.name), p.total])).toEqual([
      ['/h/two', 30, ['target'], 1000], ['/h/three', 1, ['dist'], 1000],
    ]);
    expect([...s.selected]).toEqual(['/h/two']);
    expect(s.reclaimable).toBe(31);
    expect(records()).toEqual([{ kind: 'projects', count: 1, bytes: 70 }]);
    expect(toastList()).toEqual([['error', t('projects.partialToast', { size: formatSize(70), failed: 1 })]]);
  });

  it('cleaning where every path fails records nothing and changes no project', async () => {
    const s = await projects(project('/h/one', [['node_modules', 50], ['dist', 5]]));
    s.toggle('/h/one');
    removalAnswers(commands.trashPaths, ['/h/one/node_modules', '/h/one/dist']);
    await cleanSelected(s);
    expect(s.projects[0].reclaimable).toBe(55);
    expect(records()).toEqual([]);
    expect(toastList()).toEqual([['error', t('projects.cleanFailedToast', { failed: 2 })]]);
  });

  it('stale from 180 days of quiet, never without a time; the stale pick replaces the selection', async () => {
    const now = Date.now() / 1000;
    const day = 86400;
    const s = await projects(
      project('/h/old', [['target', 5]], now - 180 * day - 60),
      project('/h/recent', [['target', 9]], now - 179 * day),
      project('/h/unknown', [['target', 9]], null),
    );
    expect(s.projects.map((p) => isStale(p))).toEqual([true, false, false]);
    expect(s.sorted.map((p) => p.path)).toEqual(['/h/recent', '/h/unknown', '/h/old']);
    s.toggle('/h/recent');
    s.selectStale();
    expect([...s.selected]).toEqual(['/h/old']);
    expect([s.staleCount, s.staleReclaimable]).toEqual([1, 5]);
  });
});
