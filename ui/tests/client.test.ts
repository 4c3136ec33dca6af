import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { invoke, listen } from '../src/lib/ipc/client';
import { confirmAction, pickFolder } from '../src/lib/ipc/shell';
import { newScanId } from '../src/lib/stores/scanId';
import { reclaimHistory } from '../src/lib/stores/reclaimHistory.svelte';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

describe('outside the window', () => {
  it('fails calls and subscriptions with a plain string instead of throwing at import', async () => {
    await expect(invoke('home_dir')).rejects.toSatisfy((e) => typeof e === 'string' && e.length > 0);
    await expect(listen('scan:tick', () => {})).rejects.toSatisfy((e) => typeof e === 'string');
    expect(await confirmAction('지울까요?', 'Orvane')).toBe(false);
  });
});

describe('with the window', () => {
  let fake: FakeBridge;
  beforeEach(() => (fake = installFakeBridge()));
  afterEach(() => fake.uninstall());

  it('turns a rejection into its plain message', async () => {
    fake.respond('home_dir', () => {
      throw new Error('홈 폴더를 찾을 수 없습니다');
    });
    await expect(invoke('home_dir')).rejects.toBe('홈 폴더를 찾을 수 없습니다');
    fake.respond('home_dir', () => {
      throw 'plain';
    });
    await expect(invoke('home_dir')).rejects.toBe('plain');
  });

  it.each([
    ['Ok', true],
    ['Cancel', false],
    [null, false],
  ])('confirmAction answered %s -> %s, always as a warning with Ok and Cancel', async (answer, yes) => {
    fake.respond('shell:message', () => answer);
    expect(await confirmAction('m', 't')).toBe(yes);
    expect(fake.callsOf('shell:message')[0].args).toEqual({ message: 'm', title: 't', kind: 'warning', buttons: 'OkCancel' });
  });

  it('treats a failed confirmation box as a refusal', async () => {
    fake.respond('shell:message', () => {
      throw new Error('no dialog');
    });
    expect(await confirmAction('m', 't')).toBe(false);
  });

  it.each([
    ['/Users/u/Downloads', '/Users/u/Downloads'],
    [null, null],
    [['/a', '/b'], null],
  ])('pickFolder answered %j -> %j', async (answer, path) => {
    fake.respond('shell:open_dialog', () => answer);
    expect(await pickFolder()).toBe(path);
    expect(fake.callsOf('shell:open_dialog')[0].args).toEqual({ directory: true, multiple: false });
  });

  it('records reclaimed space only when something was won back, and keeps the last history', async () => {
    const history = (total: number) => ({ total_bytes: total, total_ops: 1, entries: [] });
    fake.respond('record_reclaim', (args) => history(Number(args.bytes)));
    await reclaimHistory.record('cleanup', 0, 0);
    expect(fake.callsOf('record_reclaim')).toHaveLength(0);
    await reclaimHistory.record('docker', 0, 500);
    expect(fake.callsOf('record_reclaim')[0].args).toEqual({ kind: 'docker', count: 0, bytes: 500 });
    expect(reclaimHistory.total).toBe(500);
    fake.respond('record_reclaim', () => {
      throw new Error('쓰기 실패');
    });
    await reclaimHistory.record('xcode', 1, 9);
    expect(reclaimHistory.total).toBe(500);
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
