import { afterEach, describe, expect, it, vi } from 'vitest';
import { en } from '../src/lib/i18n/en';
import { ko } from '../src/lib/i18n/ko';
import { translate } from '../src/lib/i18n/t';

function keys(tree: object, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([k, v]) =>
    typeof v === 'string' ? [`${prefix}${k}`] : keys(v, `${prefix}${k}.`),
  );
}

describe('dictionary', () => {
  it('has the same keys in both languages, every value a string', () => {
    expect(keys(en).sort()).toEqual(keys(ko).sort());
    expect(Object.keys(ko)).toHaveLength(12);
    expect(keys(ko)).toHaveLength(260);
  });
});

describe('translate', () => {
  it.each([
    ['en', 'overview.freeSpace', { size: '12.3 GB' }, '12.3 GB free'],
    ['ko', 'overview.freeSpace', { size: '12.3 GB' }, '12.3 GB 여유'],
    ['ko', 'cleanup.selectedSummary', { count: 2 }, '선택 2개 · {size}'],
    ['en', 'cleanup.selectedSummary', { count: 2, size: '1 B' }, '2 selected · 1 B'],
    ['ko', 'cleanup', undefined, 'cleanup'],
    ['en', 'no.such.key', undefined, 'no.such.key'],
    ['en', 'cleanup.selectedSummary.deeper', undefined, 'cleanup.selectedSummary.deeper'],
    ['ko', 'cleanup.confirmDelete', { count: 3, size: '2 MB' }, '영구 삭제하면 복구할 수 없습니다.\n선택한 3개 항목(2 MB)을 영구 삭제할까요?'],
    // Without values nothing is replaced; a value is never scanned again.
    ['en', 'overview.freeSpace', undefined, '{size} free'],
    ['en', 'overview.freeSpace', { size: '{size}/{count}' }, '{size}/{count} free'],
    ['en', 'overview.ofTotal', { total: 0 }, '/ 0 used'],
    // Inherited object members are not placeholder values.
    ['en', 'overview.freeSpace', {}, '{size} free'],
  ] as const)('%s %s %j -> %j', (locale, key, params, text) => {
    expect(translate(locale, key, params as Record<string, string | number> | undefined)).toBe(text);
  });

  it('leaves braces that are not placeholders alone', () => {
    // No dictionary entry has these forms; check the pattern on a key that is its own text.
    expect(translate('en', '{a b} {} {{size}}', { size: 'X', 'a b': 'Y' })).toBe('{a b} {} {X}');
  });

  it('falls back to Korean for a key missing in English', () => {
    const { common } = en as unknown as { common: Record<string, string> };
    const saved = common.rescan;
    delete common.rescan;
    try {
      expect(translate('en', 'common.rescan')).toBe('다시 스캔');
    } finally {
      common.rescan = saved;
    }
  });
});

describe('LocaleStore start-up choice', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
    localStorage.clear();
  });

  async function startWith(stored: string | null, language: string | undefined) {
    localStorage.clear();
    if (stored !== null) localStorage.setItem('orvane-locale', stored);
    vi.stubGlobal('navigator', { language });
    vi.resetModules();
    return (await import('../src/lib/i18n/locale.svelte')).localeStore;
  }

  it.each([
    ['en', 'ko-KR', 'en'],
    ['ko', 'en-US', 'ko'],
    ['fr', 'fr-FR', 'en'],
    [null, 'ko', 'ko'],
    [null, 'KO-kr', 'ko'],
    [null, 'en-GB', 'en'],
    [null, undefined, 'en'],
  ])('stored %s, system %s -> %s', async (stored, language, locale) => {
    expect((await startWith(stored, language)).locale).toBe(locale);
  });

  it('remembers a choice and switches t at once', async () => {
    const store = await startWith(null, 'ko');
    const { t } = await import('../src/lib/i18n/locale.svelte');
    expect(t('nav.settings')).toBe('설정');
    store.set('en');
    expect(t('nav.settings')).toBe('Settings');
    expect(localStorage.getItem('orvane-locale')).toBe('en');
  });
});
