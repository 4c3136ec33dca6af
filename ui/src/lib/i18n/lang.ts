// The language of texts that are not looked up in the dictionary: the core's messages and labels,
// which are Korean in both languages of the page, and the page's few fixed Korean texts. Marked, a
// screen reader reads them as Korean inside the English page.

/** Hangul syllables and jamo, in every block of them. */
const HANGUL = /[\u1100-\u11ff\u3130-\u318f\ua960-\ua97f\uac00-\ud7a3\ud7b0-\ud7ff]/;

/**
 * "ko" for a text that holds Hangul; nothing for one that holds none, such as the page's own text in
 * English or a tool's English output the core passes on, which keeps the language around it. The
 * English dictionary holds no Hangul, so any text of the page may be given.
 */
export function langOf(text: string | null | undefined): 'ko' | undefined {
  return text && HANGUL.test(text) ? 'ko' : undefined;
}
