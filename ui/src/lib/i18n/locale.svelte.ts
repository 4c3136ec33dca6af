import { translate, type Locale, type Params } from './t';

const KEY = 'orvane-locale';

function initialLocale(): Locale {
  try {
    const stored = localStorage.getItem(KEY);
    if (stored === 'ko' || stored === 'en') return stored;
  } catch {
    // Unreadable storage counts as nothing stored.
  }
  const lang = (typeof navigator !== 'undefined' ? navigator.language ?? '' : '').toLowerCase();
  return lang.startsWith('ko') ? 'ko' : 'en';
}

// The document's language is the page's, so that a screen reader reads it with the right voice.
function showLanguage(locale: Locale): void {
  if (typeof document !== 'undefined') document.documentElement.lang = locale;
}

class LocaleStore {
  locale = $state<Locale>(initialLocale());

  constructor() {
    showLanguage(this.locale);
  }

  set(locale: Locale): void {
    this.locale = locale;
    showLanguage(locale);
    try {
      localStorage.setItem(KEY, locale);
    } catch {
      // The choice still holds for this run.
    }
  }
}

export const localeStore = new LocaleStore();

/** The text of `key` in the current language; reading it ties the caller to language changes. */
export function t(key: string, params?: Params): string {
  return translate(localeStore.locale, key, params);
}
