// The sessions the playlist imports make: one per playlist, flagged as imported, holding the
// playlist's tracks as personal songs in the playlist's order.
import { getDb } from '../../db';
import { nextId, withIdQueue } from '../../db/writeQueue';
import { sessionDateText } from '../../sessions/data/sessions';
import { personalItemInsert, type NewPersonalItem } from '../personalItems';
import type { ImportedSessionItem } from './types';

/** The statement that places one track row in a session at `orden`. */
function personalSessionItemInsert(sessionId: number, orden: number, row: ImportedSessionItem) {
  const item = row.newItemUuid === undefined ? '$2' : '(SELECT id FROM personal_items WHERE uuid = $2)';
  return {
    sql: `INSERT INTO personal_temasclases (id_clase, id_personal_item, orden, nombre, artista,
       duracion, ruta_archivo, alias_ejercicio)
     VALUES ($1, ${item}, $3, $4, $5, $6, $7, $8)`,
    values: [
      sessionId,
      row.newItemUuid ?? row.personalItemId,
      orden,
      row.nombre,
      row.artista,
      row.duracion,
      row.rutaArchivo,
      row.alias,
    ],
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

const namesAnItem = (row: ImportedSessionItem) => row.newItemUuid !== undefined || row.personalItemId > 0;

export interface ImportedSessionRecord {
  name: string;
  /** "YYYY-MM-DD". */
  date: string;
  rows: readonly ImportedSessionItem[];
}

export interface ImportedSessionsWrite {
  sessionIds: number[];
  /** The ids of the new items, in the order given. */
  itemIds: number[];
}

const sessionInsert = (id: number, session: ImportedSessionRecord) => ({
  sql: `INSERT INTO kir_clases
     (id, nombre, fechaclase, id_tipoclase, id_tematica, comentario,
      papelera, backup, sincro, id_origen, sdoc, es_itunes)
   VALUES ($1, $2, $3, 0, 0, '', 0, 0, 0, 0, 0, 1)`,
  values: [id, session.name, sessionDateText(session.date)],
});

/**
 * Writes the new items, then each imported session with its rows in order 1, 2, 3..., the
 * sessions taking the next ids in turn: all of it one transaction, so that a failure leaves
 * nothing half-written. A row that names no item (its file was not found) is left out: a session
 * place always stands for an item.
 */
export function writeImportedSessions(
  sessions: readonly ImportedSessionRecord[],
  newItems: readonly NewPersonalItem[] = [],
): Promise<ImportedSessionsWrite> {
  return withIdQueue(async () => {
    const db = await getDb();
    const first = await nextId(db, 'kir_clases');
    const sessionIds = sessions.map((_, index) => first + index);
    const done = await db.transaction([
      ...newItems.map(personalItemInsert),
      ...sessions.flatMap((session, index) => [
        sessionInsert(sessionIds[index], session),
        ...session.rows.filter(namesAnItem).map((row, orden) => personalSessionItemInsert(sessionIds[index], orden + 1, row)),
      ]),
    ]);
    return { sessionIds, itemIds: done.slice(0, newItems.length).map((result) => result.lastInsertId ?? 0) };
  });
}

/** Writes one imported session of the rows (see writeImportedSessions); answers its id. */
export async function createImportedSession(
  name: string,
  date: string,
  rows: readonly ImportedSessionItem[],
): Promise<number> {
  return (await writeImportedSessions([{ name, date, rows }])).sessionIds[0];
}

// Place rows gathered before a batch is written: each transaction costs a commit to disk, which
// outweighs its statements, so an import commits once per batch of playlists, not per playlist.
const BATCH_ROWS = 1000;

/**
 * Gathers an import's sessions and new items and writes them in batches of about a thousand
 * rows; `onWritten` hears the ids of each batch's new items.
 */
export class ImportedSessionBatch {
  private sessions: ImportedSessionRecord[] = [];
  private newItems: NewPersonalItem[] = [];
  private rows = 0;
  /** Sessions written so far. */
  written = 0;

  constructor(private readonly onWritten: (items: readonly NewPersonalItem[], ids: readonly number[]) => void = () => undefined) {}

  async add(session: ImportedSessionRecord, newItems: readonly NewPersonalItem[]): Promise<void> {
    this.sessions.push(session);
    this.newItems.push(...newItems);
    this.rows += session.rows.length + newItems.length;
    if (this.rows >= BATCH_ROWS) await this.flush();
  }

  /** Writes what is gathered. */
  async flush(): Promise<void> {
    if (this.sessions.length === 0 && this.newItems.length === 0) return;
    const sessions = this.sessions;
    const items = this.newItems;
    this.sessions = [];
    this.newItems = [];
    this.rows = 0;
    const done = await writeImportedSessions(sessions, items);
    this.written += sessions.length;
    this.onWritten(items, done.itemIds);
  }
}
