// Helpers for the server backup tests: a logged-in headless host against the development server,
// small databases holding the table `nota`, and the files of the data folder.
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setAuthValue, setToken } from '../../account/authStore';
import { closeDb } from '../../db';
import { Database } from '../../platform/sql';
import { Store } from '../../platform/store';

export const NOTE_DB_SQL = 'CREATE TABLE nota (texto TEXT)';

/** Logs the account in on the development server and stores its token and facilitator number. */
export async function logIn(origin: string, email = 'ana@kirelda.test'): Promise<void> {
  const response = await fetch(`${origin}api/auth/login-device`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password: 'kirelda' }),
  });
  const answer = (await response.json()) as { token: string; user: { id_usuario?: number } };
  await setAuthValue('userData', JSON.stringify(answer.user));
  await setAuthValue('numeroFacilitador', String(answer.user.id_usuario ?? ''));
  await setToken(answer.token);
}

/** Writes a database file holding `nota` with these texts, on a connection of its own. */
export async function writeNotesDb(path: string, texts: readonly string[]): Promise<void> {
  // A connection still open on the file would go on using the removed one.
  await closeDb();
  await new Database('sqlite:' + path).close();
  for (const suffix of ['', '-wal', '-shm']) rmSync(path + suffix, { force: true });
  const db = await Database.load('sqlite:' + path);
  try {
    await db.execute(NOTE_DB_SQL);
    for (const text of texts) await db.execute('INSERT INTO nota (texto) VALUES ($1)', [text]);
  } finally {
    await db.close();
  }
}

/** The texts of `nota`, read on a read-only connection of its own; null when unreadable. */
export async function readNotesOf(path: string): Promise<string[] | null> {
  if (!existsSync(path)) return null;
  let db: Database | null = null;
  try {
    db = await Database.loadReadOnly('sqlite:' + path);
    const rows = await db.select<{ texto: string }>('SELECT texto FROM nota ORDER BY rowid');
    return rows.map((r) => r.texto);
  } catch {
    return null;
  } finally {
    await db?.close().catch(() => undefined);
  }
}

/** "config.json" of the data folder as parsed JSON; null when missing or unreadable. */
export function readConfig(dataDir: string): Record<string, unknown> | null {
  try {
    return JSON.parse(readFileSync(join(dataDir, 'config.json'), 'utf8')) as Record<string, unknown>;
  } catch {
    return null;
  }
}

/** Writes "config.json" and has the key-value store read it again. */
export async function writeConfig(dataDir: string, value: Record<string, unknown>): Promise<void> {
  writeFileSync(join(dataDir, 'config.json'), JSON.stringify(value));
  await (await Store.load('config.json')).reload();
}

/** Removes the database, its side files, the settings and every working file of a restore. */
export async function clearDataFolder(dataDir: string): Promise<void> {
  await closeDb();
  for (const name of [
    'app.db',
    'app.db-wal',
    'app.db-shm',
    'app.db.incoming',
    'config.json',
    'config.json.incoming',
    'restore_state.json',
    'cloud_backup.tmp.zip',
    'cloud_restore.tmp.zip',
    'cloud_restore.tmp.json',
    'cloud_restore_tmp',
    'backups',
  ]) {
    rmSync(join(dataDir, name), { force: true, recursive: true });
  }
}
