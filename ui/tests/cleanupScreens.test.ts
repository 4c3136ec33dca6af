import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { t } from '../src/lib/i18n/locale.svelte';
import { commands, events, type CleanupItem, type ScanIdArgs, type WireCommand } from '../src/lib/ipc/wire';
import CleanupScreen from '../src/screens/cleanup/CleanupScreen.svelte';
import DevToolsScreen from '../src/screens/devtools/DevToolsScreen.svelte';
import DuplicatesScreen from '../src/screens/duplicates/DuplicatesScreen.svelte';
import LargeFilesScreen from '../src/screens/largeFiles/LargeFilesScreen.svelte';
import ProjectsScreen from '../src/screens/projects/ProjectsScreen.svelte';
import { ended, finishRun, installFakeBridge, sent, settle, until, type FakeBridge, type Sent } from './fakeBridge';

let fake: FakeBridge;
let target: HTMLElement;
let shown: Record<string, unknown> | undefined;

const EVIL = '<img src=x onerror=alert(1)>';

beforeEach(() => {
  fake = installFakeBridge();
  fake.respond(commands.homeDir, () => '/h');
  for (const c of [commands.cancelCleanup, commands.cancelLargeFiles, commands.cancelDuplicates, commands.cancelProjects]) fake.respond(c, () => null);
  target = document.createElement('div');
  document.body.appendChild(target);
});

afterEach(() => {
  if (shown) unmount(shown);
  shown = undefined;
  target.remove();
  fake.uninstall();
});

async function show(screen: Component): Promise<void> {
  shown = mount(screen, { target });
  flushSync();
  await settle();
}

/** Ends the event-driven run the screen started, after feeding it `events`. */
async function feed(command: WireCommand<ScanIdArgs, null>, list: Sent[], done: Sent) {
  await finishRun(fake, command, list, done);
  await settle();
  flushSync();
}

const buttonByText = (text: string) =>
  [...target.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text);

describe('core text is shown as text', () => {
  it.each([
    {
      name: 'cleanup',
      screen: CleanupScreen,
      async load() {
        fake.respond(commands.scanCleanup, () => [{ path: `/h/${EVIL}`, name: EVIL, category: 'c', group: EVIL, safety: 'safe', reason: EVIL, size: 1, paths: [`/h/${EVIL}`] }]);
      },
    },
    {
      name: 'large files',
      screen: LargeFilesScreen,
      load: () => feed(commands.scanLargeFiles, [sent(events.largeItem, { path: `/h/${EVIL}`, name: EVIL, size: 1, modified: null })], ended(events.largeDone, { matched: 1 })),
    },
    {
      name: 'duplicates',
      screen: DuplicatesScreen,
      load: () => feed(commands.scanDuplicates, [sent(events.dupGroup, { hash: 'a', size: 1, count: 2, paths: [{ path: `/h/${EVIL}`, name: EVIL }, { path: '/h/b', name: 'b' }] })], ended(events.dupDone, { groups: 1, reclaimable: 1 })),
    },
    {
      name: 'projects',
      screen: ProjectsScreen,
      load: () => feed(commands.scanProjects, [sent(events.projectItem, { path: `/h/${EVIL}`, name: EVIL, kind: 'git', kind_label: EVIL, reclaimable: 1, total: 1, last_modified: null, categories: [{ name: EVIL, path: `/h/${EVIL}/build`, size: 1 }] })], ended(events.projectDone, { projects: 1, reclaimable: 1 })),
    },
    {
      name: 'developer tools',
      screen: DevToolsScreen,
      async load() {
        fake.respond(commands.dockerUsage, () => ({ status: { installed: true, running: false, message: EVIL }, sections: [], safe_reclaimable: 0, total_reclaimable: 0 }));
        fake.respond(commands.xcodeUsage, () => ({ available: true, message: null, entries: [{ key: 'k', label: EVIL, path: `/h/${EVIL}`, size: 1, safety: 'safe', reason: EVIL }], unavailable_simulators: 0, total: 1 }));
      },
    },
  ])('$name', async ({ screen, load }) => {
    const before = load();
    await show(screen);
    await before;
    await settle();
    flushSync();
    expect(target.textContent).toContain(EVIL);
    expect(target.querySelector('img')).toBeNull();
  });
});

describe('a list screen as it opens', () => {
  it.each([
    { name: 'cleanup', screen: CleanupScreen, command: commands.scanCleanup, nothing: 'cleanup.emptyDoneTitle' },
    { name: 'large files', screen: LargeFilesScreen, command: commands.scanLargeFiles, nothing: 'largeFiles.emptyTitle' },
    { name: 'duplicates', screen: DuplicatesScreen, command: commands.scanDuplicates, nothing: 'duplicates.emptyDoneTitle' },
    { name: 'projects', screen: ProjectsScreen, command: commands.scanProjects, nothing: 'projects.noneFoundTitle' },
  ])('$name shows its frame first and starts its run after it, never saying it found nothing before', async ({ screen, command, nothing }) => {
    shown = mount(screen, { target });
    flushSync();
    expect(target.querySelector('.ls-toolbar')).not.toBeNull();
    expect(target.textContent).not.toContain(t(nothing));
    expect(fake.log.filter((step) => step.startsWith('invoke'))).toEqual([]);
    await until(() => fake.callsOf(command).length === 1, command.name);
    expect(target.textContent).not.toContain(t(nothing));
  });
});

describe('a list screen taken down while asking for the home folder', () => {
  it.each([
    { name: 'cleanup', screen: CleanupScreen, command: commands.scanCleanup },
    { name: 'large files', screen: LargeFilesScreen, command: commands.scanLargeFiles },
    { name: 'duplicates', screen: DuplicatesScreen, command: commands.scanDuplicates },
    { name: 'projects', screen: ProjectsScreen, command: commands.scanProjects },
  ])('$name starts nothing', async ({ screen, command }) => {
    let late: (home: string) => void = () => {};
    fake.respond(commands.homeDir, () => new Promise<string>((resolve) => (late = resolve)));
    await show(screen);
    unmount(shown!);
    shown = undefined;
    late('/h');
    await settle();
    expect(fake.callsOf(command)).toHaveLength(0);
  });
});

describe('large files screen', () => {
  it('a folder chosen while the home folder is asked for is not replaced by it', async () => {
    let late: (home: string) => void = () => {};
    fake.respond(commands.homeDir, () => new Promise<string>((resolve) => (late = resolve)));
    fake.respond(commands.shellOpenDialog, () => '/picked');
    await show(LargeFilesScreen);
    buttonByText(t('largeFiles.chooseFolder'))!.click();
    await until(() => fake.callsOf(commands.scanLargeFiles).length === 1, commands.scanLargeFiles.name);
    late('/h');
    await settle();
    expect(fake.callsOf(commands.scanLargeFiles).map((c) => c.args.root)).toEqual(['/picked']);
  });
});

describe('cleanup screen', () => {
  it('pages a group of 750 by 100, then 500 more, naming what is not shown', async () => {
    const items: CleanupItem[] = Array.from({ length: 750 }, (_, i) => ({
      path: `/h/c${i}`, name: `c${i}`, category: 'c', group: 'G', safety: 'safe', reason: 'r', size: 750 - i, paths: [`/h/c${i}`],
    }));
    fake.respond(commands.scanCleanup, () => items);
    await show(CleanupScreen);
    const rows = () => target.querySelectorAll('.ls-row').length;
    expect(rows()).toBe(100);
    buttonByText(t('cleanup.showMore', { count: (650).toLocaleString() }))!.click();
    flushSync();
    expect(rows()).toBe(600);
    buttonByText(t('cleanup.showMore', { count: (150).toLocaleString() }))!.click();
    flushSync();
    expect(rows()).toBe(750);
  });

  it('shows a group checkbox mixed for some, checked for all; a click on mixed selects the group', async () => {
    const item = (path: string): CleanupItem => ({ path, name: path, category: 'c', group: 'G', safety: 'safe', reason: 'r', size: 1, paths: [path] });
    fake.respond(commands.scanCleanup, () => [item('/h/a'), item('/h/b')]);
    await show(CleanupScreen);
    const head = () => target.querySelector<HTMLButtonElement>('.ls-group-head [role=checkbox]')!;
    target.querySelector<HTMLButtonElement>('.ls-row [role=checkbox]')!.click();
    flushSync();
    expect(head().getAttribute('aria-checked')).toBe('mixed');
    head().click();
    flushSync();
    expect(head().getAttribute('aria-checked')).toBe('true');
    head().click();
    flushSync();
    expect(head().getAttribute('aria-checked')).toBe('false');
    expect(buttonByText(t('common.moveToTrash'))!.disabled).toBe(true);
  });
});

describe('duplicates screen', () => {
  it('moves the keep mark to the next file when the first of a group goes', async () => {
    fake.respond(commands.shellMessage, () => 'Ok' as const);
    fake.respond(commands.recordReclaim, (a) => ({ total_bytes: a.bytes, total_ops: 1, entries: [] }));
    fake.respond(commands.trashFiles, (a) => (a.paths as string[]).map((path) => ({ path, ok: true, error: null })));
    await show(DuplicatesScreen);
    const paths = ['/h/a1', '/h/a2', '/h/a3'].map((path) => ({ path, name: path.slice(3) }));
    await feed(commands.scanDuplicates, [sent(events.dupGroup, { hash: 'a', size: 7, count: 3, paths })], ended(events.dupDone, { groups: 1, reclaimable: 14 }));
    const kept = () => [...target.querySelectorAll('.ls-row')].filter((r) => r.textContent!.includes(t('duplicates.keepOriginal')))
      .map((r) => r.querySelector('.ls-name')!.textContent);
    expect(kept()).toEqual(['a1']);
    target.querySelector<HTMLButtonElement>('.ls-row [role=checkbox]')!.click();
    flushSync();
    buttonByText(t('common.moveToTrash'))!.click();
    await until(() => fake.callsOf(commands.trashFiles).length === 1, commands.trashFiles.name);
    await settle();
    flushSync();
    expect([...target.querySelectorAll('.ls-row .ls-name')].map((n) => n.textContent)).toEqual(['a2', 'a3']);
    expect(kept()).toEqual(['a2']);
  });

  it('marks the first file of every group as kept, and only it, in the sorted order', async () => {
    await show(DuplicatesScreen);
    const group = (hash: string, size: number, ...names: string[]) =>
      sent(events.dupGroup, { hash, size, count: names.length, paths: names.map((name) => ({ path: `/h/${name}`, name })) });
    // Arrival order small, large, middle; drawn largest first.
    await feed(commands.scanDuplicates, [group('s', 1, 's1', 's2'), group('l', 9, 'l1', 'l2', 'l3'), group('m', 4, 'm1', 'm2')], ended(events.dupDone, { groups: 3, reclaimable: 0 }));
    const rows = [...target.querySelectorAll('.ls-group-head, .ls-row')].map((r) =>
      r.classList.contains('ls-group-head') ? 'head' : `${r.querySelector('.ls-name')!.textContent}${r.querySelector('.keep') ? ' kept' : ''}`);
    expect(rows).toEqual(['head', 'l1 kept', 'l2', 'l3', 'head', 'm1 kept', 'm2', 'head', 's1 kept', 's2']);
  });
});

describe('large-files screen', () => {
  it('with a filter, the head checkbox takes only the visible rows, and clears all when they are all taken', async () => {
    await show(LargeFilesScreen);
    const file = (path: string, size: number) => sent(events.largeItem, { path, name: path.split('/').pop()!, size, modified: 0 });
    await feed(commands.scanLargeFiles, [file('/h/Movies/a.mov', 3), file('/h/b.zip', 2), file('/h/c.MOV', 1)], ended(events.largeDone, { matched: 3 }));
    const rows = () => [...target.querySelectorAll<HTMLElement>('.file-row')];
    rows()[1].click(); // b.zip
    const input = target.querySelector<HTMLInputElement>('.filter input')!;
    input.value = 'MOV';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    expect(rows()).toHaveLength(2);
    expect(target.querySelector('.file-row .ls-muted')).toBeNull(); // modified 0: no date
    const head = target.querySelector<HTMLButtonElement>('.list-head [role=checkbox]')!;
    head.click();
    flushSync();
    expect(rows().map((r) => r.getAttribute('aria-pressed'))).toEqual(['true', 'true']);
    expect(target.querySelector('.ls-footer')!.textContent).toContain(t('largeFiles.selectedCount', { count: 2 }));
    head.click();
    flushSync();
    expect(target.querySelector('.ls-footer')).toBeNull();
  });

  it("a row is one control named by its text: its box shows the row's state and is no control of its own", async () => {
    await show(LargeFilesScreen);
    const file = (path: string, size: number) => sent(events.largeItem, { path, name: path.split('/').pop()!, size, modified: null });
    await feed(commands.scanLargeFiles, [file('/h/a.mov', 2), file('/h/b.zip', 1)], ended(events.largeDone, { matched: 2 }));
    const rows = [...target.querySelectorAll<HTMLElement>('.file-row')];
    rows[0].click();
    flushSync();
    expect(rows.map((r) => [r.getAttribute('role'), r.getAttribute('aria-pressed'), r.querySelector('.ls-name')!.textContent])).toEqual([
      ['button', 'true', 'a.mov'],
      ['button', 'false', 'b.zip'],
    ]);
    for (const row of rows) expect(row.querySelectorAll('button, [role], [tabindex]')).toHaveLength(0);
    expect(rows.map((r) => r.querySelector('.box[aria-hidden=true]')!.classList.contains('on'))).toEqual([true, false]);
  });

  it('a new minimum size cancels the running scan and starts another on the same root', async () => {
    await show(LargeFilesScreen);
    await until(() => fake.callsOf(commands.scanLargeFiles).length === 1, 'first scan');
    const first = fake.callsOf(commands.scanLargeFiles)[0].args;
    buttonByText('1GB')!.click();
    await until(() => fake.callsOf(commands.scanLargeFiles).length === 2, 'second scan');
    expect(fake.callsOf(commands.cancelLargeFiles).map((c) => c.args)).toEqual([{ scanId: first.scanId }]);
    expect(fake.callsOf(commands.scanLargeFiles)[1].args).toMatchObject({ root: '/h', minBytes: 1_000_000_000 });
    expect(first).toMatchObject({ root: '/h', minBytes: 100_000_000 });
  });
});

describe('developer tools screen', () => {
  it('keeps the safe clean off at 0 safe bytes and shows no simulator row without entries', async () => {
    fake.respond(commands.dockerUsage, () => ({
      status: { installed: true, running: true, message: null },
      sections: [{ key: 'volumes', label: '볼륨', count: 2, active: 0, size: 10, reclaimable: 10, risky: true }],
      safe_reclaimable: 0,
      total_reclaimable: 10,
    }));
    fake.respond(commands.xcodeUsage, () => ({ available: true, message: null, entries: [], unavailable_simulators: 4, total: 0 }));
    await show(DevToolsScreen);
    for (const box of target.querySelectorAll<HTMLButtonElement>('.option [role=checkbox]')) box.click();
    flushSync();
    expect(buttonByText(t('devtools.safeClean'))!.disabled).toBe(true);
    expect(target.textContent).toContain(t('devtools.xcodeEmptyTitle'));
    expect(target.textContent).not.toContain(t('devtools.simRowTitle', { count: 4 }));
  });

  it("puts one line in the Xcode card's place where the core finds no Xcode tools", async () => {
    fake.respond(commands.dockerUsage, () => ({ status: { installed: false, running: false, message: 'Docker가 설치되어 있지 않습니다.' }, sections: [], safe_reclaimable: 0, total_reclaimable: 0 }));
    fake.respond(commands.xcodeUsage, () => ({ available: false, message: 'Xcode 명령행 도구를 찾을 수 없습니다(macOS 전용).', entries: [], unavailable_simulators: 0, total: 0 }));
    await show(DevToolsScreen);
    await settle();
    flushSync();
    const line = target.querySelector('.xcode-line')!;
    expect(line.textContent).toBe(t('devtools.xcodeMacOnly'));
    // Nothing else of the screen names Xcode, nor its tools' message.
    expect(target.textContent!.replace(line.textContent!, '')).not.toMatch(/Xcode|macOS/);
    // The core's message in the Docker card is read as the Korean it is.
    expect(target.querySelector('.empty .desc')?.getAttribute('lang')).toBe('ko');
  });
});
