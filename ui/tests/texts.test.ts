import { afterEach, describe, expect, it, vi } from 'vitest';
import { en } from '../src/lib/i18n/en';
import { ko } from '../src/lib/i18n/ko';
import { langOf } from '../src/lib/i18n/lang';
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
    expect(keys(ko)).toHaveLength(259);
  });

  const texts = (tree: object, prefix = ''): [string, string][] =>
    Object.entries(tree).flatMap(([k, v]) => (typeof v === 'string' ? [[`${prefix}${k}`, v]] : texts(v, `${prefix}${k}.`)));

  // The Xcode card stands only where the core finds Xcode's tools; elsewhere its one line says the
  // card is for macOS. Every other text is read on this system and names its things.
  it.each([
    ['ko', ko],
    ['en', en],
  ])('%s names no macOS place or program outside the Xcode card', (_, tree) => {
    const macOnly = /\b(mac|macos|macintosh|finder|xcode)\b|system settings|docker desktop|full disk access|privacy & security|library\/|x-apple|맥|파인더|시스템 설정|전체 디스크|개인정보 보호/i;
    const named = texts(tree).filter(([key, text]) => !key.startsWith('devtools.xcode') && macOnly.test(text));
    expect(named).toEqual([]);
    expect(translate(tree === ko ? 'ko' : 'en', 'devtools.xcodeMacOnly')).toMatch(/^Xcode .*macOS/);
  });

  it('holds no Hangul in English, so that only Korean texts are marked Korean', () => {
    expect(texts(en).filter(([, text]) => langOf(text))).toEqual([]);
    expect(texts(ko).filter(([, text]) => /[가-힣]/.test(text) && !langOf(text))).toEqual([]);
  });
});

describe('langOf', () => {
  it.each([
    ["'/h/문서' 을(를) 읽을 수 없습니다: Permission denied (os error 13)", 'ko'],
    // A name copied from a Mac keeps its syllables as conjoining jamo.
    ['\u1106\u1161\u11a8', 'ko'],
    ['Cannot connect to the Docker daemon at unix:///var/run/docker.sock.', undefined],
    ['', undefined],
    [null, undefined],
  ])('%j -> %s', (text, lang) => {
    expect(langOf(text)).toBe(lang);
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
