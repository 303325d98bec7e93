// Puts another database file in the place of "app.db" without ever leaving half a database or a
// stale write-ahead log beside a new file: the new file is written complete under another name,
// the old file's log is folded in or refused, its side files are removed, and a rename gives the
// new file its name at once. Runs under withDbClosed, so that no shared connection is open on the
// file meanwhile and none is opened before it is done.
import { copyFile, exists, readFileHead, remove, rename, writeFile } from '../platform/fs';
import { appDataDir, join } from '../platform/path';
import { Database } from '../platform/sql';
import { DB_FILE_NAME, withDbClosed } from './connection';

// The copy that becomes "app.db" by a rename.
const INCOMING_SUFFIX = '.incoming';
// Files beside a database that belong to it. Left over from the old "app.db", SQLite would read
// them together with the new file and damage it.
export const SIDE_SUFFIXES = ['-wal', '-shm', '-journal'] as const;

const SQLITE_HEADER = 'SQLite format 3';

export const DB_IN_USE = 'La base de datos está en uso por otro programa; no se reemplazó app.db.';
export const NOT_A_DATABASE = 'El archivo no es una base de datos SQLite válida.';

/** What takes the place of "app.db": the file's bytes, or the path of a file. */
export type DatabaseSource = { bytes: Uint8Array } | { path: string };

/**
 * Whether the file begins like every SQLite database file; only its first bytes are read, so that
 * a database of any size is told apart. Throws the system's text when the file cannot be read.
 */
async function fileHasSqliteHeader(path: string): Promise<boolean> {
  return hasSqliteHeader(await readFileHead(path, SQLITE_HEADER.length));
}

/** Whether the bytes begin like every SQLite database file. */
export function hasSqliteHeader(bytes: Uint8Array): boolean {
  if (bytes.length < SQLITE_HEADER.length) return false;
  for (let i = 0; i < SQLITE_HEADER.length; i++) {
    if (bytes[i] !== SQLITE_HEADER.charCodeAt(i)) return false;
  }
  return true;
}

function messageOf(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === 'string' ? e : '';
}

const NOT_FOUND = '(os error 2)';
// How the host refuses a plain file operation on a database that a connection holds open.
const HELD_BY_CONNECTION = 'la base de datos está abierta en el programa';

/** Removes a file; one that is not there (or went meanwhile) is no failure. */
export async function removeIfPresent(path: string): Promise<void> {
  try {
    await remove(path);
  } catch (e) {
    if (!messageOf(e).includes(NOT_FOUND)) throw e;
  }
}

/**
 * Drops whatever connection the SQL bridge holds on the file: the shared one is already closed,
 * but a handle obtained earlier still reopens the file when a statement is sent through it.
 */
export async function dropBridgeConnection(path: string): Promise<void> {
  await new Database('sqlite:' + path).close();
}

/**
 * Closing the last connection folds the write-ahead log into the main file and removes it. A log
 * still there was left by a connection that could not finish it: its committed changes are moved
 * into the main file on a connection of this step, so that the log can go. A log that outlives
 * that belongs to a connection of another program, which would go on writing into it: then
 * nothing is replaced.
 */
async function settleOldLog(target: string): Promise<void> {
  if (!(await exists(target + '-wal')) || !(await exists(target))) return;
  const db = await Database.load('sqlite:' + target);
  try {
    await db.select('PRAGMA wal_checkpoint(TRUNCATE)');
  } finally {
    await db.close();
  }
  if (await exists(target + '-wal')) throw new Error(DB_IN_USE);
}

/**
 * Whether the file is a sound SQLite database: its header, then SQLite's own integrity check on
 * a read-only connection, which neither changes the file nor leaves a log beside it.
 */
export async function isSoundDatabase(path: string): Promise<boolean> {
  try {
    if (!(await fileHasSqliteHeader(path))) return false;
  } catch {
    return false;
  }
  let db: Database | null = null;
  try {
    db = await Database.loadReadOnly('sqlite:' + path);
    const rows = await db.select<Record<string, unknown>>('PRAGMA integrity_check');
    return rows.length === 1 && Object.values(rows[0] ?? {})[0] === 'ok';
  } catch {
    return false;
  } finally {
    await db?.close().catch(() => undefined);
  }
}

/**
 * Writes the new file beside the target, flushed to the disk, then renames it over the target,
 * so that after a crash the target is the old file or the whole new one.
 */
async function replaceFile(target: string, source: DatabaseSource): Promise<void> {
  const incoming = target + INCOMING_SUFFIX;
  try {
    await removeIfPresent(incoming);
    // A file is copied by the host, its bytes never crossing to the page: a database of any size.
    if ('path' in source) await copyFile(source.path, incoming, { sync: true });
    else await writeFile(incoming, source.bytes, { sync: true });
    // The host refuses to replace a file that a connection holds open. A handle kept elsewhere may
    // reopen the old file at any step here: the connection is dropped again and the steps retried.
    for (let attempt = 1; ; attempt++) {
      try {
        await dropBridgeConnection(target);
        await settleOldLog(target);
        for (const suffix of SIDE_SUFFIXES) await removeIfPresent(target + suffix);
        await rename(incoming, target);
        break;
      } catch (e) {
        if (attempt >= 3 || !messageOf(e).includes(HELD_BY_CONNECTION)) throw e;
      }
    }
  } catch (e) {
    await removeIfPresent(incoming).catch(() => undefined);
    throw e;
  }
  // A connection that a kept handle reopened meanwhile still reads and writes the old file, and
  // its log has the name of the new file's: closing it removes that log before anything opens
  // the new file.
  await dropBridgeConnection(target);
}

/**
 * Puts the source in the place of "app.db" in the application data folder, with the shared
 * connection held closed. A source that does not start like a SQLite file is refused before
 * anything changes. The next getDb opens the new file.
 */
export async function putDatabaseInPlace(source: DatabaseSource): Promise<void> {
  const database = 'bytes' in source ? hasSqliteHeader(source.bytes) : await fileHasSqliteHeader(source.path);
  if (!database) throw new Error(NOT_A_DATABASE);
  const target = await join(await appDataDir(), DB_FILE_NAME);
  await withDbClosed(() => replaceFile(target, source));
}
