// Moving a personal song into the catalogue: its file is copied under the music root in the
// catalogue's folder layout, the song row and its exercise links are written, and the promotion
// is recorded. Nothing runs in a transaction: when a database step fails, the copied file and the
// song's rows are removed again.
//
// From reading the new song id to the promotion record the work holds the catalogue write queue,
// so that no other writer takes the same id and one promotion runs at a time; the writes inside
// are the unqueued forms.
import { getDb, tableExists } from '../db';
import type { Database } from '../platform/sql';
import { nextId } from '../db/writeQueue';
import { confirmMusicRootFor, getMusicBasePath, musicPathInsideRoot } from '../music/musicPaths';
import type { MusicItem } from '../music/types';
import { invoke } from '../platform/invoke';
import { splitLocation } from '../platform/path';
import { logCatalogPromotion } from './catalogPromotions';
import { SONGS_TABLE } from './editSongTables';
import { applyTemaEjercicios, deleteTema } from './songEdits';
import { queueCatalogueWrite } from './writeQueue';

export const NOT_PERSONAL = 'No es un tema personal';
export const NO_FILE_PATH = 'El tema no tiene ruta de archivo';
export const NO_EXERCISE = 'Elegí al menos un ejercicio';
export const SOURCE_NOT_FOUND = 'Archivo no encontrado: ';
export const NO_MUSIC_ROOT_FOR_PROMOTION = 'Configurá la carpeta de música en Ajustes antes de promover';
export const MUSIC_ROOT_NOT_GRANTED = 'La carpeta de música no está autorizada: ';

/** The names of the chosen entries, for the promotion record (null when none or not found). */
export interface PromotionLabels {
  coleccion: string | null;
  interprete: string | null;
  idioma: string | null;
  linea1: string | null;
  linea2: string | null;
  /** The chosen exercises' names, without those not found. */
  ejercicios: string[];
}

/** What the promotion dialog hands over. */
export interface PromotionForm {
  /** Trimmed. */
  nombre: string;
  /** The collection number (`id_nuevo`). */
  idProcedencia: number;
  idInterprete: number | null;
  idIdioma: number | null;
  idLinea1: number | null;
  idLinea2: number | null;
  /** Trimmed, or null when empty. */
  infoArchivo: string | null;
  /** Exercise ids, in the order chosen. */
  ejercicios: number[];
  labels: PromotionLabels;
}

export type PromotableItem = Pick<MusicItem, 'source' | 'ruta_personal' | 'duracion'>;

/** The extension of the file at `path`, lower-cased; "mp3" when its name has none. */
export function promotedExtension(path: string): string {
  const parts = splitLocation(path);
  const name = parts[parts.length - 1] ?? '';
  const dot = name.lastIndexOf('.');
  const extension = dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  return extension === '' ? 'mp3' : extension;
}

/**
 * The promoted song's location under the music root: the collection's folder, the subfolder of
 * the song id modulo 20 ("M00" to "M19") and the id with the extension ("P9001\M14\1234.mp3").
 */
export function promotedLocation(songId: number, collection: number, extension: string): string {
  const subfolder = `M${String(songId % 20).padStart(2, '0')}`;
  return `P${collection}\\${subfolder}\\${songId}.${extension}`;
}

/** Everything before the last slash or backslash of a path. */
function parentFolder(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut <= 0 ? path.slice(0, Math.max(cut, 0) + 1) : path.slice(0, cut);
}

const fileExists = async (path: string): Promise<boolean> => (await invoke<boolean>('file_exists', { path })) === true;

async function removeQuietly(path: string): Promise<void> {
  try {
    await invoke('delete_file', { path });
  } catch (error) {
    console.warn('[promoteToCatalog] No se pudo borrar la copia:', error);
  }
}

/**
 * The music root, once the host lets the page write the collection's folder under it: a root
 * stored but never picked in this data folder is confirmed through the folder dialog, and another
 * folder chosen there becomes the root. Fails when no root is set or the user does not grant it.
 */
async function musicRootToWrite(collection: number): Promise<string> {
  for (let asked = 0; asked < 2; asked += 1) {
    const root = await getMusicBasePath();
    if (!root) throw new Error(NO_MUSIC_ROOT_FOR_PROMOTION);
    const folder = musicPathInsideRoot(root, `P${collection}`);
    if (folder !== null && (await confirmMusicRootFor(root, folder))) return root;
    // A folder chosen instead is the root now: it is checked once more.
    if ((await getMusicBasePath()) === root) break;
  }
  throw new Error(MUSIC_ROOT_NOT_GRANTED + ((await getMusicBasePath()) ?? ''));
}

/**
 * Whether a file found at a promotion's target still belongs to something: a catalogue song
 * stored at that location, a session item of the song id the location is made of (the song row
 * may be gone while a session keeps its item), or a personal song, in a session or in the
 * library, at that path. Only a file that nothing refers to (one an earlier promotion left
 * behind when a catalogue download or a restore took its song away) may be replaced.
 */
async function targetInUse(db: Database, songId: number, ubicacion: string, target: string): Promise<boolean> {
  const found = async (statement: string, values: unknown[]) => (await db.select(statement, values)).length > 0;
  const location = ubicacion.toLowerCase();
  if (await found(`SELECT 1 FROM ${SONGS_TABLE} WHERE REPLACE(LOWER(TRIM(ubicacion)), '/', '\\') = $1 LIMIT 1`, [location])) {
    return true;
  }
  if ((await tableExists('kir_temasclases')) && (await found('SELECT 1 FROM kir_temasclases WHERE id_tema = $1 LIMIT 1', [songId]))) {
    return true;
  }
  for (const table of ['personal_temasclases', 'personal_items']) {
    if ((await tableExists(table)) && (await found(`SELECT 1 FROM ${table} WHERE ruta_archivo = $1 LIMIT 1`, [target]))) {
      return true;
    }
  }
  return false;
}

/**
 * The song id and location of the promotion: from the next free song id on, the first whose
 * target holds no file, or holds one that nothing refers to (it is replaced). A catalogue
 * download or a restore can bring the largest song id back below earlier promotions, whose files
 * then sit at the targets of the next ids.
 */
async function promotionTarget(
  db: Database,
  root: string,
  source: string,
  collection: number,
  extension: string,
): Promise<{ songId: number; ubicacion: string; target: string }> {
  for (let songId = await nextId(db, SONGS_TABLE, 'id'); ; songId += 1) {
    const ubicacion = promotedLocation(songId, collection, extension);
    const target = musicPathInsideRoot(root, ubicacion);
    if (target === null) throw new Error(`la ubicación queda fuera de la carpeta de música: ${ubicacion}`);
    if (!(await fileExists(target))) return { songId, ubicacion, target };
    // The song's own file is never copied onto itself.
    if (target !== source && !(await targetInUse(db, songId, ubicacion, target))) {
      console.info(`[promoteToCatalog] Se reemplaza un archivo sin uso en el destino: ${target}`);
      return { songId, ubicacion, target };
    }
  }
}

/**
 * Promotes the personal song; answers the new catalogue song's id. Fails with one of the texts
 * above, or with the error of the step that failed. A file already at the target is replaced
 * only when nothing refers to it (see promotionTarget); a failed promotion removes only the file
 * at its own target.
 */
export async function promoteToCatalog(item: PromotableItem, form: PromotionForm): Promise<number> {
  if (item.source !== 'personal') throw new Error(NOT_PERSONAL);
  const source = item.ruta_personal ?? '';
  if (source === '') throw new Error(NO_FILE_PATH);
  if (form.ejercicios.length === 0) throw new Error(NO_EXERCISE);
  if (!(await fileExists(source))) throw new Error(SOURCE_NOT_FOUND + source);
  const root = await musicRootToWrite(form.idProcedencia);
  const extension = promotedExtension(source);
  const duracion = item.duracion ? item.duracion : null;

  return queueCatalogueWrite(async () => {
    const db = await getDb();
    const { songId, ubicacion, target } = await promotionTarget(db, root, source, form.idProcedencia, extension);

    await invoke('ensure_dir', { path: parentFolder(target) });
    try {
      await invoke('copy_file', { src: source, dst: target });
    } catch (error) {
      // What is at the target now is a partial copy, or the unused file it was replacing.
      if (await fileExists(target).catch(() => false)) await removeQuietly(target);
      throw error;
    }

    let songWritten = false;
    try {
      await db.execute(
        `INSERT INTO ${SONGS_TABLE}
           (id, nombre, id_interprete, id_procedencia, id_idioma, id_linea1, id_linea2,
            info_archivo, duracion, ubicacion, filtroduplicados)
         VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, 0)`,
        [
          songId,
          form.nombre,
          form.idInterprete,
          form.idProcedencia,
          form.idIdioma,
          form.idLinea1,
          form.idLinea2,
          form.infoArchivo,
          duracion,
          ubicacion,
        ],
      );
      songWritten = true;
      await applyTemaEjercicios(db, songId, [], form.ejercicios);
      await logCatalogPromotion({
        uuid: crypto.randomUUID(),
        nombre: form.nombre,
        artista: form.labels.interprete,
        duracion,
        ubicacion,
        coleccion: form.labels.coleccion,
        idioma: form.labels.idioma,
        linea1: form.labels.linea1,
        linea2: form.labels.linea2,
        info_archivo: form.infoArchivo,
        ejercicios: form.labels.ejercicios,
        created_at: new Date().toISOString(),
      });
    } catch (error) {
      await removeQuietly(target);
      if (songWritten) {
        await deleteTema(songId).catch((undo: unknown) =>
          console.warn('[promoteToCatalog] No se pudo deshacer la canción:', undo),
        );
      }
      throw error;
    }
    return songId;
  });
}
