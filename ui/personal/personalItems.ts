// The items of the personal collections: one audio file each, by its absolute path.
import { getDb, tableExists } from '../db';
import type { PersonalItem } from './types';

export interface NewPersonalItem {
  collection_id: number;
  nombre: string;
  ruta_archivo: string;
  uuid: string;
  artista?: string | null;
  duracion?: string | null;
  duracion_segundos?: number | null;
  tipo?: string | null;
  info_archivo?: string | null;
}

/** The statement that inserts an item (missing optional fields null, the type "mp3"). */
export function personalItemInsert(item: NewPersonalItem): { sql: string; values: unknown[] } {
  return {
    sql: `INSERT INTO personal_items (collection_id, nombre, artista, duracion, duracion_segundos,
       ruta_archivo, tipo, created_at, uuid, info_archivo)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)`,
    values: [
      item.collection_id,
      item.nombre,
      item.artista ?? null,
      item.duracion ?? null,
      item.duracion_segundos ?? null,
      item.ruta_archivo,
      item.tipo || 'mp3',
      new Date().toISOString(),
      item.uuid,
      item.info_archivo ?? null,
    ],
  };
}

/** Inserts an item (missing optional fields stored as null, the type "mp3"); answers its id. */
export async function insertPersonalItem(item: NewPersonalItem): Promise<number> {
  const db = await getDb();
  const { sql, values } = personalItemInsert(item);
  const done = await db.execute(sql, values);
  return done.lastInsertId ?? 0;
}

/** The collection's items by name. */
export async function getPersonalItemsByCollection(collectionId: number): Promise<PersonalItem[]> {
  if (!(await tableExists('personal_items'))) return [];
  const db = await getDb();
  return db.select<PersonalItem>(
    'SELECT * FROM personal_items WHERE collection_id = $1 ORDER BY nombre ASC',
    [collectionId],
  );
}

/** The first item of any collection with exactly that path, or null. */
export async function findPersonalItemByPath(path: string): Promise<PersonalItem | null> {
  if (!(await tableExists('personal_items'))) return null;
  const db = await getDb();
  const rows = await db.select<PersonalItem>(
    'SELECT * FROM personal_items WHERE ruta_archivo = $1 ORDER BY id LIMIT 1',
    [path],
  );
  return rows[0] ?? null;
}

export interface PersonalItemUpdate {
  nombre: string;
  artista: string | null;
  duracion: string | null;
  duracion_segundos: number | null;
  info_archivo: string | null;
}

/** Rewrites the item's tag fields; its path, type, uuid and collection stay. */
export async function updatePersonalItem(id: number, fields: PersonalItemUpdate): Promise<void> {
  const db = await getDb();
  await db.execute(
    `UPDATE personal_items SET nombre = $1, artista = $2, duracion = $3, duracion_segundos = $4,
       info_archivo = $5 WHERE id = $6`,
    [fields.nombre, fields.artista, fields.duracion, fields.duracion_segundos, fields.info_archivo, id],
  );
}

/** Deletes the item; its places in sessions go with it. */
export async function deletePersonalItem(id: number): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM personal_items WHERE id = $1', [id]);
}
