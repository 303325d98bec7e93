// Finds Spanish left on a rendered screen: the visible texts under an element (its text nodes and
// its placeholder, title, aria-label and alt attributes) that read as the Spanish text of a table
// key whose text in the given language is another one. Texts with placeholders are matched as
// patterns ("{{count}} temas" matches "3 temas"). The keys kept Spanish on purpose (Spanish-only,
// or in no table) are left out, and so are their texts: a text on screen does not tell which key
// drew it, and one that a kept key draws is allowed to read in Spanish.
import { flattenTable, keysWithoutTable, spanishOnlyKeys, translationTables } from '../i18n/tables';
import type { LanguageCode } from '../i18n/languages';

const ATTRIBUTES = ['placeholder', 'title', 'aria-label', 'alt'];

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Placeholders that always hold a number; the others may hold any text.
const NUMBER_PLACEHOLDERS = new Set(['count', 'n', 'total', 'current', 'copiados', 'saltados', 'playlists', 'temas',
  'faltantes', 'actualizados', 'nuevos', 'huerfanos', 'collections', 'code', 'status']);

/**
 * A text with "{{name}}" placeholders as an anchored pattern. A text whose own words are too few
 * to tell it from data ("{{a}} y {{b}}") is matched exactly.
 */
function patternOf(text: string): RegExp {
  const trimmed = text.trim();
  const pieces = trimmed.split(/\{\{\s*([^{}\s]+)\s*\}\}/);
  const words = pieces.filter((_, index) => index % 2 === 0);
  const letters = words.join('').replace(/[^\p{L}]/gu, '').length;
  if (pieces.length > 1 && letters < 4) return new RegExp(`^${escapeRegExp(trimmed)}$`);
  const source = pieces
    .map((piece, index) =>
      index % 2 === 0 ? escapeRegExp(piece) : NUMBER_PLACEHOLDERS.has(piece) ? '[\\d.,?]+' : '[\\s\\S]+?',
    )
    .join('');
  return new RegExp(`^${source}$`);
}

interface Candidate {
  spanish: RegExp;
  translated: RegExp;
}

const candidatesByLanguage = new Map<LanguageCode, Candidate[]>();

function candidatesOf(language: LanguageCode): Candidate[] {
  const known = candidatesByLanguage.get(language);
  if (known) return known;
  const spanish = flattenTable(translationTables.es);
  const translated = flattenTable(translationTables[language]);
  const kept = new Set<string>([
    ...spanishOnlyKeys.map((key) => (spanish.get(key) ?? '').trim()),
    ...Object.values(keysWithoutTable).map((text) => text.trim()),
  ]);
  const candidates: Candidate[] = [];
  for (const [key, text] of spanish) {
    if (spanishOnlyKeys.includes(key) || key in keysWithoutTable) continue;
    const other = translated.get(key);
    if (other === undefined || other.trim() === text.trim() || kept.has(text.trim())) continue;
    candidates.push({ spanish: patternOf(text), translated: patternOf(other) });
  }
  candidatesByLanguage.set(language, candidates);
  return candidates;
}

/** The visible texts under an element, trimmed, each once, in document order. */
function visibleTexts(root: HTMLElement): string[] {
  const texts = new Set<string>();
  const walker = root.ownerDocument.createTreeWalker(root, 0x1 | 0x4 /* elements and text nodes */);
  for (let node: Node | null = walker.currentNode; node; node = walker.nextNode()) {
    if (node.nodeType === 3) {
      const parent = node.parentElement;
      if (parent && (parent.tagName === 'SCRIPT' || parent.tagName === 'STYLE')) continue;
      texts.add((node.textContent ?? '').trim());
    } else if (node instanceof Element) {
      for (const name of ATTRIBUTES) {
        const value = node.getAttribute(name);
        if (value !== null) texts.add(value.trim());
      }
    }
  }
  texts.delete('');
  return [...texts];
}

/** The Spanish texts shown under `root` that `language` translates. */
export function spanishLeftovers(root: HTMLElement, language: LanguageCode): string[] {
  if (language === 'es') return [];
  const candidates = candidatesOf(language);
  return visibleTexts(root).filter((text) =>
    candidates.some((candidate) => candidate.spanish.test(text) && !candidate.translated.test(text)),
  );
}
