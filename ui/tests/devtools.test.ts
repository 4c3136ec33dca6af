import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { formatSize } from '../src/lib/format/format';
import { t } from '../src/lib/i18n/locale.svelte';
import { commands, type XcodeUsage } from '../src/lib/ipc/wire';
import { DevToolsStore } from '../src/lib/stores/devTools.svelte';
import { toasts } from '../src/lib/ui/toast.svelte';
import { cleanSimulators, pruneDocker, trashXcode, xcodeSelectedSize } from '../src/screens/devtools/actions';
import { installFakeBridge, invoked, type FakeBridge } from './fakeBridge';

let fake: FakeBridge;
let answers: ('Ok' | 'Cancel')[];

const usage = { status: { installed: true, running: true, message: null }, sections: [], safe_reclaimable: 5, total_reclaimable: 9 };
const xcode = (paths: [string, number][], sims = 0): XcodeUsage => ({
  available: true,
  message: null,
  entries: paths.map(([path, size]) => ({ key: path, label: path, path, size, safety: 'safe', reason: 'r' })),
  unavailable_simulators: sims,
  total: paths.reduce((s, [, n]) => s + n, 0),
});

beforeEach(() => {
  fake = installFakeBridge();
  answers = [];
  fake.respond(commands.shellMessage, () => answers.shift() ?? 'Cancel');
  fake.respond(commands.dockerUsage, () => usage);
  fake.respond(commands.recordReclaim, (a) => ({ total_bytes: a.bytes, total_ops: 1, entries: [] }));
  toasts.items.splice(0);
});

afterEach(() => fake.uninstall());

const titles = () => fake.callsOf(commands.shellMessage).map((c) => c.args.title);
const toastList = () => toasts.items.map((n) => [n.tone, n.message]);
const records = () => fake.callsOf(commands.recordReclaim).map((c) => c.args);

describe('Docker prune', () => {
  it('asks about volumes first; a refusal there stops before the second question', async () => {
    const store = new DevToolsStore();
    answers = ['Cancel'];
    await pruneDocker(store, false, true);
    expect(titles()).toEqual([t('devtools.dockerVolumeWarnTitle')]);
    expect(fake.callsOf(commands.dockerPrune)).toHaveLength(0);

    answers = ['Ok', 'Cancel'];
    await pruneDocker(store, true, true);
    expect(fake.callsOf(commands.shellMessage)[2].args.message).toBe(
      t('devtools.dockerPruneConfirmMessage', {
        items: [t('devtools.dockerPartContainersImages'), t('devtools.dockerPartBuildCache'), t('devtools.dockerPartVolumes')].join(' · '),
      }),
    );
    expect(fake.callsOf(commands.dockerPrune)).toHaveLength(0);
  });

  it('without volumes asks once, sends the options, reloads and records what the core reclaimed', async () => {
    const store = new DevToolsStore();
    fake.respond(commands.dockerPrune, () => ({ ok: true, reclaimed: 2_000_000, message: '' }));
    answers = ['Ok'];
    await pruneDocker(store, true, false);
    expect(titles()).toEqual([t('devtools.dockerPruneConfirmTitle')]);
    expect(fake.callsOf(commands.dockerPrune)[0].args).toEqual({ includeBuildCache: true, includeVolumes: false });
    expect(fake.log.indexOf(invoked(commands.dockerUsage))).toBeGreaterThan(fake.log.indexOf(invoked(commands.dockerPrune)));
    expect(store.docker.value).toEqual(usage);
    expect(records()).toEqual([{ kind: 'docker', count: 0, bytes: 2_000_000 }]);
    expect(toastList()).toEqual([['success', t('devtools.dockerReclaimedToast', { size: formatSize(2_000_000) })]]);
    expect(store.pruning).toBe(false);
  });

  it('a prune of 0 bytes shows its message but records nothing; a failed call shows its text and does not reload', async () => {
    const store = new DevToolsStore();
    fake.respond(commands.dockerPrune, () => ({ ok: true, reclaimed: 0, message: 'Docker 정리 완료 — 약 0 B 회수' }));
    answers = ['Ok'];
    await pruneDocker(store, false, false);
    expect(records()).toEqual([]);
    expect(toastList()).toEqual([['success', 'Docker 정리 완료 — 약 0 B 회수']]);

    toasts.items.splice(0);
    const loads = fake.callsOf(commands.dockerUsage).length;
    fake.respond(commands.dockerPrune, () => {
      throw '작업 실패';
    });
    answers = ['Ok'];
    await pruneDocker(store, false, false);
    expect(toastList()).toEqual([['error', '작업 실패']]);
    expect(fake.callsOf(commands.dockerUsage)).toHaveLength(loads);
  });
});

describe('Xcode', () => {
  async function loaded(data: XcodeUsage): Promise<DevToolsStore> {
    const store = new DevToolsStore();
    fake.respond(commands.xcodeUsage, () => data);
    await store.xcode.load();
    return store;
  }

  it('sends the selection in its order, records the sizes of what moved, reloads and empties the selection', async () => {
    const store = await loaded(xcode([['/h/X/DerivedData', 300], ['/h/X/Archives', 200], ['/h/X/iOS DeviceSupport', 100]]));
    const selection = new Set(['/h/X/iOS DeviceSupport', '/h/gone', '/h/X/DerivedData']);
    // A selected path no longer listed counts, but adds nothing to the size.
    expect(xcodeSelectedSize(store, selection)).toBe(400);
    fake.respond(commands.trashXcodePaths, (a) =>
      (a.paths as string[]).map((path) => ({ path, ok: path !== '/h/gone', error: path === '/h/gone' ? '경로를 찾을 수 없습니다.' : null })),
    );
    answers = ['Ok'];
    await trashXcode(store, selection);
    expect(fake.callsOf(commands.shellMessage)[0].args.message).toBe(t('devtools.xcodeTrashConfirmMessage', { count: 3, size: formatSize(400) }));
    expect(fake.callsOf(commands.trashXcodePaths)[0].args.paths).toEqual(['/h/X/iOS DeviceSupport', '/h/gone', '/h/X/DerivedData']);
    expect(fake.callsOf(commands.xcodeUsage)).toHaveLength(2);
    expect(records()).toEqual([{ kind: 'xcode', count: 2, bytes: 400 }]);
    expect(toastList()).toEqual([['error', t('devtools.xcodeTrashPartialToast', { ok: 2, failed: 1 })]]);
    expect(selection.size).toBe(0);
  });

  it('a refused question keeps the selection; a failed call counts every path as failed and does not reload', async () => {
    const store = await loaded(xcode([['/h/X/a', 1], ['/h/X/b', 2]]));
    const selection = new Set(['/h/X/a', '/h/X/b']);
    await trashXcode(store, selection);
    expect(fake.callsOf(commands.trashXcodePaths)).toHaveLength(0);
    expect(selection.size).toBe(2);

    fake.respond(commands.trashXcodePaths, () => {
      throw 'HOME 환경변수를 찾을 수 없습니다.';
    });
    answers = ['Ok'];
    await trashXcode(store, selection);
    expect(toastList()).toEqual([['error', t('devtools.xcodeTrashFailedToast', { failed: 2 })]]);
    expect(fake.callsOf(commands.xcodeUsage)).toHaveLength(1);
    expect(records()).toEqual([]);
    expect(selection.size).toBe(0);
  });

  it('cleans simulators only when some are unavailable, and records nothing', async () => {
    const none = await loaded(xcode([['/h/X/a', 1]], 0));
    await cleanSimulators(none);
    expect(fake.callsOf(commands.shellMessage)).toHaveLength(0);

    const some = await loaded(xcode([['/h/X/a', 1]], 3));
    fake.respond(commands.deleteUnavailableSimulators, () => ({ ok: false, message: '' }));
    answers = ['Ok'];
    await cleanSimulators(some);
    expect(fake.callsOf(commands.shellMessage)[0].args.message).toBe(t('devtools.simConfirmMessage', { count: 3 }));
    expect(toastList()).toEqual([['error', t('devtools.simCleanFailedToast')]]);
    expect(records()).toEqual([]);
  });

  it('a failed load keeps the old data beside the error', async () => {
    const store = await loaded(xcode([['/h/X/a', 1]]));
    fake.respond(commands.xcodeUsage, () => {
      throw 'xcrun 실패';
    });
    await store.xcode.load();
    expect([store.xcode.error, store.xcode.value?.entries.length, store.xcode.loading]).toEqual(['xcrun 실패', 1, false]);
  });
});
