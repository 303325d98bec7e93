// Duplication of a session with all its items. The copy is always an own session outside the
// trash, not marked as a playlist import, whatever the source was. The steps run without a
// transaction; when one fails, what was written is deleted again.
import { getDb, tableExists } from '../../db';
import type { Database } from '../../platform/sql';
import { nextId, withIdQueue } from '../../db/writeQueue';

// The columns of a catalogue item that the copy keeps (the database assigns the new ids).
const CATALOGUE_ITEM_COLUMNS = [
  'orden',
  'id_tema',
  'id_ejercicio',
  'opttotal',
  'posicioninicial',
  'posicionfinal',
  'fade',
  'tiempofade',
  'comentario',
  'repite',
  'volumen',
  'lugarejercicio',
  'aliasejercicio',
  'colorclase',
  'pausa',
  'repeticiones',
  'bajar',
  'inicio_lento',
  'inicio_segundos',
].join(', ');

const PERSONAL_ITEM_COLUMNS = [
  'id_personal_item',
  'orden',
  'nombre',
  'artista',
  'duracion',
  'ruta_archivo',
  'alias_ejercicio',
].join(', ');

/** The message of the failure when the session to copy does not exist. */
export const sessionNotFound = (id: number): string => `La sesión ${id} no existe`;

async function ignoringFailure(work: () => Promise<unknown>): Promise<void> {
  try {
    await work();
  } catch {
    // The clean-up goes on; the failure that stopped the copy is the one reported.
  }
}

// Deletes what a failed copy wrote: the items of the new session, then its row. Items are only
// ever written after the row, so a copy that never wrote the row has nothing to delete.
async function cleanUp(db: Database, newId: number): Promise<void> {
  await ignoringFailure(() =>
    db.execute('DELETE FROM personal_temasclases WHERE id_clase = $1', [newId]),
  );
  await ignoringFailure(() => db.execute('DELETE FROM kir_temasclases WHERE id_clase = $1', [newId]));
  await ignoringFailure(() => db.execute('DELETE FROM kir_clases WHERE id = $1', [newId]));
}

async function copy(db: Database, sourceId: number, newId: number, wrote: { session: boolean }) {
  const inserted = await db.execute(
    `INSERT INTO kir_clases
       (id, nombre, id_tipoclase, comentario, resultado, fechaclase, chkclasedada, recibida,
        id_tematica, papelera, backup, sincro, id_origen, sdoc)
     SELECT $1, IFNULL(nombre, '') || ' (copia)', id_tipoclase, comentario, resultado, fechaclase,
        chkclasedada, recibida, id_tematica, 0, 0, 0, 0, 0
     FROM kir_clases WHERE id = $2`,
    [newId, sourceId],
  );
  // A source that no longer exists copies nothing: that is a failure, not a new empty session.
  if (inserted.rowsAffected === 0) throw new Error(sessionNotFound(sourceId));
  wrote.session = true;

  await db.execute(
    `INSERT INTO kir_temasclases (id_clase, ${CATALOGUE_ITEM_COLUMNS})
     SELECT $1, ${CATALOGUE_ITEM_COLUMNS} FROM kir_temasclases WHERE id_clase = $2
     ORDER BY orden, id`,
    [newId, sourceId],
  );

  if (await tableExists('personal_temasclases')) {
    await db.execute(
      `INSERT INTO personal_temasclases (id_clase, ${PERSONAL_ITEM_COLUMNS})
       SELECT $1, ${PERSONAL_ITEM_COLUMNS} FROM personal_temasclases WHERE id_clase = $2
       ORDER BY orden, id`,
      [newId, sourceId],
    );
  }
}

/**
 * Copies a session and all its items, the copy named after the source with " (copia)"; answers
 * the new id. Fails when the source does not exist, or when a step fails, after deleting what
 * the copy had written.
 */
export function duplicateSession(sourceId: number): Promise<number> {
  // The whole copy holds the id queue, so no other writer can take the new id meanwhile.
  return withIdQueue(async () => {
    const db = await getDb();
    let newId: number | null = null;
    const wrote = { session: false };
    try {
      newId = await nextId(db, 'kir_clases');
      await copy(db, sourceId, newId, wrote);
      return newId;
    } catch (error) {
      if (newId !== null && wrote.session) await cleanUp(db, newId);
      console.error('Error duplicando sesión:', error);
      throw error;
    }
  });
}
