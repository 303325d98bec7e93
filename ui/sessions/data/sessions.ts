// The session list with its filters and word search, and the writes on one session row.
//
// Every value (trash flag, ids, search words, names, texts) is a bound parameter; table and
// column names are the constants written here.
import { getDb, tableExists } from '../../db';
import { SYNC_REQUIRED } from '../../music/musicQueries';
import { containsPattern, foldedLike, searchWords } from '../../music/searchWords';
import { nextId, withIdQueue } from '../../db/writeQueue';
import type { SessionListOptions, SessionSummary } from './types';

/** The stored form of a session date: the day followed by a fixed midnight. */
export const sessionDateText = (date: string): string => `${date} 00:00:00`;

/** The words of a session search: the text trimmed and split on runs of white space. */
export const sessionSearchWords = searchWords;

/** The statement of the session list and its values, numbered $1, $2... in the order bound. */
export function sessionListQuery(
  search: string,
  options: SessionListOptions,
  withPersonal: boolean,
): { sql: string; values: unknown[] } {
  const values: unknown[] = [options.papelera ?? 0];
  const conditions = ['c.papelera = $1'];
  const bind = (value: unknown): string => {
    values.push(value);
    return `$${values.length}`;
  };
  if (options.groupId != null) conditions.push(`c.id_tipoclase = ${bind(options.groupId)}`);
  if (options.tematicaId != null) conditions.push(`c.id_tematica = ${bind(options.tematicaId)}`);
  const words = sessionSearchWords(search);
  if (words.length > 0) {
    // The name and each word folded alike by Unicode's case rules (searchWords.ts), so "ñandú"
    // finds "Clase Ñandú"; "%" and "_" typed in a word stay LIKE's wildcards.
    const likes = words.map((word) => foldedLike('c.nombre', bind(containsPattern(word))));
    conditions.push(`(${likes.join(' AND ')})`);
  }
  const personalCount = withPersonal
    ? ' + (SELECT COUNT(*) FROM personal_temasclases p WHERE p.id_clase = c.id)'
    : '';
  const sql = `SELECT
      c.id AS id,
      c.nombre AS name,
      c.fechaclase AS date,
      f.nombre AS thematicName,
      g.nombre AS groupName,
      c.id_tipoclase AS groupId,
      IFNULL(c.id_tematica, 0) AS tematicaId,
      c.comentario AS comentario,
      c.id_origen AS id_origen,
      IFNULL(c.vista_local, 0) AS vista_local,
      IFNULL(c.es_itunes, 0) AS es_itunes,
      (SELECT COUNT(*) FROM kir_temasclases t WHERE t.id_clase = c.id)${personalCount}
        AS cantidad_ejercicios
    FROM kir_clases c
    LEFT JOIN kir_favoritos f ON f.id = c.id_tematica
    LEFT JOIN kir_tipoclases g ON g.id = c.id_tipoclase
    WHERE ${conditions.join(' AND ')}
    ORDER BY c.fechaclase DESC`;
  return { sql, values };
}

/**
 * The session list: sessions with the trash flag (0 unless given), of the group and theme when
 * given, whose name holds every search word; newest date first. "SYNC_REQUIRED" when a session
 * table is missing.
 */
export async function getSessions(
  search = '',
  options: SessionListOptions = {},
): Promise<SessionSummary[]> {
  const present = await Promise.all(
    ['kir_clases', 'kir_favoritos', 'kir_tipoclases'].map((table) => tableExists(table)),
  );
  if (present.some((exists) => !exists)) throw new Error(SYNC_REQUIRED);
  const withPersonal = await tableExists('personal_temasclases');
  const { sql, values } = sessionListQuery(search, options, withPersonal);
  const db = await getDb();
  return db.select<SessionSummary>(sql, values);
}

/**
 * Inserts an own session with the next id, dated `date` ("YYYY-MM-DD"); answers the id.
 */
export function createSession(
  name: string,
  date: string,
  groupId: number,
  tematicaId: number,
  objective: string,
): Promise<number> {
  return withIdQueue(async () => {
    const db = await getDb();
    const id = await nextId(db, 'kir_clases');
    await db.execute(
      `INSERT INTO kir_clases
         (id, nombre, fechaclase, id_tipoclase, id_tematica, comentario,
          papelera, backup, sincro, id_origen, sdoc)
       VALUES ($1, $2, $3, $4, $5, $6, 0, 0, 0, 0, 0)`,
      [id, name, sessionDateText(date), groupId, tematicaId, objective],
    );
    return id;
  });
}

/** Sets the name, date ("YYYY-MM-DD"), group, theme and objective of a session. */
export async function updateSession(
  id: number,
  name: string,
  date: string,
  groupId: number,
  tematicaId: number,
  objective: string,
): Promise<void> {
  const db = await getDb();
  await db.execute(
    `UPDATE kir_clases
     SET nombre = $1, fechaclase = $2, id_tipoclase = $3, id_tematica = $4, comentario = $5
     WHERE id = $6`,
    [name, sessionDateText(date), groupId, tematicaId, objective, id],
  );
}

/** Sets the objective of a session. */
export async function updateSessionObjective(id: number, text: string): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE kir_clases SET comentario = $1 WHERE id = $2', [text, id]);
}

/** 1 sends the session to the trash, 0 restores it; its items stay as they are. */
export async function setSessionTrash(id: number, flag: 0 | 1): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE kir_clases SET papelera = $1 WHERE id = $2', [flag, id]);
}

/** Marks a session as opened here; a session already marked is left as it is. */
export async function markSessionAsViewed(id: number): Promise<void> {
  const db = await getDb();
  await db.execute(
    'UPDATE kir_clases SET vista_local = 1 WHERE id = $1 AND IFNULL(vista_local, 0) = 0',
    [id],
  );
}
