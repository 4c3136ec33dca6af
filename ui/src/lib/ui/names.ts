import { formatName } from '../format/format';

/**
 * The accessible name of a listed item's checkbox: its name, what the row tells of it besides
 * (its size, its safety), then where it is.
 */
export function itemName(name: string, path: string, details: readonly string[] = []): string {
  return [formatName(name), ...details, formatName(path)].join(' · ');
}
