import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { t } from '../src/lib/i18n/locale.svelte';
import { commands, events } from '../src/lib/ipc/wire';
import LargeFilesScreen from '../src/screens/largeFiles/LargeFilesScreen.svelte';
import DiskTreeScreen from '../src/screens/tree/DiskTreeScreen.svelte';
import { installFakeBridge, settle, until, type FakeBridge } from './fakeBridge';

// Names as a Mac keeps them: Hangul in conjoining jamo, accents as combining marks.
const folder = '맥에서 온 폴더'.normalize('NFD');
const file = '뷁 강의 녹화.mkv'.normalize('NFD');
const path = `/h/${folder}/${file}`;

let fake: FakeBridge;
let target: HTMLElement;
let shown: Record<string, unknown> | undefined;

beforeEach(() => {
  fake = installFakeBridge();
  fake.respond(commands.homeDir, () => '/h');
  fake.respond(commands.shellMessage, () => 'Ok' as const);
  fake.respond(commands.recordReclaim, (a) => ({ total_bytes: a.bytes, total_ops: 1, entries: [] }));
  for (const c of [commands.cancelLargeFiles, commands.cancelScan]) fake.respond(c, () => null);
  target = document.createElement('div');
  document.body.appendChild(target);
});

afterEach(() => {
  if (shown) unmount(shown);
  shown = undefined;
  target.remove();
  fake.uninstall();
});

async function show(screen: Component<any>): Promise<void> {
  shown = mount(screen, { target });
  flushSync();
  await settle();
}

function search(css: string, text: string): void {
  const input = target.querySelector<HTMLInputElement>(`${css} input`)!;
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

describe('a decomposed name', () => {
  it('is drawn and found composed in the large-file list, and its bytes stay in the tooltip and the command', async () => {
    await show(LargeFilesScreen);
    await until(() => fake.callsOf(commands.scanLargeFiles).length > 0, 'scan_largefiles');
    const scan_id = fake.callsOf(commands.scanLargeFiles)[0].args.scanId;
    fake.emit(events.largeItem, { scan_id, path, name: file, size: 5000, modified: null });
    fake.emit(events.largeItem, { scan_id, path: '/h/plain', name: 'plain', size: 10, modified: null });
    fake.emit(events.largeDone, { scan_id, matched: 2, canceled: false });
    await settle();
    flushSync();
    const row = target.querySelector<HTMLElement>('.file-row')!;
    const name = row.querySelector('.ls-name')!;
    expect(name.textContent).toBe('뷁 강의 녹화.mkv');
    expect(name.getAttribute('title')).toBe(path);
    expect(row.querySelector('.path-tail .text')!.textContent).toBe('/h/맥에서 온 폴더/뷁 강의 녹화.mkv');
    expect(row.querySelector('.path-tail')!.getAttribute('title')).toBe(path);

    // Typed as an input method writes it: composed.
    search('.filter', '맥에서 온');
    expect([...target.querySelectorAll('.file-row .ls-name')].map((n) => n.textContent)).toEqual(['뷁 강의 녹화.mkv']);

    row.click();
    flushSync();
    fake.respond(commands.trashFiles, (a) => (a.paths as string[]).map((p) => ({ path: p, ok: true, error: null })));
    [...target.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.includes(t('common.moveToTrash')))!.click();
    await until(() => fake.callsOf(commands.trashFiles).length > 0, 'trash_files');
    expect(fake.callsOf(commands.trashFiles)[0].args.paths).toEqual([path]);
  });

  it('is drawn and found composed in the disk tree, and opening it asks for its own path', async () => {
    await show(DiskTreeScreen);
    await until(() => fake.callsOf(commands.startScan).length === 1, 'root scan');
    const root = fake.callsOf(commands.startScan)[0];
    const entries = [
      { name: folder, path: `/h/${folder}`, is_dir: true, size: 2 },
      { name: 'plain', path: '/h/plain', is_dir: true, size: 1 },
    ];
    fake.emit(events.scanListed, { scan_id: root.args.scanId, entries, total_children: 2 });
    fake.emit(events.scanDone, { scan_id: root.args.scanId, files: 0, bytes: 0, canceled: false });
    await settle();
    flushSync();
    const names = () => [...target.querySelectorAll('.row .name')];
    expect(names().map((n) => [n.textContent, n.getAttribute('title')])).toEqual([
      ['맥에서 온 폴더', folder],
      ['plain', 'plain'],
    ]);
    search('.search', '맥에서');
    expect(names().map((n) => n.textContent)).toEqual(['맥에서 온 폴더']);

    target.querySelector<HTMLElement>('.row')!.click();
    await until(() => fake.callsOf(commands.startScan).length === 2, 'folder scan');
    expect(fake.callsOf(commands.startScan)[1].args.path).toBe(`/h/${folder}`);
  });
});
