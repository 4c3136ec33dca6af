import { untrack } from 'svelte';
import { t } from '../i18n/locale.svelte';

/** What the page says politely to assistive technology, outside any notification. */
class Announcer {
  message = $state('');
  #timer: ReturnType<typeof setTimeout> | undefined;

  say(text: string): void {
    // Emptied first, so that the same words said twice are read twice.
    this.message = '';
    clearTimeout(this.#timer);
    this.#timer = setTimeout(() => (this.message = text), 100);
  }
}

export const announcer = new Announcer();

/**
 * Says a screen's result once when its scan ends: `running` is whether it runs, `result`
 * the words for what it found (null to say nothing). For a component's set-up.
 */
export function announceScanEnd(running: () => boolean, result: () => string | null): void {
  let was = untrack(running);
  $effect(() => {
    const now = running();
    if (was && !now) {
      const summary = untrack(result);
      if (summary) announcer.say(t('common.scanDone', { summary }));
    }
    was = now;
  });
}

// How long words stay unchanged before they are said: a run of clicks is said once, at its end.
const SETTLED_MS = 700;

/**
 * Says `words` politely once they have stayed the same for a moment after a change, never as
 * the component first shows them: a selection's total, once the user stops changing it. For a
 * component's set-up.
 */
export function announceSettled(words: () => string | null, quiet = SETTLED_MS): void {
  let said = untrack(words);
  $effect(() => {
    const now = words();
    if (now === null || now === said) return;
    const timer = setTimeout(() => {
      said = now;
      announcer.say(now);
    }, quiet);
    return () => clearTimeout(timer);
  });
}

/**
 * A value that follows `source` at most once per `interval` ms, its last change always
 * coming through: what a listener is told about a running scan. For a component's set-up.
 */
export function paced<T>(source: () => T, interval = 1000): { readonly value: T } {
  let value = $state(untrack(source));
  let last = -Infinity;
  $effect(() => {
    const next = source();
    const wait = last + interval - Date.now();
    if (wait <= 0) {
      value = next;
      last = Date.now();
      return;
    }
    const timer = setTimeout(() => {
      value = untrack(source);
      last = Date.now();
    }, wait);
    return () => clearTimeout(timer);
  });
  return {
    get value() {
      return value;
    },
  };
}
