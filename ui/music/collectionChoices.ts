// The catalogue collections offered as choices by the music screen's collection filter and the
// missing-file dialog.
import { getDb, tableExists } from '../db';
import type { CollectionChoice } from './types';

/**
 * The offered collections (`filtrada` 1 or null), each as its folder number (`id_nuevo`) and
 * name, ordered by name; [] when the collections table is missing.
 */
export async function getCollectionChoices(): Promise<CollectionChoice[]> {
  if (!(await tableExists('kir_procedencias'))) return [];
  const db = await getDb();
  return db.select<CollectionChoice>(
    `SELECT id_nuevo AS id, nombre
     FROM kir_procedencias
     WHERE filtrada = 1 OR filtrada IS NULL
     ORDER BY nombre ASC`,
  );
}
