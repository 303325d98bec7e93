// Turns computer folders into personal collections (the chosen folder and each of its direct
// subfolders that holds audio files), and rescans a collection against its folder.
import { invoke } from '../platform/invoke';
import {
  createPersonalCollection,
  getCollectionStats,
  updateCollectionTotals,
} from './personalCollections';
import {
  deletePersonalItem,
  getPersonalItemsByCollection,
  insertPersonalItem,
  updatePersonalItem,
} from './personalItems';
import type {
  FolderImportResult,
  MusicFileInfo,
  PersonalCollection,
  PersonalItem,
  RescanResult,
} from './types';

interface SubfolderInfo {
  nombre: string;
  ruta: string;
}

/** A length as "HH:MM:SS", hours always present: 225 -> "00:03:45". */
export function folderItemDuration(seconds: number | null | undefined): string {
  const s = Math.max(0, Math.trunc(Number(seconds ?? 0)) || 0);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
}

/** The folder's last path segment (either separator, empty pieces dropped); the whole path when none. */
export function folderName(path: string): string {
  const pieces = path.split(/[\\/]/).filter((piece) => piece.length > 0);
  return pieces.at(-1) ?? path;
}

/** How the host's scan error begins when no tag reader of the program could be started. */
export const READER_CANNOT_START = 'No se pudo iniciar el lector de etiquetas';

/** Whether a scan failed because the program's own tag reader could not be started. */
export function readerCannotStart(error: unknown): boolean {
  return typeof error === 'string' && error.startsWith(READER_CANNOT_START);
}

/** The audio files lying directly in the folder, as the host's scan answers them. */
export function scanFolder(path: string): Promise<MusicFileInfo[]> {
  return invoke<MusicFileInfo[]>('scan_music_folder', { path });
}

const secondsOf = (file: { duracion_segundos?: number | null }) => Number(file.duracion_segundos ?? 0) || 0;

function totalsOf(files: readonly MusicFileInfo[]): [number, number] {
  return [files.length, files.reduce((sum, file) => sum + secondsOf(file), 0)];
}

const unread = (files: readonly MusicFileInfo[]) => files.filter((file) => file.sin_leer === true).length;

function insertFile(collectionId: number, file: MusicFileInfo): Promise<number> {
  return insertPersonalItem({
    collection_id: collectionId,
    nombre: file.nombre,
    artista: file.artista,
    duracion: folderItemDuration(file.duracion_segundos),
    duracion_segundos: file.duracion_segundos,
    ruta_archivo: file.ruta_archivo,
    tipo: file.tipo,
    uuid: file.uuid,
    info_archivo: file.info_archivo,
  });
}

/** Makes one collection of the scanned files, with its totals. */
export async function createCollectionFromFiles(
  nombre: string,
  ruta_carpeta: string,
  files: readonly MusicFileInfo[],
): Promise<{ collectionId: number; count: number }> {
  const collectionId = await createPersonalCollection(nombre, ruta_carpeta, crypto.randomUUID());
  for (const file of files) await insertFile(collectionId, file);
  await updateCollectionTotals(collectionId, ...totalsOf(files));
  return { collectionId, count: files.length };
}

/**
 * Makes a collection of the folder and one of each direct subfolder that holds audio files. A
 * folder added again makes new collections; a failing listing or scan is logged and skipped,
 * except a tag reader that cannot start, which no folder would read: that stops the import and
 * reaches the caller. Songs the reader could not answer for are listed with the fallbacks and
 * counted in `sinLeer`.
 */
export async function importMusicFolder(path: string): Promise<FolderImportResult> {
  const folders: SubfolderInfo[] = [{ nombre: folderName(path), ruta: path }];
  try {
    folders.push(...(await invoke<SubfolderInfo[]>('list_subdirs', { path })));
  } catch (error) {
    console.log('[folderScanner] list_subdirs falló:', error);
  }
  const result: FolderImportResult = { collectionsCreated: 0, totalTemas: 0, collections: [], sinLeer: 0 };
  for (const folder of folders) {
    let files: MusicFileInfo[] = [];
    try {
      files = await scanFolder(folder.ruta);
    } catch (error) {
      console.log('[folderScanner] scanFolder falló:', folder.ruta, error);
      if (readerCannotStart(error)) throw error;
    }
    if (files.length === 0) continue;
    const { count } = await createCollectionFromFiles(folder.nombre, folder.ruta, files);
    result.collectionsCreated += 1;
    result.totalTemas += count;
    result.sinLeer += unread(files);
    result.collections.push({ nombre: folder.nombre, count });
  }
  return result;
}

/**
 * Brings a collection in line with a fresh scan of its folder: files already known are updated,
 * new files inserted, and items whose file is gone deleted (with their places in sessions). A
 * known file that the program's reader could not answer for keeps what was stored for it (the
 * reader's failure says nothing of the file); a new one is inserted with the fallbacks, and a
 * later rescan reads it again. Both count in `sinLeer`.
 */
export async function rescanCollection(
  collectionId: number,
  files: readonly MusicFileInfo[],
): Promise<RescanResult> {
  const existing = await getPersonalItemsByCollection(collectionId);
  // Two items of one path: the later one in name order stands for it.
  const byPath = new Map<string, PersonalItem>(existing.map((item) => [item.ruta_archivo, item]));
  const result: RescanResult = { actualizados: 0, nuevos: 0, huerfanos: 0, sinLeer: 0 };
  const seen = new Set<string>();
  let seconds = 0;
  for (const file of files) {
    seen.add(file.ruta_archivo);
    const item = byPath.get(file.ruta_archivo);
    if (file.sin_leer === true) result.sinLeer += 1;
    if (item && file.sin_leer === true) {
      seconds += secondsOf(item);
      result.actualizados += 1;
    } else if (item) {
      seconds += secondsOf(file);
      await updatePersonalItem(item.id, {
        nombre: file.nombre,
        artista: file.artista,
        duracion: folderItemDuration(file.duracion_segundos),
        duracion_segundos: file.duracion_segundos,
        info_archivo: file.info_archivo,
      });
      result.actualizados += 1;
    } else {
      seconds += secondsOf(file);
      await insertFile(collectionId, file);
      result.nuevos += 1;
    }
  }
  for (const item of existing) {
    if (seen.has(item.ruta_archivo)) continue;
    await deletePersonalItem(item.id);
    result.huerfanos += 1;
  }
  await updateCollectionTotals(collectionId, files.length, seconds);
  return result;
}

/**
 * Scans the collection's folder and rescans the collection with what it holds. A scan that finds
 * no audio file at all (a folder unmounted or emptied) would delete every item with its places in
 * sessions, so `confirmEmptied` is asked first with the number of items; when it answers false
 * nothing changes and the answer is null. A failing scan changes nothing and throws.
 */
export async function rescanFolderCollection(
  collection: Pick<PersonalCollection, 'id' | 'ruta_carpeta'>,
  confirmEmptied: (itemCount: number) => Promise<boolean>,
): Promise<RescanResult | null> {
  const files = await scanFolder(collection.ruta_carpeta);
  if (files.length === 0) {
    const { count } = await getCollectionStats(collection.id);
    if (count > 0 && !(await confirmEmptied(count))) return null;
  }
  return rescanCollection(collection.id, files);
}
