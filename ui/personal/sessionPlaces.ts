// Personal songs placed in sessions: placing one, turning its places into catalogue items after
// it was promoted, and removing its places.
import { getDb } from '../db';
import type { MusicItem } from '../music/types';
import { nextItemOrder } from '../sessions/data/itemWrites';

/** Places the personal song last in the session, unless the session already holds it. */
export async function addPersonalItemToSession(
  sessionId: number,
  item: Pick<MusicItem, 'nombre'> & Partial<MusicItem>,
): Promise<{ ok: true } | { ok: false; alreadyExists: true }> {
  const itemId = item.personal_item_id ?? 0;
  const db = await getDb();
  const existing = await db.select(
    'SELECT 1 AS found FROM personal_temasclases WHERE id_clase = $1 AND id_personal_item = $2 LIMIT 1',
    [sessionId, itemId],
  );
  if (existing.length > 0) return { ok: false, alreadyExists: true };
  const orden = await nextItemOrder(sessionId);
  await db.execute(
    `INSERT INTO personal_temasclases (id_clase, id_personal_item, orden, nombre, artista,
       duracion, ruta_archivo)
     VALUES ($1, $2, $3, $4, $5, $6, $7)`,
    [
      sessionId,
      itemId,
      orden,
      item.nombre,
      item.interprete || null,
      item.duracion || null,
      item.ruta_personal ?? '',
    ],
  );
  return { ok: true };
}

/**
 * Puts the catalogue song where the personal item stands in sessions (same order, the row's
 * alias), except where the session already holds that song at that order. Answers the number
 * of catalogue items written; the personal places stay.
 */
export async function convertPersonalRefsToTema(
  personalItemId: number,
  songId: number,
): Promise<number> {
  const db = await getDb();
  const places = await db.select<{ id_clase: number; orden: number; alias_ejercicio: string | null }>(
    'SELECT id_clase, orden, alias_ejercicio FROM personal_temasclases WHERE id_personal_item = $1 ORDER BY id',
    [personalItemId],
  );
  if (places.length === 0) return 0;
  const links = await db.select<{ id_ejercicio: number }>(
    `SELECT id_ejercicio FROM kir_temasejercicios_esp
     WHERE id_tema = $1 AND id_ejercicio IS NOT NULL ORDER BY id LIMIT 1`,
    [songId],
  );
  const exerciseId = links[0]?.id_ejercicio ?? null;
  let inserted = 0;
  for (const place of places) {
    const there = await db.select(
      'SELECT 1 AS found FROM kir_temasclases WHERE id_clase = $1 AND id_tema = $2 AND orden = $3 LIMIT 1',
      [place.id_clase, songId, place.orden],
    );
    if (there.length > 0) continue;
    await db.execute(
      `INSERT INTO kir_temasclases
         (id_clase, id_tema, id_ejercicio, orden, opttotal, posicioninicial, posicionfinal,
          comentario, lugarejercicio, aliasejercicio, fade, tiempofade, repite, volumen, colorclase,
          pausa, repeticiones, bajar, inicio_lento, inicio_segundos)
       VALUES ($1, $2, $3, $4, 1, '', '', '', '', $5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)`,
      [place.id_clase, songId, exerciseId, place.orden, place.alias_ejercicio ?? ''],
    );
    inserted += 1;
  }
  return inserted;
}

/** Deletes every place of the personal item in sessions. */
export async function deletePersonalRefs(personalItemId: number): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM personal_temasclases WHERE id_personal_item = $1', [personalItemId]);
}
