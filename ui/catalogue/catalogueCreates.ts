// Creating and renaming the values the song form picks from: performers, languages, lines,
// collections and exercises. Names are stored trimmed. New keys are the largest key plus one,
// read inside the catalogue write queue so that two creations started together never take the
// same key; the unqueued forms are for callers that already run inside the queue.
import { getDb } from '../db';
import { nextId } from '../db/writeQueue';
import type { Database } from '../platform/sql';
import { COLLECTIONS_TABLE, EXERCISES_TABLE, assertLookupTable, type LookupTable } from './editSongTables';
import { queueCatalogueWrite } from './writeQueue';

/** Inserts a lookup value with the next id; answers it. Call inside the write queue. */
export async function insertLookupValue(db: Database, table: LookupTable, name: string): Promise<number> {
  assertLookupTable(table);
  const id = await nextId(db, table, 'id');
  await db.execute(`INSERT INTO ${table} (id, nombre) VALUES ($1, $2)`, [id, name.trim()]);
  return id;
}

/** Creates a performer, language or line; answers its id. */
export async function createLookupValue(table: LookupTable, name: string): Promise<number> {
  assertLookupTable(table);
  return queueCatalogueWrite(async () => insertLookupValue(await getDb(), table, name));
}

/** Renames a performer, language or line. */
export async function renameLookupValue(table: LookupTable, id: number, name: string): Promise<void> {
  assertLookupTable(table);
  const db = await getDb();
  await db.execute(`UPDATE ${table} SET nombre = $1 WHERE id = $2`, [name.trim(), id]);
}

/**
 * Inserts a collection: its own key and its number are each the largest of the table plus one,
 * hidden collections counting. Answers the new number (`id_nuevo`). Call inside the write queue.
 */
export async function insertProcedencia(db: Database, name: string): Promise<number> {
  const id = await nextId(db, COLLECTIONS_TABLE, 'id');
  const idNuevo = await nextId(db, COLLECTIONS_TABLE, 'id_nuevo');
  await db.execute(
    `INSERT INTO ${COLLECTIONS_TABLE} (id, nombre, id_nuevo, filtrada) VALUES ($1, $2, $3, 1)`,
    [id, name.trim(), idNuevo],
  );
  return idNuevo;
}

/** Creates a collection; answers its number (`id_nuevo`). */
export function createProcedencia(name: string): Promise<number> {
  return queueCatalogueWrite(async () => insertProcedencia(await getDb(), name));
}

/** Renames every collection row with that number. */
export async function renameProcedencia(idNuevo: number, name: string): Promise<void> {
  const db = await getDb();
  await db.execute(`UPDATE ${COLLECTIONS_TABLE} SET nombre = $1 WHERE id_nuevo = $2`, [name.trim(), idNuevo]);
}

/** Inserts an exercise of a type (`id_tbl`) and collection (`id_nuevo`); answers its id. Call inside the write queue. */
export async function insertEjercicio(
  db: Database,
  name: string,
  tipo: number | null,
  procedencia: number,
): Promise<number> {
  const id = await nextId(db, EXERCISES_TABLE, 'id');
  await db.execute(
    `INSERT INTO ${EXERCISES_TABLE} (id, nombre, id_tipoejercicio, id_procedencia, filtroduplicados)
     VALUES ($1, $2, $3, $4, 0)`,
    [id, name.trim(), tipo, procedencia],
  );
  return id;
}

/** Creates an exercise; answers its id. */
export function createEjercicio(name: string, tipo: number | null, procedencia: number): Promise<number> {
  return queueCatalogueWrite(async () => insertEjercicio(await getDb(), name, tipo, procedencia));
}

/** The create and rename operations of one lookup table, as the pick lists take them. */
export function lookupOperations(table: LookupTable): {
  create: (name: string) => Promise<number>;
  rename: (id: number, name: string) => Promise<void>;
} {
  assertLookupTable(table);
  return {
    create: (name) => createLookupValue(table, name),
    rename: (id, name) => renameLookupValue(table, id, name),
  };
}
