import { onWindowThemeChanged, windowTheme } from '../ipc/shell';
import type { Theme } from '../ipc/wire';

const KEY = 'theme';
const DARK_QUERY = '(prefers-color-scheme: dark)';

function isTheme(value: unknown): value is Theme {
  return value === 'light' || value === 'dark';
}

function rootTheme(): Theme {
  const attr = document.documentElement.getAttribute('data-theme');
  return isTheme(attr) ? attr : 'light';
}

function storedKeyPresent(): boolean {
  try {
    return localStorage.getItem(KEY) !== null;
  } catch {
    return false;
  }
}

function systemPrefersDark(): boolean {
  try {
    return matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

/**
 * Two modes: following (no stored choice; the system appearance and the
 * window's theme decide, the later report wins) and picked (the stored choice
 * decides and outside changes are ignored).
 */
class ThemeStore {
  current = $state<Theme>(rootTheme());
  userPicked = $state(storedKeyPresent());
  #started = false;

  async init(): Promise<void> {
    if (this.#started) return;
    this.#started = true;
    try {
      matchMedia(DARK_QUERY).addEventListener('change', (e) => {
        if (!this.userPicked) this.#apply(e.matches ? 'dark' : 'light');
      });
    } catch {
      // No media queries: nothing to follow.
    }
    try {
      const theme = await windowTheme();
      if (!this.userPicked && isTheme(theme)) this.#apply(theme);
    } catch {
      // Outside the window, or the window cannot tell: the media query still applies.
    }
    try {
      await onWindowThemeChanged((theme) => {
        if (!this.userPicked && isTheme(theme)) this.#apply(theme);
      });
    } catch {
      // As above.
    }
  }

  set(theme: Theme): void {
    try {
      localStorage.setItem(KEY, theme);
    } catch {
      // The choice still holds for this run.
    }
    this.userPicked = true;
    this.#apply(theme);
  }

  toggle(): void {
    this.set(this.current === 'dark' ? 'light' : 'dark');
  }

  reset(): void {
    try {
      localStorage.removeItem(KEY);
    } catch {
      // Nothing stored that could be removed.
    }
    this.userPicked = false;
    this.#apply(systemPrefersDark() ? 'dark' : 'light');
  }

  #apply(theme: Theme): void {
    document.documentElement.setAttribute('data-theme', theme);
    this.current = theme;
  }
}

export const themeStore = new ThemeStore();
