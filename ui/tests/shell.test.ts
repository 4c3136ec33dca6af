import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { commands } from '../src/lib/ipc/wire';
import { installFakeBridge, settle, type FakeBridge } from './fakeBridge';

let fake: FakeBridge;
let app: Record<string, unknown> | undefined;
// Loaded afresh with the shell: module state (texts, theme, onboarding) is read at load.
let svelte: typeof import('svelte');
const flushSync = () => svelte.flushSync();
let target: HTMLElement;

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('orvane-locale', 'ko');
  vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {} }));
  fake = installFakeBridge();
  fake.respond(commands.shellTheme, () => 'light' as const);
  fake.respond(commands.getReclaimHistory, () => ({ total_bytes: 0, total_ops: 0, entries: [] }));
  fake.respond(commands.shellAppVersion, () => '1.1.0');
  fake.respond(commands.checkFullDiskAccess, () => true);
  target = document.createElement('div');
  document.body.appendChild(target);
});

afterEach(() => {
  if (app) svelte.unmount(app);
  app = undefined;
  target.remove();
  fake.uninstall();
  vi.unstubAllGlobals();
  vi.resetModules();
});

async function start() {
  vi.resetModules();
  svelte = await import('svelte');
  const { default: AppShell } = await import('../src/shell/AppShell.svelte');
  app = svelte.mount(AppShell, { target });
  flushSync();
  await settle();
  // The onboarding opens over the first frame, not in it.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  flushSync();
}

const panes = () => [...target.querySelectorAll<HTMLElement>('.pane')].map((p) => p.dataset.pane);
const visible = () => [...target.querySelectorAll<HTMLElement>('.pane:not(.hidden)')].map((p) => p.dataset.pane);
const title = () => target.querySelector('.topbar h1')!.textContent;

function clickNav(text: string) {
  const button = [...target.querySelectorAll<HTMLButtonElement>('.nav-item')].find((b) => b.textContent?.trim() === text);
  if (!button) throw new Error(`no navigation item ${text}`);
  button.click();
  flushSync();
}

describe('AppShell', () => {
  it('creates panes on first visit and keeps them mounted', async () => {
    await start();
    expect(panes()).toEqual(['overview']);
    expect(fake.callsOf(commands.getReclaimHistory)).toHaveLength(1);
    expect(fake.callsOf(commands.shellTheme)).toHaveLength(1);

    clickNav('디스크 트리');
    clickNav('정리');
    clickNav('디스크 트리');
    expect(panes()).toEqual(['overview', 'tree', 'cleanup']);
    expect(visible()).toEqual(['tree']);

    clickNav('큰 파일');
    expect(title()).toBe('큰 파일');
    clickNav('설정');
    expect(title()).toBe('설정');
    expect(target.querySelector('[data-pane="settings"] .scroll-pane')).not.toBeNull();
  });

  it('opens onboarding on the first start; closing it with Escape marks it done', async () => {
    await start();
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(localStorage.getItem('orvane.onboarded.v1')).toBe('1');
  });

  it('gives the focus to the screen, not to the page, when the first-start dialog closes', async () => {
    await start();
    expect(document.activeElement?.closest('[role=dialog]')).not.toBeNull();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    await settle();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    // jsdom lays nothing out, so no control counts as shown there: the screen's title takes it.
    expect(document.activeElement).toBe(target.querySelector('.topbar h1'));
  });

  it("switches every text to English at once, and the document's language with it", async () => {
    localStorage.setItem('orvane.onboarded.v1', '1');
    document.documentElement.lang = 'xx';
    await start();
    expect(document.documentElement.lang).toBe('ko');
    clickNav('설정');
    await settle();
    expect(target.querySelector('.version')?.textContent).toBe('v1.1.0');
    const english = [...target.querySelectorAll<HTMLButtonElement>('[role="radio"]')].find((b) => b.textContent?.trim() === 'English')!;
    english.click();
    flushSync();
    expect(title()).toBe('Settings');
    expect(target.querySelector('.sidebar')?.textContent).toContain('Large Files');
    expect(document.documentElement.lang).toBe('en');
    // Each language is named in itself, and read so.
    const names = [...target.querySelectorAll<HTMLButtonElement>('[role="radio"]')].filter((b) => b.lang);
    expect(names.map((b) => [b.textContent?.trim(), b.lang])).toEqual([
      ['한국어', 'ko'],
      ['English', 'en'],
    ]);
  });

  it('renders core text as text, never as markup', async () => {
    localStorage.setItem('orvane.onboarded.v1', '1');
    await start();
    const { toasts } = await import('../src/lib/ui/toast.svelte');
    toasts.error('<img src=x onerror=alert(1)>/Users/u/<b>x</b>');
    flushSync();
    const message = document.querySelector('.toast .message')!;
    expect(message.textContent).toBe('<img src=x onerror=alert(1)>/Users/u/<b>x</b>');
    expect(message.querySelector('img, b')).toBeNull();
  });

  it('runs the access check once on reaching the last step, and again only on refresh', async () => {
    fake.respond(commands.checkFullDiskAccess, () => {
      throw new Error('probe failed');
    });
    await start();
    const dialog = () => document.querySelector('[role="dialog"]')!;
    const press = (text: string) => {
      [...dialog().querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text)!.click();
      flushSync();
    };
    press('다음');
    press('다음');
    await settle();
    expect(fake.callsOf(commands.checkFullDiskAccess)).toHaveLength(1);
    expect(dialog().textContent).toContain('확인 불가');

    fake.respond(commands.checkFullDiskAccess, () => true);
    press('새로고침');
    await settle();
    expect(fake.callsOf(commands.checkFullDiskAccess)).toHaveLength(2);
    expect(dialog().textContent).toContain('홈 폴더를 읽을 수 있음');

    press('이전');
    press('다음');
    await settle();
    expect(fake.callsOf(commands.checkFullDiskAccess)).toHaveLength(2);
  });

  it('shows a readable home as granted, and its buttons open nothing outside', async () => {
    await start();
    const dialog = () => document.querySelector('[role="dialog"]')!;
    const buttons = () => [...dialog().querySelectorAll<HTMLButtonElement>('.step:not(.off) button')];
    for (let i = 0; i < 2; i++) {
      [...dialog().querySelectorAll<HTMLButtonElement>('.foot button')].at(-1)!.click();
      flushSync();
    }
    await settle();
    flushSync();
    expect(dialog().querySelector('.step:not(.off) .badge.safe')?.textContent?.trim()).toBe('홈 폴더를 읽을 수 있음');
    for (const b of buttons()) b.click();
    await settle();
    expect(fake.callsOf(commands.shellOpenUrl)).toEqual([]);
  });

  it('shows "system" until a theme is picked, and "system" forgets the stored one', async () => {
    localStorage.setItem('orvane.onboarded.v1', '1');
    await start();
    clickNav('설정');
    const tab = (text: string) =>
      [...target.querySelectorAll<HTMLButtonElement>('[role="radio"]')].find((b) => b.textContent?.trim() === text)!;
    expect(tab('시스템').getAttribute('aria-checked')).toBe('true');
    tab('다크').click();
    flushSync();
    expect([localStorage.getItem('theme'), document.documentElement.dataset.theme]).toEqual(['dark', 'dark']);
    expect(tab('다크').getAttribute('aria-checked')).toBe('true');
    tab('시스템').click();
    flushSync();
    expect([localStorage.getItem('theme'), document.documentElement.dataset.theme]).toEqual([null, 'light']);
    expect(tab('시스템').getAttribute('aria-checked')).toBe('true');
  });
});
