// Records of the playlist imports: what the two library readers of the host answer, and what an
// import reports.

/** One track of an iTunes playlist, as the host's library reader answers it. */
export interface ItunesTrack {
  name: string;
  artist: string | null;
  album: string | null;
  total_time_ms: number | null;
  /** The file's path (already turned from the library's URL into a path), or null. */
  location: string | null;
  /** "YYYY-MM-DDTHH:MM:SSZ", or null. */
  date_added: string | null;
}

export interface ItunesPlaylist {
  nombre: string;
  /** The latest year among the playlist's track dates; null when none has a date. */
  proxy_year: number | null;
  tracks: ItunesTrack[];
}

/** One track of a Winamp playlist file. */
export interface WinampTrack {
  name: string;
  duracion_segundos: number;
  /** The path line exactly as the playlist file writes it. */
  ruta_archivo: string;
}

export interface WinampPlaylist {
  title: string;
  tracks: WinampTrack[];
}

export interface ImportSummary {
  /** Sessions created. */
  playlistsOK: number;
  /** Tracks whose file was found. */
  temasOK: number;
  /** Tracks whose file was not found (left out of their sessions). */
  temasNoEncontrados: number;
}

/** Reported once before each playlist. */
export interface ImportProgress {
  /** Counting from 1. */
  current: number;
  total: number;
  playlistNombre: string;
}

export type ImportProgressCallback = (progress: ImportProgress) => void;

/** One track row of an imported session. */
export interface ImportedSessionItem {
  /** The personal item that stands for the track's file; 0 when the file was not found. */
  personalItemId: number;
  nombre: string;
  artista: string | null;
  duracion: string | null;
  rutaArchivo: string;
  alias: string;
}
