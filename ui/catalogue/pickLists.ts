// The pick lists of the song form: performers, languages, lines, exercises, exercise types and
// the collections offered for choosing. Each is ordered by name in the database's own (binary)
// order; a missing table gives an empty list.
import { getDb, tableExists } from '../db';
import {
  COLLECTIONS_TABLE,
  EXERCISE_TYPES_TABLE,
  EXERCISES_TABLE,
  assertLookupTable,
  type CatalogueCollection,
  type CatalogueOption,
  type LookupTable,
} from './editSongTables';

async function selectIfPresent<T>(table: string, sql: string): Promise<T[]> {
  if (!(await tableExists(table))) return [];
  const db = await getDb();
  return db.select<T>(sql);
}

/** The values of one of the four lookup tables, by name. */
export async function getLookupValues(table: LookupTable): Promise<CatalogueOption[]> {
  assertLookupTable(table);
  return selectIfPresent(table, `SELECT id, nombre FROM ${table} ORDER BY nombre`);
}

export const getInterpretes = () => getLookupValues('kir_interpretes');
export const getIdiomas = () => getLookupValues('kir_idiomas');
export const getLineas1 = () => getLookupValues('kir_lineas1');
export const getLineas2 = () => getLookupValues('kir_lineas2');

/** Every exercise, by name. */
export function getEjercicios(): Promise<CatalogueOption[]> {
  return selectIfPresent(EXERCISES_TABLE, `SELECT id, nombre FROM ${EXERCISES_TABLE} ORDER BY nombre`);
}

/** The exercise types, each with its `id_tbl` as `id`. */
export function getTiposEjercicio(): Promise<CatalogueOption[]> {
  return selectIfPresent(
    EXERCISE_TYPES_TABLE,
    `SELECT id_tbl AS id, nombre FROM ${EXERCISE_TYPES_TABLE} ORDER BY nombre`,
  );
}

/** The collections offered for choosing (`filtrada` NULL or 1), by name. */
export function getProcedencias(): Promise<CatalogueCollection[]> {
  return selectIfPresent(
    COLLECTIONS_TABLE,
    `SELECT id, id_nuevo, nombre FROM ${COLLECTIONS_TABLE}
      WHERE filtrada IS NULL OR filtrada = 1
      ORDER BY nombre`,
  );
}

/** The collections as pick-list entries: `id` is the collection number `id_nuevo`. */
export function collectionOptions(collections: readonly CatalogueCollection[]): CatalogueOption[] {
  return collections.map((c) => ({ id: c.id_nuevo, nombre: c.nombre }));
}
