// Theory rows by id: reading one, making sure a song-exercise link has one, and writing one of
// its texts. Every value reaches the database as a bound parameter; table and column names are
// this module's own constants.
import { getDb, tableExists } from '../db';
import type { Database } from '../platform/sql';
import {
  EMPTY_THEORY_TEXTS,
  isEditableTheoryField,
  SONG_EXERCISE_LINKS_TABLE,
  THEORY_TABLE,
  type ExerciseTheory,
} from './theoryFields';
import { nextId } from '../db/writeQueue';
import { queueCatalogueWrite } from './writeQueue';

export { nextId };

/** Inserts an empty theory row (every text empty, no link) with that id and name. */
export async function insertEmptyTheory(db: Database, id: number, name: string): Promise<void> {
  const values: Record<string, unknown> = { id, id_tbl: id, nombreejercicio: name, ...EMPTY_THEORY_TEXTS };
  const columns = Object.keys(values);
  const params = columns.map((_, i) => `$${i + 1}`);
  await db.execute(
    `INSERT INTO ${THEORY_TABLE} (${columns.join(', ')}) VALUES (${params.join(', ')})`,
    columns.map((c) => values[c]),
  );
}

async function theoryExists(db: Database, id: unknown): Promise<boolean> {
  const rows = await db.select(`SELECT 1 AS found FROM ${THEORY_TABLE} WHERE id = $1 LIMIT 1`, [id]);
  return rows.length > 0;
}

/** The first theory row with that id, or null (also when the catalogue has no theory table). */
export async function getTheoryById(theoryId: number): Promise<ExerciseTheory | null> {
  if (!(await tableExists(THEORY_TABLE))) return null;
  const db = await getDb();
  const rows = await db.select<ExerciseTheory>(`SELECT * FROM ${THEORY_TABLE} WHERE id = $1 LIMIT 1`, [theoryId]);
  return rows[0] ?? null;
}

/**
 * The id of a song-exercise link's theory. When the link names none, or names one that has no
 * row, an empty theory is created with the next id and the given name, and the link is pointed at
 * it. A link id that matches no link still gets its theory created and answered.
 */
export function ensureTheoryForBridge(linkId: number, exerciseName?: string | null): Promise<number> {
  return queueCatalogueWrite(async () => {
    const db = await getDb();
    const links = await db.select<{ id_teoria: unknown }>(
      `SELECT id_teoria FROM ${SONG_EXERCISE_LINKS_TABLE} WHERE id = $1 LIMIT 1`,
      [linkId],
    );
    const current = links[0]?.id_teoria;
    if (current !== null && current !== undefined && (await theoryExists(db, current))) return Number(current);

    const id = await nextId(db, THEORY_TABLE, 'id');
    await insertEmptyTheory(db, id, exerciseName ?? '');
    await db.execute(`UPDATE ${SONG_EXERCISE_LINKS_TABLE} SET id_teoria = $1 WHERE id = $2`, [id, linkId]);
    return id;
  });
}

/**
 * Writes one editable text of a theory, as given (not trimmed). A theory id without a row gets
 * an empty, unnamed row first. Any field outside the editable set is refused and nothing is
 * written.
 */
export function updateTheoryField(theoryId: number, field: string, text: string): Promise<void> {
  if (!isEditableTheoryField(field)) return Promise.reject(new Error(`Campo no editable: ${field}`));
  return queueCatalogueWrite(async () => {
    const db = await getDb();
    if (!(await theoryExists(db, theoryId))) await insertEmptyTheory(db, theoryId, '');
    await db.execute(`UPDATE ${THEORY_TABLE} SET ${field} = $1 WHERE id = $2`, [text, theoryId]);
  });
}
