// The catalogue tables that song editing reads and writes, besides the exercise, link and theory
// tables of theoryFields.ts. Table names reach statements only from these constants.
export { EXERCISES_TABLE, SONG_EXERCISE_LINKS_TABLE, THEORY_TABLE } from './theoryFields';

export const SONGS_TABLE = 'kir_temas';
export const COLLECTIONS_TABLE = 'kir_procedencias';
export const EXERCISE_TYPES_TABLE = 'teo_tiposejercicios_esp';
export const SESSION_ITEMS_TABLE = 'kir_temasclases';
export const SESSIONS_TABLE = 'kir_clases';

/** The four lookup tables whose values the song form creates and renames. */
export const lookupTables = ['kir_interpretes', 'kir_idiomas', 'kir_lineas1', 'kir_lineas2'] as const;

export type LookupTable = (typeof lookupTables)[number];

/** Throws unless `table` is one of the four lookup tables: no other name ever reaches a statement. */
export function assertLookupTable(table: unknown): asserts table is LookupTable {
  if (!(lookupTables as readonly unknown[]).includes(table)) {
    throw new Error(`tabla de valores no permitida: ${JSON.stringify(table)}`);
  }
}

/** One entry of a pick list. For collections `id` is the `id_nuevo`; for exercise types the `id_tbl`. */
export interface CatalogueOption {
  id: number;
  nombre: string;
}

/** A collection with both keys. */
export interface CatalogueCollection {
  id: number;
  id_nuevo: number;
  nombre: string;
}

/** A session that holds at least one item of a song. */
export interface SessionUsingTema {
  id_clase: number;
  nombre_clase: string | null;
  fecha: string | null;
}

/** The song columns that the edit dialog writes. */
export interface TemaUpdate {
  nombre: string;
  id_interprete: number | null;
  id_procedencia: number | null;
  id_idioma: number | null;
  info_archivo: string | null;
  id_linea1: number | null;
  id_linea2: number | null;
}
