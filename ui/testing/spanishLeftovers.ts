// Finds Spanish left on a screen shown in another language: the visible texts under an element
// (its text nodes, each element's whole text, and the placeholder, title, aria-label and alt
// attributes) that are the text of a key of the Spanish table whose text in that language is
// another one. Allowed Spanish stays out: the keys only the Spanish table holds and the keys no
// table holds, and every text that the language's own table also uses. A text with placeholders
// matches what it renders ("Se descargaron {{n}} notas" finds "Se descargaron 3 notas") when its
// fixed words hold at least four letters, so that a bare joiner (" y ") never finds data.
import type { LanguageCode } from '../i18n/languages';
import { flattenTable, keysWithoutTable, spanishOnlyKeys, translationTables } from '../i18n/tables';

const shownAttributes = ['placeholder', 'title', 'aria-label', 'alt'] as const;
const placeholder = /\{\{[^{}]*\}\}/g;
const hasPlaceholder = /\{\{[^{}]*\}\}/;
const countPlaceholder = /^\{\{\s*(count|n|total|\w*_count|num\w*)\s*\}\}$/i;

const normalise = (text: string) => text.replace(/\s+/g, ' ').trim();

interface Leftovers {
  exact: Set<string>;
  patterns: RegExp[];
}

const cache = new Map<LanguageCode, Leftovers>();

function leftoversOf(language: LanguageCode): Leftovers {
  const known = cache.get(language);
  if (known) return known;
  const spanish = flattenTable(translationTables.es);
  const target = flattenTable(translationTables[language]);
  const allowedKeys = new Set([...spanishOnlyKeys, ...Object.keys(keysWithoutTable)]);
  // Texts that may show in this language: its own table's, and the allowed Spanish ones.
  const allowed = new Set<string>([...target.values()].map(normalise));
  for (const key of spanishOnlyKeys) {
    const text = spanish.get(key);
    if (text !== undefined) allowed.add(normalise(text));
  }
  for (const text of Object.values(keysWithoutTable)) allowed.add(normalise(text));

  const exact = new Set<string>();
  const patterns: RegExp[] = [];
  for (const [key, raw] of spanish) {
    if (allowedKeys.has(key)) continue;
    const text = normalise(raw);
    const translated = target.get(key);
    if (text === '' || (translated !== undefined && normalise(translated) === text)) continue;
    if (allowed.has(text)) continue;
    if (!hasPlaceholder.test(text)) {
      exact.add(text);
      continue;
    }
    const fixed = text.replace(placeholder, '');
    if ((fixed.match(/\p{L}/gu) ?? []).length < 4) continue;
    // A count ("{{count}} temas") renders as digits, so "Mis temas" is data, not that text.
    const names = [...text.matchAll(placeholder)].map((match) => match[0]);
    const source = text
      .split(placeholder)
      .map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))
      .reduce((joined, part, index) => joined + (countPlaceholder.test(names[index - 1]) ? '[\\d.,]+' : '.+?') + part);
    patterns.push(new RegExp(`^${source}$`, 'u'));
  }
  const found = { exact, patterns };
  cache.set(language, found);
  return found;
}

/** Whether an element is left out of the visible texts: hidden, or script and style. */
function isHidden(element: Element): boolean {
  if (['SCRIPT', 'STYLE', 'TEMPLATE', 'NOSCRIPT'].includes(element.tagName)) return true;
  if (element.hasAttribute('hidden')) return true;
  const style = (element as HTMLElement).style;
  return style?.display === 'none' || style?.visibility === 'hidden';
}

/** The visible texts under `root`, in document order, each once. */
function visibleTexts(root: HTMLElement): string[] {
  const texts: string[] = [];
  const add = (text: string | null | undefined) => {
    const clean = normalise(text ?? '');
    if (clean !== '') texts.push(clean);
  };
  const visit = (element: Element) => {
    if (isHidden(element)) return;
    for (const name of shownAttributes) add(element.getAttribute(name));
    if (element.children.length > 0) add(element.textContent);
    for (const child of element.childNodes) {
      if (child.nodeType === child.TEXT_NODE) add(child.textContent);
      else if (child.nodeType === child.ELEMENT_NODE) visit(child as Element);
    }
  };
  visit(root);
  return [...new Set(texts)];
}

/**
 * The visible texts under `root` that are Spanish left untranslated in `language`: each is the
 * text of a key of the Spanish table whose text in `language` differs (or is missing), other than
 * the keys kept Spanish-only or in no table. Empty in Spanish.
 */
export function spanishLeftovers(root: HTMLElement, language: LanguageCode): string[] {
  if (language === 'es') return [];
  const { exact, patterns } = leftoversOf(language);
  return visibleTexts(root).filter((text) => exact.has(text) || patterns.some((p) => p.test(text)));
}
