import { invoke, listen, type Unlisten } from './client';
import { commands, events, type AvailableUpdate, type Theme, type UpdateProgressReport } from './wire';

export function getHomeDir(): Promise<string> {
  return invoke(commands.homeDir);
}

/** The folder the user picked, or null when the dialog was closed without one. */
export async function pickFolder(): Promise<string | null> {
  const answer = await invoke(commands.shellOpenDialog, { directory: true, multiple: false });
  return typeof answer === 'string' ? answer : null;
}

/**
 * Asks before a destructive action. Anything but an explicit "Ok" — the box
 * failing to open included — counts as a refusal, so a broken dialog can never
 * let a removal through.
 */
export async function confirmAction(message: string, title: string): Promise<boolean> {
  try {
    const answer = await invoke(commands.shellMessage, {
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
  return invoke(commands.shellAppVersion);
}

export function windowTheme(): Promise<Theme> {
  return invoke(commands.shellTheme);
}

export function onWindowThemeChanged(handler: (theme: Theme) => void): Promise<Unlisten> {
  return listen(events.shellThemeChanged, (payload) => handler(payload?.theme));
}

/** The newer release, or null when there is none (also when updates are disabled). */
export async function checkUpdate(): Promise<AvailableUpdate | null> {
  const answer = await invoke(commands.shellUpdateCheck, {});
  return answer ?? null;
}

export function downloadAndInstallUpdate(handle: number): Promise<null> {
  return invoke(commands.shellUpdateDownloadInstall, { handle });
}

export function onUpdateProgress(handler: (report: UpdateProgressReport) => void): Promise<Unlisten> {
  return listen(events.shellUpdateProgress, handler);
}

/** Restarts the program; answers only when the restart failed to happen. */
export function relaunch(): Promise<null> {
  return invoke(commands.shellRelaunch, {});
}
