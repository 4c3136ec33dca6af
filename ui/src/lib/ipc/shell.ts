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

/** A newer release offered by the window's update facility. */
export interface AvailableUpdate {
  handle: number;
  version: string;
  current_version: string;
  notes: string;
  pub_date: string | null;
}

/** What the facility reports while it downloads, in this order: one Started, Progress, one Finished. */
export type UpdateProgressReport =
  | { handle: number; event: 'Started'; content_length: number | null }
  | { handle: number; event: 'Progress'; chunk_length: number }
  | { handle: number; event: 'Finished' };

/** The newer release, or null when there is none (also when updates are disabled). */
export async function checkUpdate(): Promise<AvailableUpdate | null> {
  const answer = await invoke<AvailableUpdate | null>('shell:update_check', {});
  return answer ?? null;
}

export function downloadAndInstallUpdate(handle: number): Promise<unknown> {
  return invoke('shell:update_download_install', { handle });
}

export function onUpdateProgress(handler: (report: UpdateProgressReport) => void): Promise<Unlisten> {
  return listen<UpdateProgressReport>('shell:update-progress', handler);
}

/** Restarts the program; answers only when the restart failed to happen. */
export function relaunch(): Promise<unknown> {
  return invoke('shell:relaunch', {});
}
