/** The accessible name of a listed item's checkbox: its name, then where it is. */
export function itemName(name: string, path: string): string {
  return `${name} · ${path}`;
}
