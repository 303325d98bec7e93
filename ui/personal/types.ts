// Records of the personal library: collections made from computer folders (or the two playlist
// pseudo-folders), their items, and the records the folder scan answers.

/** One row of "personal_collections". */
export interface PersonalCollection {
  id: number;
  nombre: string;
  /** The folder's path as chosen or listed; "::itunes::" or "::winamp::" for the pseudo-folders. */
  ruta_carpeta: string;
  total_mp3s: number | null;
  duracion_total: number | null;
  fecha_importacion: string;
  ultima_actualizacion: string | null;
  uuid: string;
}

/** One row of "personal_items": one audio file by its absolute path. */
export interface PersonalItem {
  id: number;
  collection_id: number;
  nombre: string;
  artista: string | null;
  duracion: string | null;
  duracion_segundos: number | null;
  ruta_archivo: string;
  tipo: string;
  created_at: string;
  uuid: string;
  info_archivo: string | null;
}

/** One audio file as the host's folder scan answers it. */
export interface MusicFileInfo {
  nombre: string;
  artista: string | null;
  duracion: string;
  duracion_segundos: number;
  ruta_archivo: string;
  tipo: string;
  uuid: string;
  info_archivo: string;
  /** The program's own tag reader could not answer for the file: the fallbacks say nothing of its tags. */
  sin_leer?: boolean;
}

export interface FolderImportResult {
  collectionsCreated: number;
  totalTemas: number;
  collections: Array<{ nombre: string; count: number }>;
  /** Songs listed with the fallbacks because the program's reader could not answer for them. */
  sinLeer: number;
}

export interface RescanResult {
  actualizados: number;
  nuevos: number;
  huerfanos: number;
  /** Songs the program's reader could not answer for: known ones kept what they had stored. */
  sinLeer: number;
}
