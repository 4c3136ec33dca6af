import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { commands, events } from '../src/lib/ipc/wire';
import { installFakeBridge, settle, type FakeBridge } from './fakeBridge';
import themeInit from '../src/theme-init.js?raw';


/** A media query whose answer the test flips, with its change listeners. */
function stubSystem(dark: boolean) {
  const listeners: ((e: { matches: boolean }) => void)[] = [];
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: (e: { matches: boolean }) => void) => listeners.push(l),
  };
  vi.stubGlobal('matchMedia', () => query);
  return {
    flip(next: boolean) {
      dark = next;
      listeners.forEach((l) => l({ matches: next }));
    },
  };
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.resetModules();
});

describe('the pre-paint theme script', () => {
  it.each([
    [null, true, 'dark'],
    [null, false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
  ])('stored %s, system dark %s -> %s', (stored, dark, theme) => {
    if (stored) localStorage.setItem('theme', stored);
    stubSystem(dark);
    new Function(themeInit)();
    expect(document.documentElement.getAttribute('data-theme')).toBe(theme);
  });

  it('starts light when storage cannot be read', () => {
    stubSystem(true);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    new Function(themeInit)();
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });
});

describe('ThemeStore', () => {
  let fake: FakeBridge;
  beforeEach(() => (fake = installFakeBridge()));
  afterEach(() => fake.uninstall());

  async function load() {
    vi.resetModules();
    return (await import('../src/lib/theme/theme.svelte')).themeStore;
  }

  it('follows the system and the window until the user picks, then ignores both', async () => {
    const system = stubSystem(false);
    fake.respond(commands.shellTheme, () => 'dark' as const);
    document.documentElement.setAttribute('data-theme', 'light');
    const theme = await load();
    await theme.init();
    await settle();
    expect(theme.current).toBe('dark');
    fake.emit(events.shellThemeChanged, { theme: 'light' });
    expect(theme.current).toBe('light');
    system.flip(true);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');

    theme.toggle();
    expect([theme.current, theme.userPicked, localStorage.getItem('theme')]).toEqual(['light', true, 'light']);
    system.flip(true);
    fake.emit(events.shellThemeChanged, { theme: 'dark' });
    expect(theme.current).toBe('light');

    theme.reset();
    expect([theme.current, theme.userPicked, localStorage.getItem('theme')]).toEqual(['dark', false, null]);
  });

  it('still follows the system when the window cannot be asked', async () => {
    fake.uninstall();
    const system = stubSystem(false);
    const theme = await load();
    await theme.init();
    system.flip(true);
    expect(theme.current).toBe('dark');
  });
});
