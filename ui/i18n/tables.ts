// The six translation tables, one JSON file per language under ./locales. Each table is the single
// resource "translation" of its language: namespaces at the top, nested objects below, and a key's
// full name is its path joined with "." ("desktop.nav.music").
import de from './locales/de.json';
import en from './locales/en.json';
import es from './locales/es.json';
import fr from './locales/fr.json';
import it from './locales/it.json';
import pt from './locales/pt.json';
import type { LanguageCode } from './languages';

/** A table or one of its namespaces: texts and nested objects. */
export interface TranslationTree {
  [segment: string]: string | TranslationTree;
}

export const translationTables: Readonly<Record<LanguageCode, TranslationTree>> = {
  es,
  pt,
  de,
  en,
  fr,
  it,
};

/** The tables in the shape the translation library takes them. */
export const translationResources = Object.fromEntries(
  Object.entries(translationTables).map(([code, table]) => [code, { translation: table }]),
) as Record<LanguageCode, { translation: TranslationTree }>;

/**
 * Keys that only the Spanish table holds. The other languages show their Spanish text through the
 * fallback, so these must never be added to the other five tables.
 */
export const spanishOnlyKeys: readonly string[] = [
  'common.retry',
  'common.cancel',
  'common.save',
  'common.close',
  'common.loading',
  'common.error',
  'common.noResults',
  'music.title',
  'music.fileNotFound',
];

/**
 * Keys that no table holds: the screens look them up with their Spanish default at the call
 * (`t(key, default)`), so that default shows in every language. Listed here with that default so
 * that callers use the same key and text; do not add them to any table.
 */
export const keysWithoutTable: Readonly<Record<string, string>> = {
  'common.cancelar': 'Cancelar',
  'common.cerrar': 'Cerrar',
  'common.limpiar': 'Limpiar',
  'music.col_cancion': 'Canción',
  'sessions.menu_reproducir': 'Reproducir',
  'editSong.titulo': 'Editar Canción',
  'editSong.crear_ejercicio': 'Crear Ejercicio',
  'editSong.linea1': 'Línea 1',
  'editSong.linea2': 'Línea 2',
  'editSong.info': 'Info adicional',
  'editSong.tipo': 'Tipo de Ejercicio',
  'editSong.crear': 'Crear',
  'editSong.obligatorio': 'Campos obligatorios',
};

/** Every key of a table with its text, in the table's order ("desktop.nav.music" → "Músicas"). */
export function flattenTable(tree: TranslationTree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [segment, value] of Object.entries(tree)) {
    const key = prefix + segment;
    if (typeof value === 'string') out.set(key, value);
    else for (const [inner, text] of flattenTable(value, key + '.')) out.set(inner, text);
  }
  return out;
}

/** The names of the "{{name}}" placeholders of a text, each once, sorted. */
export function placeholdersOf(text: string): string[] {
  const names = new Set<string>();
  for (const match of text.matchAll(/\{\{\s*([^{}\s]+)\s*\}\}/g)) names.add(match[1]);
  return [...names].sort();
}
