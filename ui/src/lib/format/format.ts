// Sizes are decimal (1 KB = 1000 bytes). Ages are Korean in both languages of the page.

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'] as const;
const DAY = 86400;

export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B';
  // The exponent is taken before rounding (999,999 B is "1000.00 KB") and
  // never below 0: a fraction of a byte is still bytes.
  let e = 0;
  while (e < UNITS.length - 1 && bytes >= 1000 ** (e + 1)) e++;
  const r = bytes / 1000 ** e;
  return `${e === 0 ? Math.round(r) : r.toFixed(2)} ${UNITS[e]}`;
}

// Below U+0300 every character is composed and composes with nothing: most names pass untouched.
const MAY_COMPOSE = /[^\u0000-\u02ff]/;

/**
 * A file's name or path as the page draws it: composed (NFC). A name kept decomposed, as a Mac
 * writes Hangul and accented Latin (conjoining jamo, combining accents), is the same text as its
 * composed form and is shown as that, in the syllables of the page's typeface. For drawing and
 * reading out only: commands, keys and tooltips keep the name as the core gave it, whose bytes it is.
 */
export function formatName(text: string): string {
  return MAY_COMPOSE.test(text) ? text.normalize('NFC') : text;
}

export function percentOf(part: number, whole: number): number {
  return whole <= 0 ? 0 : (part / whole) * 100;
}

// One formatter each, made on first use: `toLocaleDateString` and `toLocaleString`
// build a new one per call, which costs more than a drawn row otherwise does.
let dates: Intl.DateTimeFormat | undefined;
let counts: Intl.NumberFormat | undefined;

function dateFormat(): Intl.DateTimeFormat {
  return (dates ??= new Intl.DateTimeFormat(undefined, { year: 'numeric', month: 'numeric', day: 'numeric' }));
}

/**
 * Makes the formatters ahead of their first use: the web view's first date formatter loads the
 * calendar's data, about 20 ms.
 */
export function prepareFormats(): void {
  dateFormat();
  groupDigits(0);
}

export function formatDate(seconds: number | null | undefined): string {
  if (seconds == null || !Number.isFinite(seconds)) return '';
  const date = new Date(seconds * 1000);
  // Past the calendar's range the formatter throws where `toLocaleDateString` says so.
  if (Number.isNaN(date.getTime())) return date.toLocaleDateString();
  return dateFormat().format(date);
}

/** A count in the web view's digit grouping (12,345). */
export function groupDigits(n: number): string {
  counts ??= new Intl.NumberFormat();
  return counts.format(n);
}

function ageInDays(seconds: number, now: number): number {
  return Math.max(0, now - seconds) / DAY;
}

function nowSeconds(): number {
  return Date.now() / 1000;
}

export function relativeAge(seconds: number | null | undefined, now = nowSeconds()): string {
  if (seconds == null || !Number.isFinite(seconds)) return '';
  const days = ageInDays(seconds, now);
  if (days < 1) return '오늘';
  if (days < 2) return '어제';
  if (days < 30) return `${Math.floor(days)}일 전`;
  const months = days / 30;
  const years = Math.floor(days / 365);
  // From 360 days on the month count reaches 12 while whole years are still 0;
  // "12개월 전" is true there, "0년 전" would not be.
  if (months < 12 || years === 0) return `${Math.floor(months)}개월 전`;
  return `${years}년 전`;
}

export type Freshness = 'fresh' | 'warm' | 'stale' | 'cold';

export function freshness(seconds: number | null | undefined, now = nowSeconds()): Freshness {
  if (seconds == null || !Number.isFinite(seconds)) return 'warm';
  const days = ageInDays(seconds, now);
  if (days < 30) return 'fresh';
  if (days < 180) return 'warm';
  if (days < 365) return 'stale';
  return 'cold';
}
