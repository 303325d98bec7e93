// The personal collections: one per computer folder, or the pseudo-folders of imported
// playlists. Ids are the database's own.
import { getDb, tableExists } from '../db';
import type { PersonalCollection } from './types';

const now = () => new Date().toISOString();

/** Creates a collection (totals 0) and answers its id, 0 when the database reports none. */
export async function createPersonalCollection(
  nombre: string,
  ruta_carpeta: string,
  uuid: string,
): Promise<number> {
  const db = await getDb();
  const done = await db.execute(
    `INSERT INTO personal_collections (nombre, ruta_carpeta, fecha_importacion, uuid)
     VALUES ($1, $2, $3, $4)`,
    [nombre, ruta_carpeta, now(), uuid],
  );
  return done.lastInsertId ?? 0;
}

/** Every collection, the newest import first; [] when the table is missing. */
export async function getPersonalCollections(): Promise<PersonalCollection[]> {
  if (!(await tableExists('personal_collections'))) return [];
  const db = await getDb();
  return db.select<PersonalCollection>(
    'SELECT * FROM personal_collections ORDER BY fecha_importacion DESC, id DESC',
  );
}

/** Writes both totals and the time of this update. */
export async function updateCollectionTotals(
  id: number,
  total_mp3s: number,
  duracion_total: number,
): Promise<void> {
  const db = await getDb();
  await db.execute(
    `UPDATE personal_collections SET total_mp3s = $1, duracion_total = $2,
       ultima_actualizacion = $3 WHERE id = $4`,
    [total_mp3s, duracion_total, now(), id],
  );
}

/** Writes the display name only; the folder keeps its own. */
export async function renamePersonalCollection(id: number, nombre: string): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE personal_collections SET nombre = $1 WHERE id = $2', [nombre, id]);
}

/** Deletes the collection; its items and their places in sessions go with it. No file is touched. */
export async function deletePersonalCollection(id: number): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM personal_collections WHERE id = $1', [id]);
}

/** The number of distinct sessions that hold one of the collection's items. */
export async function countCollectionSessions(id: number): Promise<number> {
  if (!(await tableExists('personal_temasclases'))) return 0;
  const db = await getDb();
  const rows = await db.select<{ n: number }>(
    `SELECT COUNT(DISTINCT pt.id_clase) AS n FROM personal_temasclases pt
     JOIN personal_items pi ON pi.id = pt.id_personal_item
     WHERE pi.collection_id = $1`,
    [id],
  );
  return Number(rows[0]?.n ?? 0);
}

/** The first collection of exactly that folder path, or null. */
export async function getCollectionByRuta(
  ruta_carpeta: string,
): Promise<PersonalCollection | null> {
  if (!(await tableExists('personal_collections'))) return null;
  const db = await getDb();
  const rows = await db.select<PersonalCollection>(
    'SELECT * FROM personal_collections WHERE ruta_carpeta = $1 ORDER BY id LIMIT 1',
    [ruta_carpeta],
  );
  return rows[0] ?? null;
}

/** The collection's number of items and the sum of their seconds (missing seconds count 0). */
export async function getCollectionStats(
  id: number,
): Promise<{ count: number; sumSegundos: number }> {
  if (!(await tableExists('personal_items'))) return { count: 0, sumSegundos: 0 };
  const db = await getDb();
  const rows = await db.select<{ count: number; sumSegundos: number }>(
    `SELECT COUNT(*) AS count, IFNULL(SUM(IFNULL(duracion_segundos, 0)), 0) AS sumSegundos
     FROM personal_items WHERE collection_id = $1`,
    [id],
  );
  return { count: Number(rows[0]?.count ?? 0), sumSegundos: Number(rows[0]?.sumSegundos ?? 0) };
}
