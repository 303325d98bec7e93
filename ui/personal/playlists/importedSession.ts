// The sessions the playlist imports make: one per playlist, flagged as imported, holding the
// playlist's tracks as personal songs in the playlist's order.
import { getDb } from '../../db';
import { nextId, withIdQueue } from '../../db/writeQueue';
import { sessionDateText } from '../../sessions/data/sessions';
import type { ImportedSessionItem } from './types';

/** The statement that places one track row in a session at `orden`. */
function personalSessionItemInsert(sessionId: number, orden: number, row: ImportedSessionItem) {
  return {
    sql: `INSERT INTO personal_temasclases (id_clase, id_personal_item, orden, nombre, artista,
       duracion, ruta_archivo, alias_ejercicio)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8)`,
    values: [sessionId, row.personalItemId, orden, row.nombre, row.artista, row.duracion, row.rutaArchivo, row.alias],
  };
}

/** Places one track row in the session at `orden`. */
export async function insertPersonalSessionItem(
  sessionId: number,
  orden: number,
  row: ImportedSessionItem,
): Promise<void> {
  const db = await getDb();
  const { sql, values } = personalSessionItemInsert(sessionId, orden, row);
  await db.execute(sql, values);
}

/**
 * Writes an imported session named `name`, dated `date` ("YYYY-MM-DD"), with the rows in order
 * 1, 2, 3...; answers its id. A row that names no personal item (its file was not found) is left
 * out: a session place always stands for an item. The session and its places are written as one
 * transaction, so a failure leaves no half-written session behind.
 */
export function createImportedSession(
  name: string,
  date: string,
  rows: readonly ImportedSessionItem[],
): Promise<number> {
  return withIdQueue(async () => {
    const db = await getDb();
    const id = await nextId(db, 'kir_clases');
    const places = rows.filter((row) => row.personalItemId > 0);
    await db.transaction([
      {
        sql: `INSERT INTO kir_clases
           (id, nombre, fechaclase, id_tipoclase, id_tematica, comentario,
            papelera, backup, sincro, id_origen, sdoc, es_itunes)
         VALUES ($1, $2, $3, 0, 0, '', 0, 0, 0, 0, 0, 1)`,
        values: [id, name, sessionDateText(date)],
      },
      ...places.map((row, index) => personalSessionItemInsert(id, index + 1, row)),
    ]);
    return id;
  });
}
