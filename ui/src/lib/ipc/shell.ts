import { invoke, listen, type Unlisten } from './client';

export type Theme = 'light' | 'dark';

export function getHomeDir(): Promise<string> {
  return invoke<string>('home_dir');
}

/** The folder the user picked, or null when the dialog was closed without one. */
export async function pickFolder(): Promise<string | null> {
  const answer = await invoke<unknown>('shell:open_dialog', { directory: true, multiple: false });
  return typeof answer === 'string' ? answer : null;
}

/**
 * Asks before a destructive action. Anything but an explicit "Ok" — the box
 * failing to open included — counts as a refusal, so a broken dialog can never
 * let a removal through.
 */
export async function confirmAction(message: string, title: string): Promise<boolean> {
  try {
    const answer = await invoke<unknown>('shell:message', {
      message,
      title,
      kind: 'warning',
      buttons: 'OkCancel',
    });
    return answer === 'Ok';
  } catch {
    return false;
  }
}

export function openUrl(url: string): Promise<unknown> {
  return invoke('shell:open_url', { url });
}

export function appVersion(): Promise<string> {
  return invoke<string>('shell:app_version');
}

export function windowTheme(): Promise<unknown> {
  return invoke('shell:theme');
}

export function onWindowThemeChanged(handler: (theme: unknown) => void): Promise<Unlisten> {
  return listen<{ theme?: unknown } | null>('shell:theme-changed', (payload) =>
    handler(payload?.theme),
  );
}
