import { tick } from 'svelte';

/** The focus is nowhere a key press could act on: on the page itself, or on a control that went away or turned disabled. */
export function focusIsLost(): boolean {
  const at = document.activeElement;
  if (!at || at === document.body || !at.isConnected) return true;
  return (at as HTMLButtonElement).disabled === true || at.closest('[inert]') !== null;
}

/**
 * Once the page has drawn what `work` changed, gives the focus to `target` if it
 * fell to nowhere: the next Tab then goes on from what replaced the control.
 */
export async function refocus(work: Promise<unknown> | void, target: () => HTMLElement | null | undefined): Promise<void> {
  await work;
  await tick();
  if (focusIsLost()) target()?.focus();
}

/** An attachment: the element takes the focus when it appears while the focus is nowhere. */
export function takesLostFocus(node: HTMLElement): void {
  if (focusIsLost()) node.focus();
}

/** In a list screen, where the focus goes when its control went away: the list's first item, else the body's first control. */
export function listFocusTarget(screen: HTMLElement | undefined): HTMLElement | null {
  return screen?.querySelector<HTMLElement>('.vlist [role=checkbox], .vlist [tabindex="0"], .vlist button, .ls-body button') ?? null;
}

/**
 * In a list screen, whose rescan button is away while a scan runs: when a scan ends, the
 * focus that button had goes on to the list. For a component's set-up.
 */
export function focusListAfterScan(running: () => boolean, screen: () => HTMLElement | undefined): void {
  $effect(() => {
    if (!running()) void refocus(undefined, () => listFocusTarget(screen()));
  });
}
