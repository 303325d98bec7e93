// The catalogue's collection of promoted personal songs, number 9001 ("PERSONAL"): the default
// collection of every promotion, made the first time it is needed and kept afterwards.
import { getDb } from '../db';
import { nextId } from '../db/writeQueue';
import type { Database } from '../platform/sql';
import { COLLECTIONS_TABLE } from './editSongTables';
import { queueCatalogueWrite } from './writeQueue';

export const PERSONAL_PROCEDENCIA = 9001;
const PERSONAL_PROCEDENCIA_NAME = 'PERSONAL';

/**
 * Creates the personal collection when no collection has the number 9001; answers 9001. Its own
 * key is 9001 too, unless another collection already holds that key: then it takes the next free
 * one. Call inside the write queue.
 */
export async function insertPersonalProcedenciaIfMissing(db: Database): Promise<number> {
  const present = await db.select(`SELECT 1 AS found FROM ${COLLECTIONS_TABLE} WHERE id_nuevo = $1 LIMIT 1`, [
    PERSONAL_PROCEDENCIA,
  ]);
  if (present.length > 0) return PERSONAL_PROCEDENCIA;
  const keyTaken = await db.select(`SELECT 1 AS found FROM ${COLLECTIONS_TABLE} WHERE id = $1 LIMIT 1`, [
    PERSONAL_PROCEDENCIA,
  ]);
  const id = keyTaken.length > 0 ? await nextId(db, COLLECTIONS_TABLE, 'id') : PERSONAL_PROCEDENCIA;
  await db.execute(
    `INSERT INTO ${COLLECTIONS_TABLE} (id, id_nuevo, nombre, mostrar, filtrada) VALUES ($1, $2, $3, 1, 1)`,
    [id, PERSONAL_PROCEDENCIA, PERSONAL_PROCEDENCIA_NAME],
  );
  return PERSONAL_PROCEDENCIA;
}

/** Makes sure the personal collection exists; answers its number, 9001. */
export function ensurePersonalProcedencia(): Promise<number> {
  return queueCatalogueWrite(async () => insertPersonalProcedenciaIfMissing(await getDb()));
}
