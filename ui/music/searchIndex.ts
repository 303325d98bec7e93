// A trigram index of the search texts of the catalogue rows, so that a search of long enough words
// reads only the rows whose texts may hold every word instead of testing all of them.
//
// - The index only narrows: the search statement still tests every word on the rows the index
//   names, so its answer is the statement's own, as long as the index names every row that could
//   match. Its documents hold the texts folded by the statement's own fold ("casefold", see
//   searchWords.ts), the words it is asked for are folded by that same function, and the trigram
//   table itself compares exactly (case_sensitive 1) and never drops a character: a word that the
//   statement finds in a folded text is always found in that text's folded document.
// - Words it cannot answer for (shorter than three characters, with "%" or "_", which keep their
//   LIKE meaning, or with a NUL) leave the search to the statement alone.
// - It lives in a file of its own in the cache folder: "app.db" keeps the tables the server sent,
//   and the backups that go to the server never hold the index.
// - It is known to match "app.db" only as the searches' read-only connection saw the file when the
//   index was last checked: that connection's data version (which moves with every change that
//   another connection commits) and a token kept in its temporary schema (gone when the
//   connection was closed or opened anew). A search tests both right after its statement, on the
//   same connection in the same request; when either moved it answers with the statement alone
//   and a check is made soon after. A check reads the texts again and rebuilds the index only when
//   they differ from those it was built from.
import { readDbIfOpen } from '../db';
import { removeIfPresent, SIDE_SUFFIXES } from '../db/putInPlace';
import { invoke } from '../platform/invoke';
import { appCacheDir, join } from '../platform/path';
import { Database } from '../platform/sql';

/** The index file, in the cache folder. */
export const SEARCH_INDEX_FILE = 'music-search.db';

// How long after the last call a check starts, so that a typed search never waits behind one.
const CHECK_DELAY_MS = 1500;

const TOKEN_TABLE = 'temp.busqueda_sesion';

// The form of the index that this code builds and reads; an index file of another form (one made
// before its texts were folded) is built anew.
const INDEX_FORM = 'trigram exacto, textos con casefold';
const VERSION = '(SELECT data_version FROM pragma_data_version)';

/** The texts to index, as one JSON list of [link id, text] pairs, and what keeps them from it. */
export interface SearchTextsSource {
  /**
   * One row: `documentos`, a JSON list of [id, text] (the text of each row's columns, joined with
   * line breaks), and `malos`, the number of rows whose id is not an integer.
   */
  sql: string;
}

/** The link ids a search may find, as a JSON list, and the check its statement must pass. */
export interface Candidates {
  ids: string;
  /** A statement that, run right after the search on the same connection, answers one row. */
  checkSql: string;
  /** Whether the row of `checkSql` says the index still matched what the search read. */
  stillFresh(row: Record<string, unknown> | undefined): boolean;
}

interface Fresh {
  reader: Database;
  token: string;
  version: unknown;
}

let fresh: Fresh | null = null;
let indexDb: Promise<Database> | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
let checking: Promise<void> | null = null;
let again: { texts: SearchTextsSource; reader: Database } | null = null;

/** Whether every word is one the trigram index can answer for. */
export function indexCanAnswer(words: readonly string[]): boolean {
  return (
    words.length > 0 &&
    words.every((word) => [...word].length >= 3 && !/[%_\u0000]/.test(word))
  );
}

/**
 * The index's query for the words bound as $1, $2...: each folded (as the documents are) and
 * quoted (a quote doubled), joined with AND, built by the database so that the fold is its own.
 */
export function matchExpression(count: number): string {
  return Array.from(
    { length: count },
    (_, i) => `'"' || replace(casefold($${i + 1}), '"', '""') || '"'`,
  ).join(" || ' AND ' || ");
}

async function indexPath(): Promise<string> {
  return join(await appCacheDir(), SEARCH_INDEX_FILE);
}

function openIndex(): Promise<Database> {
  if (!indexDb) {
    const attempt = (async () => {
      await invoke('ensure_dir', { path: await appCacheDir() });
      return Database.load('sqlite:' + (await indexPath()));
    })();
    indexDb = attempt;
    attempt.catch(() => {
      if (indexDb === attempt) indexDb = null;
    });
  }
  return indexDb;
}

/**
 * The candidates of a search on `reader`, or null when the index cannot answer for the words or is
 * not known to match the file (then a check is made soon).
 */
export async function searchCandidates(
  reader: Database,
  words: readonly string[],
  texts: SearchTextsSource,
): Promise<Candidates | null> {
  if (!indexCanAnswer(words)) return null;
  const known = fresh;
  if (!known || known.reader !== reader) {
    if (!checking) scheduleSearchIndexCheck(texts, reader);
    return null;
  }
  try {
    const db = await openIndex();
    const [row] = await db.select<{ ids: unknown }>(
      `SELECT json_group_array(rowid) AS ids FROM indice WHERE indice MATCH (${matchExpression(words.length)})`,
      [...words],
    );
    if (typeof row?.ids !== 'string') return null;
    return {
      ids: row.ids,
      checkSql: `SELECT ${VERSION} AS busqueda_version, (SELECT token FROM ${TOKEN_TABLE}) AS busqueda_token`,
      stillFresh: (check) => {
        const ok =
          fresh === known &&
          check?.busqueda_version === known.version &&
          check?.busqueda_token === known.token;
        if (!ok) forgetFresh(texts, reader);
        return ok;
      },
    };
  } catch (e) {
    console.error('[Busqueda] Error leyendo el índice de búsqueda:', e);
    forgetFresh(texts, reader);
    return null;
  }
}

function forgetFresh(texts: SearchTextsSource, reader: Database): void {
  fresh = null;
  scheduleSearchIndexCheck(texts, reader);
}

/**
 * Makes a check of the index soon, on the searches' connection `reader` (after a short pause, so
 * that searches being typed never wait behind it): it reads the texts again and rebuilds the index
 * when they changed. Nothing is checked when that connection was closed meanwhile.
 */
export function scheduleSearchIndexCheck(
  texts: SearchTextsSource,
  reader: Database,
  delayMs = CHECK_DELAY_MS,
): void {
  if (timer) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    void checkSearchIndex(texts, reader);
  }, delayMs);
}

/** Checks the index now (one check at a time; a call during one makes another after it). */
export function checkSearchIndex(texts: SearchTextsSource, reader: Database): Promise<void> {
  if (checking) {
    again = { texts, reader };
    return checking;
  }
  const run = (async () => {
    let next: { texts: SearchTextsSource; reader: Database } | null = { texts, reader };
    try {
      while (next) {
        again = null;
        await checkOnce(next.texts, next.reader);
        next = again;
      }
    } catch (e) {
      console.error('[Busqueda] Error actualizando el índice de búsqueda:', e);
    } finally {
      checking = null;
    }
  })();
  checking = run;
  return run;
}

interface SourceRow {
  version?: unknown;
  documentos?: unknown;
  malos?: unknown;
}

async function checkOnce(texts: SearchTextsSource, reader: Database): Promise<void> {
  fresh = null;
  // Only on the connection that is open now: a closed one would be opened again by a request,
  // on a file that may be being replaced.
  if (readDbIfOpen() !== reader) return;
  const token = crypto.randomUUID();
  // One request, so that nothing can close the connection between its parts: a token in the
  // connection's temporary schema, then the texts between two readings of the data version
  // (equal, the texts are those of that version).
  const rows = await reader.select<SourceRow>(
    `CREATE TABLE IF NOT EXISTS ${TOKEN_TABLE} (token TEXT);
     DELETE FROM ${TOKEN_TABLE};
     INSERT INTO ${TOKEN_TABLE} (token) VALUES ($1);
     SELECT ${VERSION} AS version; ${texts.sql}; SELECT ${VERSION} AS version`,
    [token],
  );
  const [before, read, after] = rows;
  if (rows.length !== 3 || before?.version !== after?.version) {
    // Written to meanwhile: tried again after a pause.
    scheduleSearchIndexCheck(texts, reader);
    return;
  }
  const documents = read?.documentos;
  // Only texts that crossed intact (a replacement character stands for bytes that were not text)
  // and rows with integer ids can be indexed.
  if (typeof documents !== 'string' || documents.includes('\uFFFD') || Number(read?.malos) !== 0) {
    console.warn('[Busqueda] El catálogo no admite índice de búsqueda; se busca sin él');
    return;
  }
  const db = await openIndex();
  const same = await db
    .select<{ igual: unknown }>('SELECT fuente = $1 AND forma = $2 AS igual FROM estado', [
      documents,
      INDEX_FORM,
    ])
    .then(([row]) => row?.igual === 1)
    .catch(() => false);
  if (!same) await rebuild(db, documents);
  if (readDbIfOpen() === reader) fresh = { reader, token, version: before?.version };
}

async function rebuild(db: Database, documents: string): Promise<void> {
  const started = performance.now();
  try {
    await db.transaction([
      { sql: 'DROP TABLE IF EXISTS indice' },
      { sql: 'DROP TABLE IF EXISTS estado' },
      {
        sql: "CREATE VIRTUAL TABLE indice USING fts5(texto, tokenize='trigram case_sensitive 1', content='', columnsize=0)",
      },
      { sql: 'CREATE TABLE estado (fuente TEXT, forma TEXT)' },
      // One statement text for both, so that the texts cross once.
      {
        sql: `INSERT INTO indice (rowid, texto) SELECT value ->> 0, value ->> 1 FROM json_each($1);
              INSERT INTO estado (fuente, forma) VALUES ($1, $2)`,
        values: [documents, INDEX_FORM],
      },
    ]);
  } catch (e) {
    // A file that cannot be rebuilt (damaged, or not a database) is removed: the next check
    // starts a new one.
    await closeIndexFile();
    const path = await indexPath();
    for (const suffix of ['', ...SIDE_SUFFIXES]) await removeIfPresent(path + suffix);
    throw e;
  }
  console.log(`[Busqueda] Índice de búsqueda rehecho en ${Math.round(performance.now() - started)} ms`);
}

/** Whether the index is known to match the file as the searches' connection sees it now. */
export function searchIndexReady(): boolean {
  return fresh !== null;
}

/** Closes the index file's connection and forgets what was known (for tests and shutdown). */
export async function closeSearchIndex(): Promise<void> {
  if (timer) clearTimeout(timer);
  timer = null;
  await checking?.catch(() => undefined);
  fresh = null;
  await closeIndexFile();
}

async function closeIndexFile(): Promise<void> {
  const opened = indexDb;
  indexDb = null;
  const db = opened ? await opened.catch(() => null) : null;
  await db?.close().catch(() => undefined);
}
