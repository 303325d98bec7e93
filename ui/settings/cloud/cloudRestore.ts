// The restore from the server: the account's archive is downloaded, checked and unpacked, and its
// "app.db" and "config.json" replace the live files while the marker "restore_state.json" says
// so. A restore cut short after the marker is finished by resumeCloudRestore at the next start.
// Once the files are in place, the data folder records the restored backup's date as the backup
// it holds, so that the automatic backup goes on from there (it replaces only that backup).
import { apiAddress, authorizedFetch, serverPaths } from '../../account/auth';
import { runDatabaseReplacement } from '../../db/replacement';
import { isSoundDatabase, putDatabaseInPlace, removeIfPresent } from '../../db/putInPlace';
import { copyFile, exists, readTextFile, remove, rename, writeFile, writeTextFile } from '../../platform/fs';
import { invoke } from '../../platform/invoke';
import { CONFIG_FILE, Store } from '../../platform/store';
import { createPreRestoreBackup, enforceRetention } from '../backups';
import { reloadInterface } from '../backups/reloadInterface';
import { getCloudBackupStatus, recordCloudBackup, requireToken, type CloudBackupStatus } from './cloudBackup';
import { DB_FILE, DOWNLOAD_ARCHIVE, RESTORED_BACKUP_NOTE, UNPACK_FOLDER, dataPath } from './cloudFiles';
import { clearPendingUpload } from './pendingUpload';
import { clearRestoreState, readRestoreState, removeRestoreState, writeRestoreState } from './restoreState';

export const NO_CLOUD_BACKUP = 'No hay backup en la nube para restaurar.';
export const NO_DB_IN_ARCHIVE = 'El backup descargado no contiene app.db.';
export const DAMAGED_DB_IN_ARCHIVE = 'El app.db del backup descargado está dañado; no se restauró nada.';
export const NO_SAFETY_COPY = 'No se pudo guardar una copia de la base actual; no se restauró nada.';

/** Whether a file or folder exists; a failing test counts as absent. */
async function present(path: string): Promise<boolean> {
  return exists(path).catch(() => false);
}

/**
 * Puts a settings file in the place of "config.json" by a rename of a complete copy, then has the
 * key-value store read it again, dropping what it held, so that nothing earlier is saved back.
 */
async function putConfigInPlace(source: string): Promise<void> {
  const target = await dataPath(CONFIG_FILE);
  const incoming = target + '.incoming';
  await removeIfPresent(incoming);
  await copyFile(source, incoming, { sync: true });
  await rename(incoming, target);
  await (await Store.load(CONFIG_FILE)).reload();
}

/**
 * Removes the downloaded archive, the unpacking folder and the note; failures are ignored. The
 * note goes last: while unpacked files are there for a resume to copy, so is the date it records.
 */
async function removeWorkingFiles(): Promise<void> {
  await removeIfPresent(await dataPath(DOWNLOAD_ARCHIVE)).catch(() => undefined);
  const folder = await dataPath(UNPACK_FOLDER);
  if (await present(folder)) await remove(folder, { recursive: true }).catch(() => undefined);
  await removeIfPresent(await dataPath(RESTORED_BACKUP_NOTE)).catch(() => undefined);
}

/** Notes which server backup is being restored; throws when the note cannot be written. */
async function writeRestoredBackupNote(fecha: string | null): Promise<void> {
  await writeTextFile(await dataPath(RESTORED_BACKUP_NOTE), JSON.stringify({ fecha_backup: fecha }));
}

/**
 * Records the restored backup's date (from the note) as the one this data folder holds. Runs
 * after the settings were put in place, whose own `lastCloudBackupAt` (the sending folder's, from
 * before that backup) is thereby replaced. Without a note (a restore begun by an earlier version)
 * nothing is recorded; a note without a date removes the key, so the next due backup is held
 * until the user decides. A failure is only logged.
 */
async function recordRestoredBackup(): Promise<void> {
  let text: string;
  try {
    text = await readTextFile(await dataPath(RESTORED_BACKUP_NOTE));
  } catch {
    return;
  }
  try {
    const note = JSON.parse(text) as { fecha_backup?: unknown };
    await recordCloudBackup(typeof note?.fecha_backup === 'string' ? note.fecha_backup : null);
    // The folder now holds the restored backup: an upload it sent before, whose reply was lost,
    // has nothing more to tell.
    await clearPendingUpload();
  } catch (e) {
    console.warn('[cloudBackup] no se pudo guardar la fecha del respaldo restaurado:', e);
  }
}

/** The unpacked files that replace the live ones. */
async function copyUnpacked(withConfig: boolean): Promise<void> {
  await putDatabaseInPlace({ path: await dataPath(UNPACK_FOLDER, DB_FILE) });
  const config = await dataPath(UNPACK_FOLDER, CONFIG_FILE);
  if (withConfig && (await present(config))) await putConfigInPlace(config);
}

async function downloadArchive(): Promise<string> {
  const { path, connectTimeout } = serverPaths.backupDownload;
  const response = await authorizedFetch(await apiAddress(path), {
    method: 'GET',
    headers: { Accept: 'application/octet-stream' },
    connectTimeout,
  });
  if (response.status === 404) {
    await response.cancel().catch(() => undefined);
    throw new Error(NO_CLOUD_BACKUP);
  }
  if (!response.ok) {
    await response.cancel().catch(() => undefined);
    throw new Error(`Error al descargar backup: ${response.status}`);
  }
  const archive = await dataPath(DOWNLOAD_ARCHIVE);
  await writeFile(archive, await response.bytes());
  return archive;
}

/** A pre-restore copy of the current database; without one nothing may replace "app.db". */
async function safetyCopy(): Promise<void> {
  try {
    const copy = await createPreRestoreBackup();
    await enforceRetention(copy);
  } catch (e) {
    console.error('[cloudBackup] pre-restore falló:', e);
    if (await exists(await dataPath(DB_FILE)).catch(() => true)) throw new Error(NO_SAFETY_COPY);
  }
}

/**
 * The date of the backup the server holds now, asked before the download: should another computer
 * send a newer one in between, the folder records the older date and its next automatic backup is
 * held (never the other way, which would let it replace a backup it does not hold).
 */
async function backupDateBeforeDownload(known: CloudBackupStatus | undefined): Promise<string | null> {
  try {
    const status = known ?? (await getCloudBackupStatus());
    return status.has_backup && typeof status.fecha_backup === 'string' ? status.fecha_backup : null;
  } catch (e) {
    console.warn('[cloudBackup] no se pudo consultar la fecha del respaldo a restaurar:', e);
    return null;
  }
}

/**
 * Replaces the database and the settings with the account's server backup and reloads the
 * window. Before the marker is written the live files are untouched: a failed download, an
 * archive without a sound "app.db" or a failed safety copy throws with nothing replaced. A
 * failure of the copies after it throws too; the marker stays and the next start repeats them.
 * `status`, when given, is the server's status just read by the caller. Refused while the
 * catalogue download runs; a download started meanwhile waits for the restore.
 */
export function restoreBackupFromCloud(status?: CloudBackupStatus): Promise<void> {
  return runDatabaseReplacement(() => restoreFromServer(status));
}

async function restoreFromServer(status: CloudBackupStatus | undefined): Promise<void> {
  await requireToken();
  const fecha = await backupDateBeforeDownload(status);
  const archive = await downloadArchive();
  await safetyCopy();

  // What an earlier restore left unpacked must not be taken for this archive's files.
  const folder = await dataPath(UNPACK_FOLDER);
  if (await present(folder)) await remove(folder, { recursive: true });
  const names = await invoke<string[]>('unzip_file', { src: archive, dstDir: folder });
  if (!names.includes(DB_FILE)) throw new Error(NO_DB_IN_ARCHIVE);
  if (!(await isSoundDatabase(await dataPath(UNPACK_FOLDER, DB_FILE)))) {
    throw new Error(DAMAGED_DB_IN_ARCHIVE);
  }
  const withConfig = names.includes(CONFIG_FILE);
  if (!withConfig) {
    // The resume copies what it finds unpacked: a "config.json" that the archive does not list
    // (unpacked under another spelling of its path, say) must not be taken.
    await removeIfPresent(await dataPath(UNPACK_FOLDER, CONFIG_FILE));
  }

  await writeRestoredBackupNote(fecha);
  await writeRestoreState();
  await copyUnpacked(withConfig);
  await recordRestoredBackup();
  await removeWorkingFiles();
  await clearRestoreState();
  reloadInterface();
}

/** What the resume of an interrupted restore did. */
export type ResumeOutcome =
  /** The copies were finished and the window reloads. */
  | 'reloaded'
  /** The copies failed: the marker and the unpacked files stay for the next start. */
  | 'failed'
  /** Nothing was left to copy, or the marker could not be removed: the start goes on. */
  | 'continued';

/**
 * Finishes a restore cut short after its marker was written: the unpacked files are copied over
 * the live ones again, the working files and the marker are removed and the window reloads. When
 * a copy fails, the marker and the unpacked files stay (the next start tries again) and the start
 * goes on with the files in place. The working files go before the marker, so a marker that
 * cannot be removed finds nothing to copy at the next start and causes no further reload.
 */
export async function resumeCloudRestore(): Promise<ResumeOutcome> {
  try {
    const unpackedDb = await dataPath(UNPACK_FOLDER, DB_FILE);
    const copied = await present(unpackedDb);
    if (copied) {
      try {
        await copyUnpacked(true);
      } catch (e) {
        console.error('[cloudBackup] resume: re-copiado falló (se conserva para reintentar):', e);
        return 'failed';
      }
      await recordRestoredBackup();
    }
    await removeWorkingFiles();
    if (!(await removeRestoreState())) {
      console.error('[cloudBackup] resume: no se pudo borrar restore_state.json; se sigue sin recargar');
      return 'continued';
    }
    if (!copied) return 'continued';
    reloadInterface();
    return 'reloaded';
  } catch (e) {
    console.error('[cloudBackup] resume falló:', e);
    return 'failed';
  }
}

export { readRestoreState };
