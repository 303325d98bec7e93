// The texts an import derives from a track: its name, its length, its file type and the date of
// its playlist's session.
import { todayDate } from '../../sessions/data/todayDate';
import type { ItunesTrack } from './types';

const two = (n: number) => String(n).padStart(2, '0');

/** A length in whole seconds as "MM:SS", or "HH:MM:SS" from one hour on: 225 -> "03:45". */
export function importDuration(seconds: number): string {
  const s = Math.max(0, Math.trunc(seconds) || 0);
  const hours = Math.floor(s / 3600);
  const rest = `${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
  return hours > 0 ? `${two(hours)}:${rest}` : rest;
}

/** Milliseconds rounded to whole seconds, half a second up; null stays null. */
export function roundedSeconds(ms: number | null | undefined): number | null {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return null;
  return Math.floor(ms / 1000 + 0.5);
}

/**
 * The track's name: the file name of its path without the last extension; the fallback when the
 * path gives nothing but blanks (or there is no path); "(sin nombre)" when the fallback is empty.
 */
export function nameFromPath(path: string | null | undefined, fallback: string | null | undefined): string {
  if (path) {
    const segment = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
    const name = segment.replace(/\.[^.]+$/, '');
    if (name.trim() !== '') return name;
  }
  const other = fallback ?? '';
  return other.trim() === '' ? '(sin nombre)' : other;
}

/** "m4a" for a path ending in ".m4a" in any letter case, else "mp3". */
export function typeFromPath(path: string): 'mp3' | 'm4a' {
  return /\.m4a$/i.test(path) ? 'm4a' : 'mp3';
}

/** The day of the playlist's latest track date ("YYYY-MM-DD"); today when no track has one. */
export function playlistSessionDate(tracks: readonly ItunesTrack[], today: () => string = todayDate): string {
  let latest: string | null = null;
  for (const track of tracks) {
    const added = track.date_added;
    if (typeof added === 'string' && (latest === null || added > latest)) latest = added;
  }
  return latest !== null && latest.length >= 10 ? latest.slice(0, 10) : today();
}
