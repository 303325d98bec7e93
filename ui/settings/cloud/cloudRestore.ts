// The restore from the server: the account's archive is downloaded, checked and unpacked, and its
// "app.db" and "config.json" replace the live files while the marker "restore_state.json" says
// so. A restore cut short after the marker is finished by resumeCloudRestore at the next start.
import { apiAddress, authorizedFetch, serverPaths } from '../../account/auth';
import { isSoundDatabase, putDatabaseInPlace, removeIfPresent } from '../../db/putInPlace';
import { exists, readFile, remove, rename, writeFile } from '../../platform/fs';
import { invoke } from '../../platform/invoke';
import { CONFIG_FILE, Store } from '../../platform/store';
import { createPreRestoreBackup, enforceRetention } from '../backups';
import { reloadInterface } from '../backups/reloadInterface';
import { requireToken } from './cloudBackup';
import { DB_FILE, DOWNLOAD_ARCHIVE, UNPACK_FOLDER, dataPath } from './cloudFiles';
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
  await writeFile(incoming, await readFile(source), { sync: true });
  await rename(incoming, target);
  await (await Store.load(CONFIG_FILE)).reload();
}

/** Removes the downloaded archive and the unpacking folder; failures are ignored. */
async function removeWorkingFiles(): Promise<void> {
  await removeIfPresent(await dataPath(DOWNLOAD_ARCHIVE)).catch(() => undefined);
  const folder = await dataPath(UNPACK_FOLDER);
  if (await present(folder)) await remove(folder, { recursive: true }).catch(() => undefined);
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
 * Replaces the database and the settings with the account's server backup and reloads the
 * window. Before the marker is written the live files are untouched: a failed download, an
 * archive without a sound "app.db" or a failed safety copy throws with nothing replaced. A
 * failure of the copies after it throws too; the marker stays and the next start repeats them.
 */
export async function restoreBackupFromCloud(): Promise<void> {
  await requireToken();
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

  await writeRestoreState();
  await copyUnpacked(withConfig);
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
