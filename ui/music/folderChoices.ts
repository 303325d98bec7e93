// The personal folders offered by the music screen's folder filter.
import { getDb, tableExists } from '../db';
import type { CollectionChoice } from './types';

/**
 * Every personal collection as {id, nombre}, sorted by name in the locale's order; [] when the
 * personal library's table is missing.
 */
export async function getFolderChoices(): Promise<CollectionChoice[]> {
  if (!(await tableExists('personal_collections'))) return [];
  const db = await getDb();
  const rows = await db.select<{ id: number; nombre: string | null }>(
    'SELECT id, nombre FROM personal_collections',
  );
  return rows
    .map((row) => ({ id: row.id, nombre: row.nombre ?? '' }))
    .sort((a, b) => a.nombre.localeCompare(b.nombre));
}
