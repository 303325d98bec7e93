// The import of iTunes playlists: each playlist of the library file becomes an imported session,
// its tracks personal songs of the iTunes pseudo-collection (or the items that already stand for
// their files), and a copy of the library file is kept in the backups folder.
import { translate } from '../../i18n/translate';
import { open } from '../../platform/dialog';
import { invoke } from '../../platform/invoke';
import { join } from '../../platform/path';
import { getBackupsFolder } from '../../settings/backups';
import type { NewPersonalItem } from '../personalItems';
import { ImportedSessionBatch } from './importedSession';
import { importDuration, nameFromPath, playlistSessionDate, roundedSeconds, typeFromPath } from './importText';
import { ensureItunesCollection, withTotalsRefreshed } from './pseudoCollections';
import { FileChecks, itemsByPath } from './trackFiles';
import type { ImportProgressCallback, ImportSummary, ItunesPlaylist, ItunesTrack } from './types';

const TAG = '[importItunes]';
export const ITUNES_ALIAS = 'iTunes';
const COPY_FOLDER = 'itunes';
const COPY_FALLBACK_NAME = 'itunes-library.xml';

/**
 * Asks for a library file and reads its playlists: null when the user cancels; the reader's
 * failure is thrown.
 */
export async function pickItunesXml(): Promise<{ xmlPath: string; playlists: ItunesPlaylist[] } | null> {
  const xmlPath = await open({
    title: translate('sessions.importar_itunes_elegir_titulo', 'Seleccionar biblioteca de iTunes (XML)'),
    multiple: false,
    filters: [{ name: 'iTunes XML', extensions: ['xml'] }],
  });
  if (typeof xmlPath !== 'string') return null;
  const playlists = await invoke<ItunesPlaylist[]>('parse_itunes_library', { path: xmlPath });
  return { xmlPath, playlists };
}

/** The distinct years of the playlists, latest first. */
export function distinctProxyYears(playlists: readonly ItunesPlaylist[]): number[] {
  const years = new Set<number>();
  for (const playlist of playlists) if (playlist.proxy_year != null) years.add(playlist.proxy_year);
  return [...years].sort((a, b) => b - a);
}

/** The playlists whose latest track is from `year` or later; all of them when `year` is null. */
export function playlistsFromYear(playlists: readonly ItunesPlaylist[], year: number | null): ItunesPlaylist[] {
  if (year === null) return [...playlists];
  return playlists.filter((playlist) => playlist.proxy_year != null && playlist.proxy_year >= year);
}

/** The item that stands for a track's file, or the new item written with its session. */
type TrackItem = { personalItemId: number; newItemUuid?: string } | null;

/**
 * Finds the item of each track's file: the first item of any collection with that path, or else
 * a new item of the iTunes collection (one per path), written with the session. `items` holds
 * the written items of the paths resolved so far, `pending` the new items not written yet. Null
 * where the file is missing.
 */
async function resolveTracks(
  tracks: readonly ItunesTrack[],
  collectionId: number,
  files: FileChecks,
  items: Map<string, number>,
  pending: Map<string, NewPersonalItem>,
): Promise<{ found: TrackItem[]; newItems: NewPersonalItem[] }> {
  await files.check(tracks.map((track) => track.location ?? ''));
  const present = tracks.filter((track) => files.exists(track.location)).map((track) => track.location!);
  const unknown = [...new Set(present)].filter((path) => !items.has(path) && !pending.has(path));
  for (const [path, id] of await itemsByPath(unknown)) items.set(path, id);
  const fresh: NewPersonalItem[] = [];
  const found = tracks.map((track): TrackItem => {
    if (!files.exists(track.location)) return null;
    const path = track.location!;
    const known = items.get(path);
    if (known !== undefined) return { personalItemId: known };
    let item = pending.get(path);
    if (!item) {
      const seconds = roundedSeconds(track.total_time_ms);
      item = {
        collection_id: collectionId,
        nombre: nameFromPath(path, track.name),
        artista: track.artist,
        duracion: seconds === null ? null : importDuration(seconds),
        duracion_segundos: seconds ?? 0,
        ruta_archivo: path,
        tipo: typeFromPath(path),
        uuid: crypto.randomUUID(),
      };
      pending.set(path, item);
      fresh.push(item);
    }
    return { personalItemId: 0, newItemUuid: item.uuid };
  });
  return { found, newItems: fresh };
}

/** Keeps a copy of the library file in the backups folder; a failure is only logged. */
async function keepLibraryCopy(xmlPath: string): Promise<void> {
  try {
    const folder = await join(await getBackupsFolder(), COPY_FOLDER);
    await invoke('ensure_dir', { path: folder });
    const name = xmlPath.split(/[\\/]/).pop() || COPY_FALLBACK_NAME;
    await invoke('copy_file', { src: xmlPath, dst: await join(folder, name) });
  } catch (error) {
    console.log(`${TAG} copia del XML falló (no bloquea):`, error);
  }
}

/**
 * Imports the playlists (those from `year` on, or all): one session per playlist, dated by its
 * latest track. A track whose file is missing is counted and left out of its session.
 */
export async function importItunesPlaylists(
  xmlPath: string,
  playlists: readonly ItunesPlaylist[],
  year: number | null,
  onProgress?: ImportProgressCallback,
): Promise<ImportSummary> {
  const kept = playlistsFromYear(playlists, year);
  const summary: ImportSummary = { playlistsOK: 0, temasOK: 0, temasNoEncontrados: 0 };
  if (kept.length > 0) {
    const collectionId = await ensureItunesCollection();
    const files = new FileChecks();
    const items = new Map<string, number>();
    const pending = new Map<string, NewPersonalItem>();
    const batch = new ImportedSessionBatch((written, ids) => {
      written.forEach((item, index) => items.set(item.ruta_archivo, ids[index]));
      pending.clear();
    });
    await withTotalsRefreshed(collectionId, async () => {
      for (const [index, playlist] of kept.entries()) {
        onProgress?.({ current: index + 1, total: kept.length, playlistNombre: playlist.nombre });
        const { found, newItems } = await resolveTracks(playlist.tracks, collectionId, files, items, pending);
        const rows = playlist.tracks.map((track, i) => {
          const seconds = roundedSeconds(track.total_time_ms);
          if (found[i]) summary.temasOK += 1;
          else summary.temasNoEncontrados += 1;
          return {
            ...(found[i] ?? { personalItemId: 0 }),
            nombre: nameFromPath(track.location, track.name),
            artista: track.artist,
            duracion: seconds === null ? null : importDuration(seconds),
            rutaArchivo: track.location ?? '',
            alias: ITUNES_ALIAS,
          };
        });
        await batch.add({ name: playlist.nombre, date: playlistSessionDate(playlist.tracks), rows }, newItems);
      }
      await batch.flush();
      summary.playlistsOK = batch.written;
    });
  }
  await keepLibraryCopy(xmlPath);
  return summary;
}
