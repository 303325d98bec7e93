// Finds Spanish texts left on a rendered screen: every visible text (text nodes and the
// placeholder, title, aria-label and alt attributes) that equals a text of the Spanish table whose
// key reads differently in the given language. Keys kept Spanish on purpose (Spanish-only, or in
// no table) and texts that read the same in both languages are not leftovers.
import type { LanguageCode } from '../i18n/languages';
import { flattenTable, keysWithoutTable, spanishOnlyKeys, translationTables } from '../i18n/tables';

const attributes = ['placeholder', 'title', 'aria-label', 'alt'];

/** The Spanish texts that a screen in `language` must not show, each once. */
function leftoverTexts(language: LanguageCode): Set<string> {
  const spanish = flattenTable(translationTables.es);
  const other = flattenTable(translationTables[language]);
  const allowed = new Set<string>();
  for (const key of spanishOnlyKeys) allowed.add(spanish.get(key) ?? '');
  for (const text of Object.values(keysWithoutTable)) allowed.add(text);
  // A Spanish text that some key legitimately shows in this language too is not a leftover.
  for (const [key, text] of spanish) if (other.get(key) === text) allowed.add(text);
  const texts = new Set<string>();
  for (const [key, text] of spanish) {
    const translated = other.get(key);
    if (translated === undefined || translated === text) continue;
    if (allowed.has(text)) continue;
    texts.add(text);
  }
  return texts;
}

/** The visible texts under `root` that are Spanish table texts not translated into `language`. */
export function spanishLeftovers(root: HTMLElement, language: LanguageCode): string[] {
  if (language === 'es') return [];
  const wanted = leftoverTexts(language);
  const found = new Set<string>();
  const walker = root.ownerDocument.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = (node.textContent ?? '').trim();
    if (text && wanted.has(text)) found.add(text);
  }
  for (const element of [root, ...root.querySelectorAll('*')]) {
    for (const name of attributes) {
      const value = element.getAttribute(name)?.trim();
      if (value && wanted.has(value)) found.add(value);
    }
  }
  return [...found];
}
