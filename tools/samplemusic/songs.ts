// The songs of a catalogue file and the sample file each one gets: where it goes under the music
// root, its format, length, pitch and tags. Everything but reading the file is a pure function.
import { execFile } from 'node:child_process';
import { stat } from 'node:fs/promises';
import { resolve } from 'node:path';

/** One song as the catalogue stores it. */
export interface CatalogueSong {
  id: number;
  nombre: string | null;
  duracion: string | null;
  ubicacion: string | null;
  interprete: string | null;
}

export type AudioFormat = 'mp3' | 'm4a';

/** A song that gets a file. */
export interface PlannedSong {
  id: number;
  ubicacion: string;
  /** The path below the music root, with "/" between folders. */
  relativePath: string;
  format: AudioFormat;
  /** The file's length: the catalogue's duration, capped. */
  seconds: number;
  /** The tone's pitch in hertz. */
  frequency: number;
  title: string | null;
  artist: string | null;
}

export interface SkippedSong {
  id: number;
  ubicacion: string | null;
  reason: string;
}

export interface SongPlan {
  songs: PlannedSong[];
  skipped: SkippedSong[];
}

export interface PlanOptions {
  /** The longest file written, in seconds. */
  maxSeconds?: number;
}

/** Files are never longer than this by default, so that a whole catalogue is written quickly. */
export const DEFAULT_MAX_SECONDS = 240;
/** The length of a song whose duration is missing or unreadable. */
export const FALLBACK_SECONDS = 60;

/**
 * Seconds of a stored duration: "mm:ss" or "hh:mm:ss" (minutes may pass 59 in the first form).
 * Null when the text is missing, malformed or zero.
 */
export function parseDuration(text: string | number | null | undefined): number | null {
  if (typeof text === 'number') return Number.isSafeInteger(text) && text > 0 ? text : null;
  if (typeof text !== 'string') return null;
  const m = /^\s*(?:(\d+):)?(\d+):(\d{1,2})\s*$/.exec(text);
  if (!m) return null;
  const [hours, minutes, secs] = [Number(m[1] ?? 0), Number(m[2]), Number(m[3])];
  if (secs > 59 || (m[1] !== undefined && minutes > 59)) return null;
  const total = hours * 3600 + minutes * 60 + secs;
  return total > 0 ? total : null;
}

/** The file's length for a stored duration: the duration capped at `maxSeconds`, or the fallback. */
export function fileSeconds(duracion: string | number | null | undefined, maxSeconds = DEFAULT_MAX_SECONDS): number {
  const seconds = parseDuration(duracion) ?? FALLBACK_SECONDS;
  return Math.max(1, Math.min(seconds, maxSeconds));
}

/**
 * The pitch of a song: quarter tones from 165 Hz over three octaves, stepping seven quarter
 * tones from one song number to the next, so that neighbouring songs sound clearly apart and the
 * first 72 songs all differ.
 */
export function toneFrequency(id: number): number {
  const step = (((Math.trunc(id) - 1) * 7) % 72 + 72) % 72;
  return Math.round(165 * 2 ** (step / 24) * 100) / 100;
}

/**
 * The place below the music root of a stored location, with its folders split on both
 * separators, or why it gets no file. A location leads outside the root when it is absolute (a
 * drive letter, two backslashes, or a leading "/") or has a ".." part; a single leading backslash
 * is dropped, as the program drops it when it joins the location to the root.
 */
export function locationPath(ubicacion: string | null | undefined): { path: string; format: AudioFormat } | { reason: string } {
  const loc = ubicacion ?? '';
  if (loc.trim() === '') return { reason: 'sin ubicación' };
  if (loc.includes('\0')) return { reason: 'ubicación inválida' };
  if (/^[A-Za-z]:[\\/]/.test(loc) || loc.startsWith('\\\\') || loc.startsWith('/')) {
    return { reason: 'ubicación absoluta, fuera de la carpeta raíz' };
  }
  const parts = loc.split(/[\\/]/).filter((part) => part !== '' && part !== '.');
  if (parts.includes('..')) return { reason: "ubicación con '..', fuera de la carpeta raíz" };
  const name = parts[parts.length - 1] ?? '';
  const ext = /\.([^.]+)$/.exec(name)?.[1]?.toLowerCase();
  if (ext !== 'mp3' && ext !== 'm4a') return { reason: 'extensión de audio desconocida' };
  return { path: parts.join('/'), format: ext };
}

/** The files to write for the songs of a catalogue, in song order, and the songs that get none. */
export function planSongs(rows: readonly CatalogueSong[], { maxSeconds = DEFAULT_MAX_SECONDS }: PlanOptions = {}): SongPlan {
  const songs: PlannedSong[] = [];
  const skipped: SkippedSong[] = [];
  const taken = new Set<string>();
  for (const row of rows) {
    const place = locationPath(row.ubicacion);
    if ('reason' in place) {
      skipped.push({ id: row.id, ubicacion: row.ubicacion, reason: place.reason });
      continue;
    }
    // Two songs at one place would write the same file at once; the first one keeps it.
    if (taken.has(place.path)) {
      skipped.push({ id: row.id, ubicacion: row.ubicacion, reason: 'ubicación repetida' });
      continue;
    }
    taken.add(place.path);
    songs.push({
      id: row.id,
      ubicacion: row.ubicacion as string,
      relativePath: place.path,
      format: place.format,
      seconds: fileSeconds(row.duracion, maxSeconds),
      frequency: toneFrequency(row.id),
      title: row.nombre || null,
      artist: row.interprete || null,
    });
  }
  return { songs, skipped };
}

const songsQuery =
  'SELECT t.id AS id, t.nombre AS nombre, t.duracion AS duracion, t.ubicacion AS ubicacion, i.nombre AS interprete ' +
  'FROM kir_temas t LEFT JOIN kir_interpretes i ON i.id = t.id_interprete ORDER BY t.id';

/** The songs of a catalogue file, read through the sqlite3 shell without writing to the file. */
export async function readCatalogueSongs(catalogue: string): Promise<CatalogueSong[]> {
  // An absolute path, so that a name beginning with "-" is never taken for an option of the shell.
  const file = resolve(catalogue);
  try {
    if (!(await stat(file)).isFile()) throw new Error('no es un archivo');
  } catch (error) {
    throw new Error(`no se puede leer el catálogo ${file}: ${(error as Error).message}`);
  }
  const out = await new Promise<string>((done, fail) => {
    execFile('sqlite3', ['-readonly', '-bail', '-json', file, songsQuery], { encoding: 'utf8', maxBuffer: 512 * 1024 * 1024 }, (error, stdout, stderr) => {
      if (error) fail(new Error(`sqlite3 no pudo leer ${file}: ${(stderr || error.message).trim()}`));
      else done(stdout);
    });
  });
  if (out.trim() === '') return [];
  const rows = JSON.parse(out) as Array<Record<string, unknown>>;
  const text = (v: unknown) => (v === null || v === undefined ? null : String(v));
  return rows.map((r) => ({
    id: Number(r.id),
    nombre: text(r.nombre),
    duracion: text(r.duracion),
    ubicacion: text(r.ubicacion),
    interprete: text(r.interprete),
  }));
}
