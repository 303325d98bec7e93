// The import of a Winamp media library: each playlist becomes an imported session whose tracks
// are new songs of the Winamp pseudo-collection. The library's folder is remembered so that the
// import can later be run again from scratch (the rescan).
import { getDb } from '../../db';
import { translate } from '../../i18n/translate';
import { open } from '../../platform/dialog';
import { invoke } from '../../platform/invoke';
import { homeDir } from '../../platform/path';
import { Store } from '../../platform/store';
import { todayDate } from '../../sessions/data/todayDate';
import { isCloudUploadRunning } from '../../settings/cloud';
import { getCollectionByRuta } from '../personalCollections';
import type { NewPersonalItem } from '../personalItems';
import { ImportedSessionBatch } from './importedSession';
import { importDuration, nameFromPath, typeFromPath } from './importText';
import { WINAMP_RUTA, ensureWinampCollection, withTotalsRefreshed } from './pseudoCollections';
import { FileChecks } from './trackFiles';
import type { ImportProgressCallback, ImportSummary, WinampPlaylist } from './types';

export const WINAMP_ALIAS = 'Winamp';
const CONFIG_FILE = 'config.json';
const ML_PATH_KEY = 'winampMlPath';

export const ML_PATH_MISSING =
  'La ubicación de la carpeta "ml" no está guardada. Volvé a importar desde Winamp para configurarla.';
export const UPLOAD_RUNNING = 'Hay un respaldo subiéndose a la nube: esperá a que termine para actualizar desde Winamp.';

/** Why a rescan did not start; its message is meant for the user. */
export class WinampRescanError extends Error {
  constructor(
    readonly reason: 'mlPathMissing' | 'uploadRunning',
    message: string,
  ) {
    super(message);
    this.name = 'WinampRescanError';
  }
}

const configStore = () => Store.load(CONFIG_FILE, { autoSave: true });

/** The media-library folder of the last Winamp import that found playlists, or null. */
export async function getWinampMlPath(): Promise<string | null> {
  const value = await (await configStore()).get<unknown>(ML_PATH_KEY);
  return typeof value === 'string' && value !== '' ? value : null;
}

/** Remembers the media-library folder; an empty value forgets it. */
export async function setWinampMlPath(path: string | null): Promise<void> {
  const store = await configStore();
  if (!path) await store.delete(ML_PATH_KEY);
  else await store.set(ML_PATH_KEY, path);
}

/**
 * Asks for the media-library folder: its path, or null when the user cancels. The dialog starts
 * in the home folder: GTK's own start (its recent files) offers no folder to choose.
 */
export async function pickWinampMlFolder(): Promise<string | null> {
  const chosen = await open({
    title: translate('sessions.importar_winamp_elegir_titulo', 'Seleccioná la carpeta "ml" de Winamp (Plugins\\ml)'),
    directory: true,
    multiple: false,
    defaultPath: await homeDir().catch(() => undefined),
  });
  return typeof chosen === 'string' ? chosen : null;
}

const readLibrary = (folder: string) =>
  invoke<WinampPlaylist[]>('parse_winamp_library', { mlFolderPath: folder });

/** Writes one session per playlist with new items for the tracks whose file exists. */
async function storePlaylists(
  folder: string,
  playlists: readonly WinampPlaylist[],
  onProgress?: ImportProgressCallback,
): Promise<ImportSummary> {
  const summary: ImportSummary = { playlistsOK: 0, temasOK: 0, temasNoEncontrados: 0 };
  if (playlists.length === 0) return summary;
  await setWinampMlPath(folder);
  const collectionId = await ensureWinampCollection();
  const date = todayDate();
  const files = new FileChecks();
  const batch = new ImportedSessionBatch();
  await withTotalsRefreshed(collectionId, async () => {
    for (const [index, playlist] of playlists.entries()) {
      onProgress?.({ current: index + 1, total: playlists.length, playlistNombre: playlist.title });
      await files.check(playlist.tracks.map((track) => track.ruta_archivo));
      const duracionOf = (seconds: number) => (seconds > 0 ? importDuration(seconds) : null);
      // Every found track gets an item of its own, also a file named twice.
      const newItems: NewPersonalItem[] = [];
      const rows = playlist.tracks.map((track) => {
        const found = files.exists(track.ruta_archivo);
        let newItemUuid: string | undefined;
        if (found) {
          summary.temasOK += 1;
          newItemUuid = crypto.randomUUID();
          newItems.push({
            collection_id: collectionId,
            nombre: nameFromPath(track.ruta_archivo, track.name),
            artista: null,
            duracion: duracionOf(track.duracion_segundos),
            duracion_segundos: track.duracion_segundos,
            ruta_archivo: track.ruta_archivo,
            tipo: typeFromPath(track.ruta_archivo),
            uuid: newItemUuid,
          });
        } else {
          summary.temasNoEncontrados += 1;
        }
        return {
          personalItemId: 0,
          newItemUuid,
          nombre: nameFromPath(track.ruta_archivo, track.name),
          artista: null,
          duracion: duracionOf(track.duracion_segundos),
          rutaArchivo: track.ruta_archivo,
          alias: WINAMP_ALIAS,
        };
      });
      await batch.add({ name: playlist.title, date, rows }, newItems);
    }
    await batch.flush();
    summary.playlistsOK = batch.written;
  });
  return summary;
}

/**
 * Imports the media library in `folder`. A library that cannot be read is thrown; one without
 * playlists stores nothing (not even the folder) and answers zeros.
 */
export async function importWinamp(folder: string, onProgress?: ImportProgressCallback): Promise<ImportSummary> {
  return storePlaylists(folder, await readLibrary(folder), onProgress);
}

/**
 * Deletes the sessions of the earlier Winamp import (those flagged imported that hold a song with
 * the alias "Winamp") with everything placed in them, catalogue songs included, then the Winamp
 * collection with its songs (and their places in any other session). One transaction.
 */
async function deleteEarlierImport(): Promise<void> {
  const db = await getDb();
  const sessions = await db.select<{ id: number }>(
    `SELECT DISTINCT c.id AS id FROM kir_clases c
     JOIN personal_temasclases p ON p.id_clase = c.id
     WHERE c.es_itunes = 1 AND p.alias_ejercicio = $1`,
    [WINAMP_ALIAS],
  );
  const ids = JSON.stringify(sessions.map((session) => session.id));
  const collection = await getCollectionByRuta(WINAMP_RUTA);
  const inSessions = 'IN (SELECT value FROM json_each($1))';
  await db.transaction([
    { sql: `DELETE FROM personal_temasclases WHERE id_clase ${inSessions}`, values: [ids] },
    { sql: `DELETE FROM kir_temasclases WHERE id_clase ${inSessions}`, values: [ids] },
    { sql: `DELETE FROM kir_clases WHERE id ${inSessions}`, values: [ids] },
    ...(collection
      ? [
          { sql: 'DELETE FROM personal_items WHERE collection_id = $1', values: [collection.id] },
          { sql: 'DELETE FROM personal_collections WHERE id = $1', values: [collection.id] },
        ]
      : []),
  ]);
}

function refuseDuringUpload(): void {
  if (isCloudUploadRunning()) throw new WinampRescanError('uploadRunning', UPLOAD_RUNNING);
}

/**
 * Imports the remembered media library again from scratch. The library is read first: the
 * earlier import is replaced only by one that has playlists, so a library that cannot be read or
 * has none leaves it as it was (and is thrown). Refused while a backup uploads, which would
 * otherwise pack the database halfway through.
 */
export async function rescanWinamp(onProgress?: ImportProgressCallback): Promise<ImportSummary> {
  refuseDuringUpload();
  const folder = await getWinampMlPath();
  if (!folder) throw new WinampRescanError('mlPathMissing', ML_PATH_MISSING);
  const playlists = await readLibrary(folder);
  if (playlists.length === 0) throw new Error('la biblioteca de Winamp no tiene playlists: no se cambió nada');
  refuseDuringUpload();
  await deleteEarlierImport();
  return storePlaylists(folder, playlists, onProgress);
}
