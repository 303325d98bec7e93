// Local copies of the database "app.db" in the backups folder: listing, manual and automatic
// copies, the retention that keeps one regular and one pre-restore copy of this data folder's own
// (the backups folder under the music root may be shared with other data folders, whose copies
// are listed and never deleted by retention), deletion, restore and opening the folder. The copies of "app.db" are made by SQLite through the SQL bridge (a plain
// copy of the live file would drop the program's locks on it); the rest of the file work goes
// through the host's file commands, the listing and the file information through the file-system
// bridge.
import { runDatabaseReplacement } from '../../db/replacement';
import { getDb } from '../../db';
import { putDatabaseInPlace } from '../../db/putInPlace';
import { readDir, stat } from '../../platform/fs';
import { invoke } from '../../platform/invoke';
import { openPath } from '../../platform/opener';
import { appDataDir, join } from '../../platform/path';
import { Database } from '../../platform/sql';
import {
  AUTO_PREFIX,
  MANUAL_PREFIX,
  PRE_RESTORE_PREFIX,
  backupFileName,
  backupFolderIdOf,
  backupKindOf,
  backupTimeOf,
  isBackupFileName,
  type BackupKind,
} from './backupNames';
import { getBackupsFolder, grantBackupsFolder, isDataFolderBackups } from './backupsFolder';
import { dataFolderId } from './dataFolderId';
import { reloadInterface } from './reloadInterface';

/**
 * Which data folder made a copy: this one ("own"), another one that shares the backups folder
 * ("other"), or not known ("unknown": a copy named without the maker's id, in a backups folder
 * that other data folders may share).
 */
export type BackupOrigin = 'own' | 'other' | 'unknown';

/** One copy as the listing gives it. */
export interface BackupEntry {
  /** The file name. */
  name: string;
  /** The backups folder joined with the name. */
  path: string;
  kind: BackupKind;
  /** The size in bytes; 0 when the file information could not be read. */
  sizeBytes: number;
  /** The file's modification time as ISO 8601 UTC text; "" when it could not be read. */
  createdAt: string;
  origin: BackupOrigin;
}

/**
 * The origin of a copy by the id in its name. In the data folder's own "backups" no other folder
 * writes, so a copy without an id there is this folder's; under the music root it is not known.
 * Without an id of its own (its file unreadable) this folder claims nothing but the unmarked
 * copies of its own "backups".
 */
export function backupOriginOf(name: string, ownId: string | null, inDataFolder: boolean): BackupOrigin {
  const maker = backupFolderIdOf(name);
  if (maker === null) return inDataFolder ? 'own' : 'unknown';
  if (ownId === null) return 'unknown';
  return maker === ownId ? 'own' : 'other';
}

const DB_FILE = 'app.db';

async function appDbPath(): Promise<string> {
  return join(await appDataDir(), DB_FILE);
}

function fileExists(path: string): Promise<boolean> {
  return invoke<boolean>('file_exists', { path });
}

/**
 * A consistent copy of the database at `source` written to `target` by SQLite, on the bridge's
 * connection to that file (or one opened for the copy alone when none is open).
 */
export async function copyDatabase(source: string, target: string): Promise<void> {
  await new Database('sqlite:' + source).copyTo(target);
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * Moves every committed change into the main file before it is copied. While the shared
 * connection is open, SQLite keeps committed pages in "app.db-wal" until a checkpoint, so a copy
 * of the main file alone would miss them. A closed connection has already written everything
 * back and removed its log: then nothing is done, so that a connection that a caller closed on
 * purpose (before replacing the file) is not opened again, and a missing "app.db" is not created
 * by the opening. A failure is only logged: the copy goes on.
 */
async function checkpointOpenDatabase(source: string): Promise<void> {
  try {
    if (!(await fileExists(source + '-wal')) || !(await fileExists(source))) return;
    const db = await getDb();
    const [result] = await db.select<{ busy: number }>('PRAGMA wal_checkpoint(TRUNCATE)');
    if (result && Number(result.busy) !== 0) {
      throw new Error('la base está ocupada; el registro no se vació por completo');
    }
  } catch (e) {
    console.warn('[backupRestore] wal_checkpoint falló (se copia igual):', e);
  }
}

/** Copies "app.db" into the backups folder under a new name with that prefix; answers its path. */
async function createBackup(prefix: string): Promise<string> {
  const source = await appDbPath();
  const folder = await getBackupsFolder();
  await invoke('ensure_dir', { path: folder });
  await checkpointOpenDatabase(source);
  const target = await join(folder, backupFileName(prefix, new Date(), await dataFolderId()));
  // A missing "app.db" makes the copy fail, and the caller hears of it.
  await copyDatabase(source, target);
  return target;
}

/** The copies in the backups folder, newest first; an unreadable or missing folder gives []. */
export async function listBackups(): Promise<BackupEntry[]> {
  const folder = await getBackupsFolder();
  let names: string[];
  try {
    names = (await readDir(folder))
      .filter((entry) => entry.isFile && isBackupFileName(entry.name))
      .map((entry) => entry.name);
  } catch {
    return [];
  }
  const ownId = await dataFolderId();
  const inDataFolder = await isDataFolderBackups(folder);
  const entries = await Promise.all(
    names.map(async (name): Promise<BackupEntry> => {
      const path = await join(folder, name);
      let sizeBytes = 0;
      let createdAt = '';
      try {
        const info = await stat(path);
        sizeBytes = Number.isFinite(info.size) ? info.size : 0;
        createdAt = info.mtime ? info.mtime.toISOString() : '';
      } catch {
        // Listed anyway, without size and time.
      }
      const kind = backupKindOf(name) as BackupKind;
      return { name, path, kind, sizeBytes, createdAt, origin: backupOriginOf(name, ownId, inDataFolder) };
    }),
  );
  const key = (entry: BackupEntry) => entry.createdAt || entry.name;
  return entries.sort((a, b) => key(b).localeCompare(key(a)));
}

// Newest first by the time written in the name: that is when the copy was made, whereas a file's
// modification time may have been carried over from the file it was copied from. Names without a
// readable time count as the oldest; equal times fall back to the name.
function byNameTimeNewestFirst(a: BackupEntry, b: BackupEntry): number {
  const ta = backupTimeOf(a.name) ?? Number.NEGATIVE_INFINITY;
  const tb = backupTimeOf(b.name) ?? Number.NEGATIVE_INFINITY;
  if (ta !== tb) return tb > ta ? 1 : -1;
  return a.name < b.name ? 1 : a.name > b.name ? -1 : 0;
}

/**
 * What a retention may remove. "all": the rule after every copy and restore, which leaves one
 * regular and one pre-restore copy. "automatic": after the copy of a start whose server backup
 * was held, which replaces only an earlier automatic copy: such a start comes again at every
 * start until the user acts, and must never take the copies made by hand (before an import or a
 * mass delete, say) or before a restore.
 */
export type RetentionScope = 'all' | 'automatic';

/**
 * The copies that retention removes: of this data folder's own regular copies (automatic, manual
 * and older "app.db.backup-" ones together) every one but the newest, and likewise of its own
 * pre-restore copies; in the scope "automatic", of its own automatic copies every one but the
 * newest, and nothing else. Copies of another data folder, or of one not known, are never
 * removed. The copy at `justMade` is always the one kept in its group.
 */
export function backupsToDelete(
  entries: readonly BackupEntry[],
  justMade?: string,
  scope: RetentionScope = 'all',
): BackupEntry[] {
  const own = entries.filter((entry) => entry.origin === 'own');
  const groups =
    scope === 'automatic'
      ? [own.filter((entry) => entry.kind === 'auto')]
      : [own.filter((entry) => entry.kind !== 'pre-restore'), own.filter((entry) => entry.kind === 'pre-restore')];
  const doomed: BackupEntry[] = [];
  for (const group of groups) {
    const ordered = [...group].sort(byNameTimeNewestFirst);
    const keep = ordered.find((entry) => entry.path === justMade) ?? ordered[0];
    doomed.push(...ordered.filter((entry) => entry !== keep));
  }
  return doomed;
}

/**
 * Leaves one regular copy and one pre-restore copy in the backups folder (in the scope
 * "automatic", one automatic copy, and every other copy as it is). `justMade` names the copy an
 * operation has just written, which is never removed. Never fails: problems are logged.
 */
export async function enforceRetention(justMade?: string, scope: RetentionScope = 'all'): Promise<void> {
  try {
    for (const entry of backupsToDelete(await listBackups(), justMade, scope)) {
      try {
        await invoke('delete_file', { path: entry.path });
      } catch (e) {
        console.warn('[backupRestore] retención: no se pudo borrar', entry.name, e);
      }
    }
  } catch (e) {
    console.error('[backupRestore] enforceRetention falló:', e);
  }
}

/** Makes a manual copy, then applies the retention; answers the new copy's path. */
export async function createManualBackup(): Promise<string> {
  await grantBackupsFolder();
  const target = await createBackup(MANUAL_PREFIX);
  await enforceRetention(target);
  return target;
}

/**
 * Makes an automatic copy, then applies the retention (of `scope`); answers its path, or null
 * when there is no "app.db" or any step fails. Never throws: its callers go on without a copy.
 */
export async function createAutoBackup(scope: RetentionScope = 'all'): Promise<string | null> {
  try {
    const source = await appDbPath();
    if (!(await fileExists(source))) return null;
    const folder = await getBackupsFolder();
    await invoke('ensure_dir', { path: folder });
    await checkpointOpenDatabase(source);
    const target = await join(folder, backupFileName(AUTO_PREFIX, new Date(), await dataFolderId()));
    await copyDatabase(source, target);
    console.log('[dbBackup] Backup creado:', target);
    await enforceRetention(target, scope);
    return target;
  } catch (e) {
    console.error('[dbBackup] Backup falló (no bloquea el sync):', e);
    return null;
  }
}

/**
 * The automatic copy of a start whose server backup was held: it replaces only an earlier
 * automatic copy of this data folder, never a manual, older or pre-restore one. Answers its path,
 * or null when no copy was made. Never throws.
 */
export function createHeldAutoBackup(): Promise<string | null> {
  return createAutoBackup('automatic');
}

/**
 * The listed copy that `backup` names: its path as the listing gives it, or its bare file name.
 * Anything else (a path outside the backups folder, a name with separators or "..", a file that
 * is not a copy) is refused, so that deletion and restore never reach another file.
 */
async function listedBackup(backup: string): Promise<BackupEntry> {
  if (typeof backup === 'string' && backup !== '') {
    const entries = await listBackups();
    const found = entries.find((entry) => entry.path === backup || entry.name === backup);
    if (found && isBackupFileName(found.name)) return found;
  }
  throw new Error(`no es una copia de la carpeta de backups: ${String(backup)}`);
}

/** Deletes one listed copy (given by its path or its file name). */
export async function deleteBackup(backup: string): Promise<void> {
  const entry = await listedBackup(backup);
  await invoke('delete_file', { path: entry.path });
}

/**
 * Saves the current database as a pre-restore copy (after folding its log into the main file)
 * and answers the copy's path; throws when the copy fails. Retention is left to the caller.
 */
export function createPreRestoreBackup(): Promise<string> {
  return createBackup(PRE_RESTORE_PREFIX);
}

/**
 * Puts a listed copy (given by its path or its file name) in the place of "app.db" and reloads
 * the interface, which then starts again on the restored file. The current database is saved as
 * a pre-restore copy first; when that copy fails while "app.db" exists, nothing is replaced and
 * the failure is thrown. A failed copy over "app.db" throws too, and the window is not reloaded.
 * Refused while the catalogue download runs (which replaces "app.db" itself); a download started
 * meanwhile waits for the restore.
 */
export function restoreFromBackup(backup: string): Promise<void> {
  return runDatabaseReplacement(() => restoreListedBackup(backup));
}

async function restoreListedBackup(backup: string): Promise<void> {
  const entry = await listedBackup(backup);
  const target = await appDbPath();

  let preRestore: string | undefined;
  try {
    preRestore = await createPreRestoreBackup();
  } catch (e) {
    console.error('[backupRestore] pre-restore backup falló:', e);
    let present = true;
    try {
      present = await fileExists(target);
    } catch {
      // Unknown: treat the database as present and keep it.
    }
    if (present) {
      throw new Error(
        `no se pudo guardar una copia de la base actual; no se restauró nada: ${errorText(e)}`,
      );
    }
  }

  // Closes the shared connection, writes the copy beside "app.db" and renames it into place, so
  // that an interruption leaves either the old or the restored file, never half of one.
  await putDatabaseInPlace({ path: entry.path });
  await enforceRetention(preRestore);
  reloadInterface();
}

/** Creates the backups folder when needed and opens it with the system's file manager. */
export async function openBackupsFolder(): Promise<void> {
  const folder = await getBackupsFolder();
  await invoke('ensure_dir', { path: folder });
  await openPath(folder);
}
