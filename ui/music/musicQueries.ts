// The catalogue's music queries: the rows of the music list (one per song and exercise link) and
// the few writes that the music screen and its neighbours make on songs and links.
//
// Every value (search words, ids, marks) is a bound parameter; table and column names are the
// constants below.
import { getDb, getReadDb, readDbIfOpen, tableExists } from '../db';
import { scheduleSearchIndexCheck, searchCandidates, type SearchTextsSource } from './searchIndex';
import { keptMusicList } from './musicRows';
import { containsPattern, foldedLike, placeholders, searchWords } from './searchWords';
import type { CollectionRef, MusicFilters, MusicItem } from './types';

/** The message of the error raised when the catalogue tables are missing. */
export const SYNC_REQUIRED = 'SYNC_REQUIRED';

/** Whether a failure says that the catalogue tables are missing (a download is due). */
export const isSyncRequired = (error: unknown): boolean =>
  (error instanceof Error ? error.message : String(error)) === SYNC_REQUIRED;

// The 27 fields of a catalogue row.
const CATALOGUE_FIELDS = `
  t.id AS id,
  t.nombre AS nombre,
  t.duracion AS duracion,
  t.ubicacion AS ubicacion,
  t.numeracioncarpeta AS numeracioncarpeta,
  t.info_archivo AS info_archivo,
  t.id_idioma AS id_idioma,
  t.id_interprete AS id_interprete,
  t.id_procedencia AS id_procedencia,
  t.id_linea1 AS id_linea1,
  t.id_linea2 AS id_linea2,
  te.colortema AS colortema,
  te.id AS id_tema_ejercicio,
  te.id_teoria AS id_teoria,
  t.filtroduplicados AS filtroduplicados,
  COALESCE(e.nombre, teo.nombreejercicio, 'Sin Ejercicio') AS ejercicio,
  COALESCE(e.nombre, teo.nombreejercicio, 'Sin Ejercicio') AS nombre_ejercicio,
  i.nombre AS interprete,
  idi.nombre AS idioma,
  l1.nombre AS linea1,
  l2.nombre AS linea2,
  IFNULL(l1.nombre, '') || ' - ' || IFNULL(l2.nombre, '') AS linea,
  p.nombre AS procedencia,
  te.id_ejercicio AS id_ejercicio,
  te.caracteristicasubjetiva AS caracteristicasubjetiva,
  e.id_tipoejercicio AS id_tipoejercicio,
  e.info AS info`;

// A song without any link gives no row; the theory table may hold several rows per id, of which
// the smallest exercise name stands for that id; collections are joined on their folder number.
const CATALOGUE_FROM = `
FROM kir_temas t
JOIN kir_temasejercicios_esp te ON te.id_tema = t.id
LEFT JOIN kir_ejercicios_esp e ON e.id = te.id_ejercicio
LEFT JOIN (
  SELECT id, MIN(nombreejercicio) AS nombreejercicio FROM teo_teoria_esp GROUP BY id
) teo ON teo.id = te.id_teoria
LEFT JOIN kir_interpretes i ON i.id = t.id_interprete
LEFT JOIN kir_lineas1 l1 ON l1.id = t.id_linea1
LEFT JOIN kir_lineas2 l2 ON l2.id = t.id_linea2
LEFT JOIN kir_idiomas idi ON idi.id = t.id_idioma
LEFT JOIN kir_procedencias p ON p.id_nuevo = t.id_procedencia`;

const CATALOGUE_SELECT = `SELECT ${CATALOGUE_FIELDS}${CATALOGUE_FROM}`;

// Offered collection (a missing collection row counts as offered) and not a hidden duplicate.
const VISIBLE = 'IFNULL(p.filtrada, 1) = 1 AND IFNULL(t.filtroduplicados, 0) = 0';

// By exercise name with a missing one sorting as "ZZZZ" (so "Sin Ejercicio" rows sort there),
// then by title, comparing bytes; the link id only makes equal rows come in a stable order.
const CATALOGUE_ORDER = `
ORDER BY COALESCE(e.nombre, teo.nombreejercicio, 'ZZZZ') COLLATE BINARY,
  t.nombre COLLATE BINARY, te.id`;

// A search word must occur in one of nine columns, a null column counting as "": the song's title
// and file information, and the names of its performer, lines, language and collection, of the
// link's exercise and of its theory (the name that stands for the theory id).
// - Each column and the word are folded alike by Unicode's case rules ("casefold", searchWords.ts),
//   so a stored "Álvaro" is found by "álvaro" and "ÁLVARO"; the database's LOWER, which folds
//   only A to Z, would leave every stored accented capital unmatched. The word's fold is the same
//   for every row, so the database folds it once.
// - The names are those of small tables, so instead of testing each joined name on every row, the
//   ids whose name matches are found once and the row is tested by id: the same rows, found
//   without joining every link to every table first (each id names one row, as the catalogue's
//   keys make sure). A pattern that matches empty text (a word of "%" only) matches every title,
//   so a missing name row, which counts as empty text, never changes the answer.
const wordMatches = (param: string): string => {
  const like = (column: string) => foldedLike(`IFNULL(${column}, '')`, param);
  return `(${[
    like('t.nombre'),
    like('t.info_archivo'),
    `t.id_interprete IN (SELECT id FROM kir_interpretes WHERE ${like('nombre')})`,
    `t.id_linea1 IN (SELECT id FROM kir_lineas1 WHERE ${like('nombre')})`,
    `t.id_linea2 IN (SELECT id FROM kir_lineas2 WHERE ${like('nombre')})`,
    `t.id_idioma IN (SELECT id FROM kir_idiomas WHERE ${like('nombre')})`,
    `t.id_procedencia IN (SELECT id_nuevo FROM kir_procedencias WHERE ${like('nombre')})`,
    `te.id_ejercicio IN (SELECT id FROM kir_ejercicios_esp WHERE ${like('nombre')})`,
    `te.id_teoria IN (SELECT id FROM teo_teoria_esp GROUP BY id HAVING ${like('MIN(nombreejercicio)')})`,
  ].join('\n    OR ')})`;
};

// The texts of the nine columns that wordMatches tests, for the search index: one document per
// link, each column's text (a null as "") on a line of its own, folded as the statement folds them
// (folding goes letter by letter, so the fold of the joined texts is the joined folds). A word
// never holds white space, so a word that occurs in a column occurs in its document, and a word
// found across two lines is one the statement then refuses.
const SEARCH_TEXT_COLUMNS = [
  't.nombre',
  't.info_archivo',
  'i.nombre',
  'l1.nombre',
  'l2.nombre',
  'idi.nombre',
  'p.nombre',
  'e.nombre',
  'teo.nombreejercicio',
] as const;

/** The documents of the search index, with the count of links whose id is not an integer. */
export const SEARCH_TEXTS: SearchTextsSource = {
  sql: `SELECT json_group_array(json_array(id, texto)) AS documentos, TOTAL(malo) AS malos FROM (
  SELECT te.id AS id, typeof(te.id) <> 'integer' AS malo,
    casefold(${SEARCH_TEXT_COLUMNS.map((column) => `IFNULL(${column}, '')`).join(" || char(10) || ")}) AS texto${CATALOGUE_FROM}
  ORDER BY te.id)`,
};

/**
 * Checks the search index soon against the catalogue and rebuilds it when the texts changed (after
 * a download or an import of a database); searches meanwhile read without it. Never fails.
 */
export async function refreshMusicSearchIndex(): Promise<void> {
  try {
    scheduleSearchIndexCheck(SEARCH_TEXTS, await getReadDb());
  } catch (e) {
    console.error('[Busqueda] Error actualizando el índice de búsqueda:', e);
  }
}

const FILTERED_TABLES = [
  'kir_temas',
  'kir_temasejercicios_esp',
  'teo_teoria_esp',
  'teo_teoria_tipos_esp',
  'kir_idiomas',
  'kir_interpretes',
  'kir_lineas1',
  'kir_lineas2',
  'kir_procedencias',
] as const;

const SEARCH_TABLES = [...FILTERED_TABLES, 'kir_ejercicios_esp'] as const;

const COLORTEMA_TABLES = [
  'kir_temas',
  'kir_temasejercicios_esp',
  'kir_ejercicios_esp',
  'kir_interpretes',
  'kir_lineas1',
  'kir_lineas2',
  'kir_procedencias',
  'kir_idiomas',
] as const;

/** Fails with "SYNC_REQUIRED" unless every table exists. */
async function requireTables(tables: readonly string[]): Promise<void> {
  const present = await Promise.all(tables.map((table) => tableExists(table)));
  if (present.some((exists) => !exists)) throw new Error(SYNC_REQUIRED);
}

/** The collection numbers of a filter: a record counts by its `id_nuevo`, else by its `id`. */
export function collectionIds(filters: MusicFilters | null | undefined): unknown[] {
  const refs: readonly CollectionRef[] = filters?.kir_procedencias ?? [];
  return refs.map((ref) =>
    typeof ref === 'object' && ref !== null ? (ref.id_nuevo ?? ref.id ?? null) : ref,
  );
}

interface Statement {
  conditions: string[];
  values: unknown[];
}

/** A statement's text and its bound values. */
export interface BoundStatement {
  sql: string;
  values: unknown[];
}

function addCollections(statement: Statement, ids: readonly unknown[]): void {
  if (ids.length === 0) return;
  const first = statement.values.length + 1;
  statement.conditions.push(`t.id_procedencia IN (${placeholders(first, ids.length)})`);
  statement.values.push(...ids);
}

function addWords(statement: Statement, words: readonly string[]): void {
  for (const word of words) {
    statement.values.push(containsPattern(word));
    statement.conditions.push(wordMatches(`$${statement.values.length}`));
  }
}

function visibleStatement(statement: Statement): BoundStatement {
  const where = [VISIBLE, ...statement.conditions].join('\n  AND ');
  return { sql: `${CATALOGUE_SELECT}\nWHERE ${where}${CATALOGUE_ORDER}`, values: statement.values };
}

async function selectVisible(statement: Statement): Promise<MusicItem[]> {
  const { sql, values } = visibleStatement(statement);
  const db = await getDb();
  return keptMusicList(await db.selectKept(sql, values));
}

/** The statement of getMusicFiltered. */
export function musicFilteredStatement(filters: MusicFilters = {}): BoundStatement {
  const statement: Statement = { conditions: [], values: [] };
  addCollections(statement, collectionIds(filters));
  return visibleStatement(statement);
}

/**
 * The statement of getMusicWithSearch for a text that has words or collections. With `linkIds`
 * (a JSON list of link ids that holds every row the words can match) it reads only those links.
 */
export function musicSearchStatement(
  text: string,
  filters: MusicFilters = {},
  linkIds?: string,
): BoundStatement {
  const statement: Statement = { conditions: [], values: [] };
  addCollections(statement, collectionIds(filters));
  addWords(statement, searchWords(text));
  if (linkIds !== undefined) {
    statement.values.push(linkIds);
    statement.conditions.push(`te.id IN (SELECT value FROM json_each($${statement.values.length}))`);
  }
  return visibleStatement(statement);
}

/** The visible catalogue rows, within the chosen collections, in catalogue order. */
export async function getMusicFiltered(filters: MusicFilters = {}): Promise<MusicItem[]> {
  await requireTables(FILTERED_TABLES);
  const { sql, values } = musicFilteredStatement(filters);
  const db = await getDb();
  return keptMusicList(await db.selectKept(sql, values));
}

// The exercise name a catalogue row shows (its `ejercicio`).
const EXERCISE_NAME = `COALESCE(e.nombre, teo.nombreejercicio, 'Sin Ejercicio')`;

/** How many rows of the whole visible catalogue show each exercise name. */
export interface ExerciseRowCount {
  ejercicio: string;
  filas: number;
}

/** The exercise names of the whole visible catalogue (getMusicFiltered without filters), counted. */
export async function getMusicExerciseCounts(): Promise<ExerciseRowCount[]> {
  await requireTables(FILTERED_TABLES);
  const db = await getDb();
  return db.select<ExerciseRowCount>(
    `SELECT ${EXERCISE_NAME} AS ejercicio, COUNT(*) AS filas${CATALOGUE_FROM}\nWHERE ${VISIBLE}\nGROUP BY 1`,
  );
}

/**
 * Rows of the whole visible catalogue (getMusicFiltered without filters) in the same order: those
 * whose exercise name is one of `exercises`, or the first `limit` rows.
 */
export async function getMusicFilteredPage(
  page: { exercises: readonly string[] } | { limit: number },
): Promise<MusicItem[]> {
  await requireTables(FILTERED_TABLES);
  const statement: Statement = { conditions: [], values: [] };
  let limit = '';
  if ('exercises' in page) {
    if (page.exercises.length === 0) return [];
    statement.conditions.push(`${EXERCISE_NAME} IN (${placeholders(1, page.exercises.length)})`);
    statement.values.push(...page.exercises);
  } else {
    statement.values.push(Math.max(0, Math.floor(page.limit)));
    limit = `\nLIMIT $${statement.values.length}`;
  }
  const { sql, values } = visibleStatement(statement);
  const db = await getDb();
  return keptMusicList(await db.selectKept(sql + limit, values));
}

/**
 * The visible catalogue rows in which every word of the text occurs in at least one of the nine
 * search columns, within the chosen collections. A blank text without collections answers []
 * without reading anything.
 */
export async function getMusicWithSearch(
  text: string,
  filters: MusicFilters = {},
): Promise<MusicItem[]> {
  const words = searchWords(text);
  const ids = collectionIds(filters);
  if (words.length === 0 && ids.length === 0) return [];
  await requireTables(SEARCH_TABLES);
  // On the reading connection: never queued behind a whole-list select still running.
  const db = await getReadDb();
  // With the search index, only the links it names are read; the index is trusted only when the
  // check that follows the statement in the same request says it still matched the file.
  const candidates = await searchCandidates(db, words, SEARCH_TEXTS);
  // Only while that connection is still open: one closed meanwhile (its file being replaced)
  // would be opened again by a request.
  if (candidates && readDbIfOpen() === db) {
    const narrowed = musicSearchStatement(text, filters, candidates.ids);
    // The rows of both statements come in one answer: the last set is the check's. A failure (the
    // check fails when the connection was opened anew) leaves the answer to the statement alone.
    const sets = await db.selectKept(`${narrowed.sql};\n${candidates.checkSql}`, narrowed.values).catch(() => null);
    const checkSet = sets?.filter((set) => set.count > 0).pop();
    const check = checkSet?.row(checkSet.count - 1);
    if (sets && checkSet && candidates.stillFresh(check)) {
      return keptMusicList(sets.filter((set) => set !== checkSet));
    }
    if (!checkSet) candidates.stillFresh(undefined);
  }
  const { sql, values } = musicSearchStatement(text, filters);
  const reader = readDbIfOpen() === db ? db : await getReadDb();
  return keptMusicList(await reader.selectKept(sql, values));
}

/** The visible catalogue rows whose marks are one of the values (none given: every row). */
export async function getMusicByColortema(values: readonly number[] = []): Promise<MusicItem[]> {
  await requireTables(COLORTEMA_TABLES);
  const statement: Statement = { conditions: [], values: [] };
  if (values.length > 0) {
    statement.conditions.push(`te.colortema IN (${placeholders(1, values.length)})`);
    statement.values.push(...values);
  }
  return selectVisible(statement);
}

/** Every row of one song, one per link, hidden or not. */
export async function getMusicByTemaId(idTema: number): Promise<MusicItem[]> {
  const db = await getDb();
  return db.select<MusicItem>(`${CATALOGUE_SELECT}\nWHERE t.id = $1`, [idTema]);
}

/** Sets the stored location of a song. */
export async function updateTemaUbicacion(idTema: number, ubicacion: string): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE kir_temas SET ubicacion = $1 WHERE id = $2', [ubicacion, idTema]);
}

/** Sets the favourite marks of one song-exercise link. */
export async function updateColortema(idTemaEjercicio: number, colortema: number): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE kir_temasejercicios_esp SET colortema = $1 WHERE id = $2', [
    colortema,
    idTemaEjercicio,
  ]);
}

/** The generative words of a theory, sorted by name; [] when the word tables are missing. */
export async function getMusicPalabrasGeneradoras(idTeoria: number): Promise<string[]> {
  const [links, words] = await Promise.all([
    tableExists('teo_teoria_palabras_esp'),
    tableExists('teo_palabras_esp'),
  ]);
  if (!links || !words) return [];
  const db = await getDb();
  const rows = await db.select<{ nombre: string }>(
    `SELECT w.nombre AS nombre
     FROM teo_palabras_esp w
     JOIN teo_teoria_palabras_esp tw ON w.id_tbl = tw.id_palabra
     WHERE tw.id_teoria = $1
     ORDER BY w.nombre`,
    [idTeoria],
  );
  return rows.map((row) => row.nombre);
}

// Songs still shown (mark 0), each with each of its links, grouped by title, performer, duration
// and exercise; the lowest song id of each group is the one kept. Null values group together.
const DUPLICATE_GROUPS = `
  FROM kir_temas t
  JOIN kir_temasejercicios_esp te ON te.id_tema = t.id
  WHERE t.filtroduplicados = 0`;

// One statement: with no group at all nothing changes; otherwise every song at 0 that keeps no
// group (unlinked songs included) is marked. Songs whose mark is null are left alone.
export const MARK_DUPLICATES_SQL = `
UPDATE kir_temas SET filtroduplicados = 1
WHERE filtroduplicados = 0
  AND EXISTS (SELECT 1 ${DUPLICATE_GROUPS})
  AND id NOT IN (
    SELECT MIN(t.id) ${DUPLICATE_GROUPS}
    GROUP BY t.nombre, t.id_interprete, t.duracion, te.id_ejercicio
  )`;

/** Marks duplicate songs as hidden; answers how many songs it marked. */
export async function fixFiltroduplicados(): Promise<number> {
  const db = await getDb();
  const result = await db.execute(MARK_DUPLICATES_SQL);
  return Number(result?.rowsAffected ?? 0) || 0;
}
