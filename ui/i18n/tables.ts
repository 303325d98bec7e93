// The six translation tables. Each table is the single resource "translation" of its language:
// namespaces at the top, nested objects below, and a key's full name is its path joined with "."
// ("desktop.nav.music"). Every namespace keeps its six texts in a folder of its own,
// ./locales/<namespace>/<language>.json, so the texts of one screen are found and changed together.
import { supportedLanguages, type LanguageCode } from './languages';

/** A table or one of its namespaces: texts and nested objects. */
export interface TranslationTree {
  [segment: string]: string | TranslationTree;
}

const namespaceFiles = import.meta.glob<TranslationTree>('./locales/*/*.json', {
  eager: true,
  import: 'default',
});

/** Assembles one language's table from its namespace files, namespaces in alphabetical order. */
function tableOf(language: LanguageCode): TranslationTree {
  const table: TranslationTree = {};
  for (const path of Object.keys(namespaceFiles).sort()) {
    const [, namespace, file] = /^\.\/locales\/([^/]+)\/([^/]+)\.json$/.exec(path) ?? [];
    if (file === language && namespace) table[namespace] = namespaceFiles[path];
  }
  return table;
}

export const translationTables: Readonly<Record<LanguageCode, TranslationTree>> =
  Object.fromEntries(supportedLanguages.map((code) => [code, tableOf(code)])) as Record<
    LanguageCode,
    TranslationTree
  >;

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
