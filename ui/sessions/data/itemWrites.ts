// Adding, removing, renaming and annotating the items of a session. Removing an item leaves the
// other items' orders as they are (gaps are tolerated).
import { getDb, tableExists } from '../../db';

/**
 * One more than the largest order among all the session's items, catalogue and personal; 1 for
 * an empty session.
 */
export async function nextItemOrder(sessionId: number): Promise<number> {
  const db = await getDb();
  const withPersonal = await tableExists('personal_temasclases');
  const personal = withPersonal
    ? ' UNION ALL SELECT MAX(orden) AS m FROM personal_temasclases WHERE id_clase = $1'
    : '';
  const rows = await db.select<{ top: number | null }>(
    `SELECT MAX(m) AS top FROM (
       SELECT MAX(orden) AS m FROM kir_temasclases WHERE id_clase = $1${personal})`,
    [sessionId],
  );
  return Number(rows[0]?.top ?? 0) + 1;
}

/**
 * Appends a catalogue song to a session, after every item of either kind, with the default
 * schedule (whole song, no repeats) and no instruction or alias. The same song may be added
 * more than once.
 */
export async function addSongToSession(
  sessionId: number,
  songId: number,
  exerciseId = 0,
): Promise<void> {
  const orden = await nextItemOrder(sessionId);
  const db = await getDb();
  await db.execute(
    `INSERT INTO kir_temasclases
       (id_clase, id_tema, id_ejercicio, orden, opttotal, posicioninicial, posicionfinal,
        comentario, lugarejercicio, aliasejercicio, fade, tiempofade, repite, volumen, colorclase,
        pausa, repeticiones, bajar, inicio_lento, inicio_segundos)
     VALUES ($1, $2, $3, $4, 1, '', '', '', '', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)`,
    [sessionId, songId, exerciseId, orden],
  );
}

/** True when the session holds a catalogue item of the song, with any exercise. */
export async function isSongInSession(sessionId: number, songId: number): Promise<boolean> {
  const db = await getDb();
  const rows = await db.select(
    'SELECT 1 AS found FROM kir_temasclases WHERE id_clase = $1 AND id_tema = $2 LIMIT 1',
    [sessionId, songId],
  );
  return rows.length > 0;
}

/** Deletes one catalogue item. */
export async function removeItemFromSession(itemId: number): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM kir_temasclases WHERE id = $1', [itemId]);
}

/** Deletes one personal place, given its row id (positive). */
export async function removePersonalItemFromSession(rowId: number): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM personal_temasclases WHERE id = $1', [rowId]);
}

/** Sets the instruction ("Consigna") of a catalogue item. */
export async function updateItemConsigna(itemId: number, text: string): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE kir_temasclases SET comentario = $1 WHERE id = $2', [text, itemId]);
}

/** Sets the name that replaces the exercise's name for a catalogue item. */
export async function updateItemAlias(itemId: number, text: string): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE kir_temasclases SET aliasejercicio = $1 WHERE id = $2', [text, itemId]);
}

/** Sets the name shown for a personal place, given its row id (positive). */
export async function updatePersonalItemAlias(rowId: number, text: string): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE personal_temasclases SET alias_ejercicio = $1 WHERE id = $2', [
    text,
    rowId,
  ]);
}
