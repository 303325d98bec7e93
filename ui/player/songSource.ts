// Where the media gets a song from. A song under a folder the user granted is read by the media
// element itself, where it lies (a file:// URL the host hands out, which the web view lets the
// media element alone load); any other song (an iTunes track elsewhere on the disk) is read into
// the page and played from an in-memory copy of its bytes, as are the kinds of file that keep
// their copy (below). The host opens the file to answer, so an unreadable file fails here either
// way, and a URL costs no read of the file into the page.
import { readFile } from '../platform/fs';
import { mediaSource } from '../platform/media';
import { keepCheckedSong } from './checkedSong';
import { playbackExtension } from './engineMachine';

/** The song for the media: its file where it lies, or its bytes. */
export type SongSource = { url: string; bytes: null } | { url: null; bytes: Uint8Array };

/**
 * The kinds of file (by extension) that always play from an in-memory copy, never where they lie:
 * those that the media backend was seen to stop the page on when it read them from the file.
 */
export const KEPT_AS_COPY: ReadonlySet<string> = new Set<string>();

/**
 * The file:// URL the media may load `path` from, or null when the song must be copied into the
 * page (outside the granted folders, or a kind kept as a copy). Rejects with the host's text when
 * the file cannot be read.
 */
export async function mediaUrlOf(path: string): Promise<string | null> {
  if (KEPT_AS_COPY.has(playbackExtension(path))) return null;
  const { url } = await mediaSource(path);
  return url !== null && url.startsWith('file:') ? url : null;
}

/** The song at `path` as the media gets it: where it lies when it may, else its bytes read whole. */
export async function songSourceOf(path: string): Promise<SongSource> {
  const url = await mediaUrlOf(path);
  if (url !== null) return { url, bytes: null };
  return { url: null, bytes: await readFile(path) };
}

/**
 * A screen's check of a song it is about to play: asks the host to open it, and keeps the file's
 * URL (when it gives one) for the play's load, so that the load sets the audio's source in the
 * same task as the play request. Answers whether the host could open the file; nothing is read
 * into the page.
 */
export async function openForPlay(path: string, stillWanted: () => boolean): Promise<boolean> {
  try {
    const url = await mediaUrlOf(path);
    if (url !== null && stillWanted()) keepCheckedSong(path, { url, bytes: null });
    return true;
  } catch {
    return false;
  }
}
