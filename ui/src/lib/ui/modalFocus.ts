const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]';

/** The elements of `root` that Tab reaches, in document order. */
export function tabStops(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (node) => node.tabIndex >= 0 && !(node as HTMLButtonElement).disabled && shown(node),
  );
}

// The dialog's hidden steps keep their controls in the document, out of sight.
function shown(node: HTMLElement): boolean {
  if (node.closest('[inert], [aria-hidden="true"]')) return false;
  const style = getComputedStyle(node);
  return style.visibility !== 'hidden' && style.display !== 'none' && node.getClientRects().length > 0;
}

/**
 * Makes everything in the document but `keep` and its ancestors inert, except
 * the notifications, which stay above dialogs and keep being announced. Gives
 * back the function that undoes it.
 */
export function makeRestInert(keep: HTMLElement): () => void {
  const made: HTMLElement[] = [];
  for (let node: HTMLElement | null = keep; node && node !== document.body; node = node.parentElement) {
    const parent: HTMLElement | null = node.parentElement;
    if (!parent) break;
    for (const sibling of Array.from(parent.children) as Element[]) {
      if (sibling === node || !(sibling instanceof HTMLElement) || sibling.inert) continue;
      if (sibling.matches('script, style, [data-stays-live]')) continue;
      sibling.inert = true;
      made.push(sibling);
    }
  }
  return () => {
    for (const node of made) node.inert = false;
  };
}
