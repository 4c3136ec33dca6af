import { en } from './en';
import { ko } from './ko';

export type Locale = 'ko' | 'en';
export type Params = Record<string, string | number>;

type Tree = { readonly [key: string]: string | Tree };

const trees: Record<Locale, Tree> = { ko, en };

function lookup(tree: Tree, key: string): string | undefined {
  let node: string | Tree | undefined = tree;
  for (const part of key.split('.')) {
    if (typeof node !== 'object' || !Object.hasOwn(node, part)) return undefined;
    node = node[part];
  }
  return typeof node === 'string' ? node : undefined;
}

const PLACEHOLDER = /\{(\w+)\}/g;

/**
 * The text of `key` in `locale`, else in Korean, else the key itself, with
 * every {name} that `params` holds replaced in one pass: an inserted value is
 * never scanned again, so a path containing "{size}" shows as written.
 */
export function translate(locale: Locale, key: string, params?: Params): string {
  const text = lookup(trees[locale], key) ?? lookup(trees.ko, key) ?? key;
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : whole,
  );
}
