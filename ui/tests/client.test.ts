import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { invoke, listen, type EventHandler } from '../src/lib/ipc/client';
import { FrameBatch, isPaced, sliced } from '../src/lib/ipc/frames.svelte';
import { confirmAction, pickFolder } from '../src/lib/ipc/shell';
import { commands, events, type ScanTick } from '../src/lib/ipc/wire';
import { newScanId } from '../src/lib/scan/scanId';
import { reclaimHistory } from '../src/lib/stores/reclaimHistory.svelte';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

describe('outside the window', () => {
  it('fails calls and subscriptions with a plain string instead of throwing at import', async () => {
    await expect(invoke(commands.homeDir)).rejects.toSatisfy((e) => typeof e === 'string' && e.length > 0);
    await expect(listen(events.scanTick, () => {})).rejects.toSatisfy((e) => typeof e === 'string');
    expect(await confirmAction('지울까요?', 'Orvane')).toBe(false);
  });
});

describe('with the window', () => {
  let fake: FakeBridge;
  beforeEach(() => (fake = installFakeBridge()));
  afterEach(() => fake.uninstall());

  it('turns a rejection into its plain message', async () => {
    fake.respond(commands.homeDir, () => {
      throw new Error('홈 폴더를 찾을 수 없습니다');
    });
    await expect(invoke(commands.homeDir)).rejects.toBe('홈 폴더를 찾을 수 없습니다');
    fake.respond(commands.homeDir, () => {
      throw 'plain';
    });
    await expect(invoke(commands.homeDir)).rejects.toBe('plain');
  });

  it.each([
    ['Ok', true],
    ['Cancel', false],
    [null, false],
  ])('confirmAction answered %s -> %s, always as a warning with Ok and Cancel', async (answer, yes) => {
    fake.respondOffWire(commands.shellMessage, () => answer);
    expect(await confirmAction('m', 't')).toBe(yes);
    expect(fake.callsOf(commands.shellMessage)[0].args).toEqual({ message: 'm', title: 't', kind: 'warning', buttons: 'OkCancel' });
  });

  it('treats a failed confirmation box as a refusal', async () => {
    fake.respond(commands.shellMessage, () => {
      throw new Error('no dialog');
    });
    expect(await confirmAction('m', 't')).toBe(false);
  });

  it.each([
    ['/Users/u/Downloads', '/Users/u/Downloads'],
    [null, null],
    [['/a', '/b'], null],
  ])('pickFolder answered %j -> %j', async (answer, path) => {
    fake.respond(commands.shellOpenDialog, () => answer);
    expect(await pickFolder()).toBe(path);
    expect(fake.callsOf(commands.shellOpenDialog)[0].args).toEqual({ directory: true, multiple: false });
  });

  it('records reclaimed space only when something was won back, and keeps the last history', async () => {
    const history = (total: number) => ({ total_bytes: total, total_ops: 1, entries: [] });
    fake.respond(commands.recordReclaim, (args) => history(Number(args.bytes)));
    await reclaimHistory.record('cleanup', 0, 0);
    expect(fake.callsOf(commands.recordReclaim)).toHaveLength(0);
    await reclaimHistory.record('docker', 0, 500);
    expect(fake.callsOf(commands.recordReclaim)[0].args).toEqual({ kind: 'docker', count: 0, bytes: 500 });
    expect(reclaimHistory.total).toBe(500);
    fake.respond(commands.recordReclaim, () => {
      throw new Error('쓰기 실패');
    });
    await reclaimHistory.record('xcode', 1, 9);
    expect(reclaimHistory.total).toBe(500);
  });
});

describe("a listener's work", () => {
  let fake: FakeBridge;
  beforeEach(() => (fake = installFakeBridge()));
  afterEach(() => fake.uninstall());

  const tick = { scan_id: 'scan-1-1', files: 1, bytes: 1, done_children: 0, total_children: 0, current_dir: '' };

  it('is refused when it is a promise of its own, which could wait on an answer that comes only after the run', async () => {
    const waitsOnAnswer = (async () => {
      await invoke(commands.homeDir);
    }) as unknown as EventHandler<ScanTick>;
    await listen(events.scanTick, waitsOnAnswer);
    expect(() => fake.emit(events.scanTick, tick)).toThrow(TypeError);
    // The listener itself ran: only what it handed back is refused.
    expect(fake.callsOf(commands.homeDir)).toHaveLength(1);
  });

  it('is handed to the run when a frame batch or sliced steps made it', async () => {
    const applied: number[][] = [];
    const batch = new FrameBatch<number>((items) => applied.push(items));
    // A first step longer than a slice: the rest waits for a task of its own.
    function* steps() {
      const until = performance.now() + 20;
      while (performance.now() < until);
      yield;
      return 'made';
    }
    await listen(events.scanChild, () => batch.push(1));
    await listen(events.scanTick, () => {
      const made = sliced(steps(), () => true);
      return made instanceof Promise ? made : undefined;
    });
    const [pushed] = fake.emit(events.scanChild, { scan_id: 'scan-1-1', path: '/a', size: 1 });
    const [steady] = fake.emit(events.scanTick, tick);
    expect([isPaced(pushed), isPaced(steady)]).toEqual([true, true]);
    await Promise.all([pushed, steady]);
    expect(applied).toEqual([[1]]);
    expect(await steady).toBe('made');
  });

  it('cannot be written as an async function', () => {
    const written = () =>
      // @ts-expect-error: an async listener's promise is not paced work.
      listen(events.scanTick, async () => {
        await invoke(commands.homeDir);
      });
    expect(written).toBeTypeOf('function');
  });
});

describe('newScanId', () => {
  it('gives distinct identifiers within one millisecond, counting per kind from 1', () => {
    const a = newScanId('dup');
    const b = newScanId('dup');
    const [, , na] = a.split('-');
    const [, , nb] = b.split('-');
    expect(a).not.toBe(b);
    expect(Number(nb)).toBe(Number(na) + 1);
    expect(newScanId('treemap')).toMatch(/^treemap-\d+-1$/);
  });
});
