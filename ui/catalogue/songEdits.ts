// Writes on a catalogue song ("[editSong]"): its own columns, its exercise links (each new link
// with its theory), the sessions that use it, and its deletion. Every value is a bound parameter;
// table names are the constants of editSongTables.ts.
import { getDb, tableExists } from '../db';
import { nextId } from '../db/writeQueue';
import type { Database } from '../platform/sql';
import {
  EXERCISES_TABLE,
  SESSION_ITEMS_TABLE,
  SESSIONS_TABLE,
  SONG_EXERCISE_LINKS_TABLE,
  SONGS_TABLE,
  THEORY_TABLE,
  type SessionUsingTema,
  type TemaUpdate,
} from './editSongTables';
import { queueCatalogueWrite } from './writeQueue';

/** Writes the seven edited columns of a song, as given (the caller trims; null empties a column). */
export async function updateTema(songId: number, values: TemaUpdate): Promise<void> {
  const db = await getDb();
  await db.execute(
    `UPDATE ${SONGS_TABLE}
        SET nombre = $1, id_interprete = $2, id_procedencia = $3, id_idioma = $4,
            info_archivo = $5, id_linea1 = $6, id_linea2 = $7
      WHERE id = $8`,
    [
      values.nombre,
      values.id_interprete,
      values.id_procedencia,
      values.id_idioma,
      values.info_archivo,
      values.id_linea1,
      values.id_linea2,
      songId,
    ],
  );
}

/** A text upper-cased by the full Unicode rules, in its composed form. */
export function unicodeUpper(text: string): string {
  return text.normalize('NFC').toUpperCase().normalize('NFC');
}

// "%" + name + "%" as LIKE reads it: a percent sign in the name stands for any run of characters
// and an underscore for any one character.
function likePattern(name: string): RegExp {
  const body = [...name]
    .map((c) => (c === '%' ? '.*' : c === '_' ? '.' : c.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')))
    .join('');
  return new RegExp(body, 'su');
}

/**
 * The theory to link a new song-exercise link to: the first theory whose exercise name equals
 * the name, else the first whose name contains it, else 0. Both sides are upper-cased by the full
 * Unicode rules, so a stored "QQZ MÚSICA SUAVE" matches "Qqz música suave". "%" and "_" in the
 * name act as wildcards, as in LIKE. Never creates a theory; a database error is logged and
 * gives 0.
 */
export async function getOrCreateTeoria(name: string): Promise<number> {
  try {
    if (!(await tableExists(THEORY_TABLE))) return 0;
    const db = await getDb();
    // SQLite's UPPER folds ASCII letters only: the names are compared here, both sides upper-cased
    // by the full Unicode rules (ß becomes SS) and in their composed form, so that an accented
    // name matches however it was typed or stored.
    const rows = await db.select<{ id: number; nombreejercicio: unknown }>(`SELECT id, nombreejercicio FROM ${THEORY_TABLE}`);
    const wanted = unicodeUpper(name);
    const upper = rows.map((row) => ({ id: Number(row.id), name: typeof row.nombreejercicio === 'string' ? unicodeUpper(row.nombreejercicio) : null }));
    const exact = upper.find((row) => row.name === wanted);
    if (exact) return exact.id;
    const pattern = likePattern(wanted);
    const containing = upper.find((row) => row.name !== null && pattern.test(row.name));
    return containing ? containing.id : 0;
  } catch (error) {
    console.error('[editSong] getOrCreateTeoria error:', error);
    return 0;
  }
}

/** The ids of `from` that `other` lacks, in the order of `from`, each once. */
function missingFrom(from: readonly number[], other: readonly number[]): number[] {
  const others = new Set(other);
  return [...new Set(from)].filter((id) => !others.has(id));
}

/**
 * syncTemaEjercicios for callers already inside the catalogue write queue: deletes the links of
 * the exercises that left the list and inserts one for each exercise that joined it, numbered
 * upward from the largest link id read once. An exercise that already has a link is skipped
 * without using an id.
 */
export async function applyTemaEjercicios(
  db: Database,
  songId: number,
  oldIds: readonly number[],
  newIds: readonly number[],
): Promise<void> {
  const removed = missingFrom(oldIds, newIds);
  const added = missingFrom(newIds, oldIds);
  for (const exerciseId of removed) {
    await db.execute(`DELETE FROM ${SONG_EXERCISE_LINKS_TABLE} WHERE id_tema = $1 AND id_ejercicio = $2`, [
      songId,
      exerciseId,
    ]);
  }
  if (added.length === 0) return;
  let next = await nextId(db, SONG_EXERCISE_LINKS_TABLE, 'id');
  for (const exerciseId of added) {
    const existing = await db.select(
      `SELECT 1 AS found FROM ${SONG_EXERCISE_LINKS_TABLE} WHERE id_tema = $1 AND id_ejercicio = $2 LIMIT 1`,
      [songId, exerciseId],
    );
    if (existing.length > 0) continue;
    const names = await db.select<{ nombre: unknown }>(`SELECT nombre FROM ${EXERCISES_TABLE} WHERE id = $1 LIMIT 1`, [
      exerciseId,
    ]);
    const name = names[0]?.nombre;
    const theoryId = typeof name === 'string' && name !== '' ? await getOrCreateTeoria(name) : 0;
    await db.execute(
      `INSERT INTO ${SONG_EXERCISE_LINKS_TABLE}
         (id, id_tema, id_ejercicio, subido, colortema, filtroduplicados, id_teoria)
       VALUES ($1, $2, $3, 0, 0, 0, $4)`,
      [next, songId, exerciseId, theoryId],
    );
    next += 1;
  }
}

/** Brings a song's exercise links from the old list of exercises to the new one. */
export function syncTemaEjercicios(songId: number, oldIds: readonly number[], newIds: readonly number[]): Promise<void> {
  return queueCatalogueWrite(async () => applyTemaEjercicios(await getDb(), songId, oldIds, newIds));
}

/** The sessions that hold at least one item of the song, newest date first. */
export async function getSessionsUsingTema(songId: number): Promise<SessionUsingTema[]> {
  const present = await Promise.all([tableExists(SESSIONS_TABLE), tableExists(SESSION_ITEMS_TABLE)]);
  if (present.some((exists) => !exists)) return [];
  const db = await getDb();
  return db.select<SessionUsingTema>(
    `SELECT DISTINCT c.id AS id_clase, c.nombre AS nombre_clase, c.fechaclase AS fecha
       FROM ${SESSIONS_TABLE} c
       JOIN ${SESSION_ITEMS_TABLE} t ON t.id_clase = c.id
      WHERE t.id_tema = $1
      ORDER BY c.fechaclase DESC`,
    [songId],
  );
}

/** Deletes the song's session items, then its exercise links, then the song. */
export async function deleteTema(songId: number): Promise<void> {
  const db = await getDb();
  await db.execute(`DELETE FROM ${SESSION_ITEMS_TABLE} WHERE id_tema = $1`, [songId]);
  await db.execute(`DELETE FROM ${SONG_EXERCISE_LINKS_TABLE} WHERE id_tema = $1`, [songId]);
  await db.execute(`DELETE FROM ${SONGS_TABLE} WHERE id = $1`, [songId]);
}

/** Whether another song row names the same stored location (compared trimmed, either slash, any case). */
export async function locationSharedByOtherSong(db: Database, songId: number, location: string): Promise<boolean> {
  const rows = await db.select(
    `SELECT 1 AS found FROM ${SONGS_TABLE}
      WHERE id <> $1
        AND LOWER(REPLACE(TRIM(ubicacion), '/', '\\')) = LOWER(REPLACE(TRIM($2), '/', '\\'))
      LIMIT 1`,
    [songId, location],
  );
  return rows.length > 0;
}
