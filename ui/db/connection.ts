// The one shared connection to "app.db" in the application data folder. Overlapping callers are
// joined on a single opening; a failed opening is forgotten so that the next call tries again.
// closeDb must run before anything replaces, restores or validates the file, so that the next
// getDb opens the file that is then in place.
import { Database } from '../platform/sql';
import { appDataDir, join } from '../platform/path';

export const DB_FILE_NAME = 'app.db';

let cached: Database | null = null;
let opening: Promise<Database> | null = null;
let closing: Promise<void> | null = null;
// While set, the file is being replaced: getDb waits until it settles.
let held: Promise<void> | null = null;

/** "sqlite:" followed by the full path of "app.db" in the application data folder. */
export async function connectionString(): Promise<string> {
  const folder = await appDataDir();
  return 'sqlite:' + (await join(folder, DB_FILE_NAME));
}

async function open(): Promise<Database> {
  const conn = await connectionString();
  const db = await Database.load(conn);
  try {
    await db.execute('PRAGMA journal_mode = WAL');
    await db.execute('PRAGMA foreign_keys = ON');
  } catch (e) {
    // The file was loaded but the opening failed: let go of it, so that no connection stays on
    // a file that a later step may replace.
    try {
      await db.close();
    } catch {
      // The opening's own failure is the one that matters.
    }
    throw e;
  }
  console.log('[DB] Conexión SQLite abierta:', conn);
  return db;
}

/** The shared database handle, opened on first use. */
export function getDb(): Promise<Database> {
  // While the file is being replaced, callers wait for the new file.
  if (held) return held.then(getDb);
  // A close in progress finishes first; the caller then gets a connection opened afterwards,
  // never the one being closed.
  if (closing) return closing.then(getDb);
  if (cached) return Promise.resolve(cached);
  if (opening) return opening;
  const attempt = open().then(
    (db) => {
      cached = db;
      return db;
    },
    (e: unknown) => {
      if (opening === attempt) opening = null;
      throw e;
    },
  );
  opening = attempt;
  return attempt;
}

// A second connection to the same file that only reads, for searches: with the file in WAL mode it
// reads beside the shared one, so a search never waits behind a long select still running there.
let reading: Promise<Database> | null = null;
// The read-only connection once opened, until closeDb begins to close it.
let readingOpen: Database | null = null;

/**
 * The read-only connection to "app.db" for searches, opened on first use after the shared one (so
 * that the file exists and is in WAL mode) and closed with it by closeDb.
 */
export async function getReadDb(): Promise<Database> {
  const main = await getDb();
  if (!reading) {
    const attempt = Database.loadReadOnly(main.path);
    reading = attempt;
    attempt.then(
      (db) => {
        if (reading === attempt) readingOpen = db;
      },
      () => {
        if (reading === attempt) reading = null;
      },
    );
  }
  return reading;
}

/**
 * The read-only connection when it is open, else null; never opens one. Work in the background
 * uses it so that it never opens a connection on a file that is being replaced.
 */
export function readDbIfOpen(): Database | null {
  return readingOpen;
}

async function closeReadDb(): Promise<void> {
  const attempt = reading;
  reading = null;
  readingOpen = null;
  const db = attempt ? await attempt.catch(() => null) : null;
  await db?.close().catch(() => undefined);
}

/**
 * Closes the shared connection. When an opening is still in flight it is waited for and what it
 * opened is closed too, so that no connection stays on a file that is about to be replaced.
 * Never fails; without a connection it does nothing and logs nothing.
 */
export function closeDb(): Promise<void> {
  if (closing) return closing;
  if (!cached && !opening) return reading ? closeReadDb() : Promise.resolve();
  const inFlight = opening;
  closing = (async () => {
    try {
      await closeReadDb();
      let db = cached;
      if (!db && inFlight) db = await inFlight.catch(() => null);
      cached = null;
      opening = null;
      if (!db) return;
      try {
        await db.close();
      } catch {
        // A failing close still forgets the handle.
      }
      console.log('[DB] Conexión SQLite cerrada');
    } finally {
      closing = null;
    }
  })();
  return closing;
}

/**
 * Runs `work` with the shared connection closed and no new one opened meanwhile: the connection
 * is closed first (an opening in flight included), and every getDb that arrives before `work`
 * settles waits and then opens the file that is in place afterwards. Holds run one after
 * another. `work` must not call getDb itself (it would wait for its own end); it reaches the file
 * through the file-system bridge or a connection string of its own.
 */
export async function withDbClosed<T>(work: () => Promise<T>): Promise<T> {
  while (held) await held;
  let release!: () => void;
  held = new Promise<void>((done) => {
    release = done;
  });
  try {
    await closeDb();
    return await work();
  } finally {
    held = null;
    release();
  }
}
