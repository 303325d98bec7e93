// Where the media gets a song from. A song under a folder the user granted is read by the media
// element itself, where it lies (a file:// URL the host hands out, which the web view lets the
// media element alone load); any other song (an iTunes track elsewhere on the disk) is read into
// the page and played from an in-memory copy of its bytes, as are the kinds of file that keep
// their copy (below). The host opens the file to answer, so an unreadable file fails here either
// way, and a URL costs no read of the file into the page.
import { invoke } from '../platform/invoke';
import { readFile } from '../platform/fs';
import { playbackExtension } from './engineMachine';

/** The song for the media: its file where it lies, or its bytes. */
export type SongSource = { url: string; bytes: null } | { url: null; bytes: Uint8Array };

/**
 * The kinds of file (by extension) that always play from an in-memory copy, never where they lie:
 * those that the media backend was seen to stop the page on when it read them from the file.
 */
export const KEPT_AS_COPY: ReadonlySet<string> = new Set<string>();

interface MediaSourceAnswer {
  url: string | null;
  size: number;
}

// Set once the host is found not to know the command (an older host): songs are then read into
// the page, as before.
let unknownCommand = false;

/**
 * The file:// URL the media may load `path` from, or null when the song must be copied into the
 * page (outside the granted folders, a kind kept as a copy, or a host without the command).
 * Rejects with the host's text when the file cannot be read.
 */
export async function mediaUrlOf(path: string): Promise<string | null> {
  if (unknownCommand || KEPT_AS_COPY.has(playbackExtension(path))) return null;
  let answer: MediaSourceAnswer;
  try {
    answer = await invoke<MediaSourceAnswer>('media_source', { path });
  } catch (error) {
    if (typeof error === 'string' && error === 'Command media_source not found') {
      unknownCommand = true;
      return null;
    }
    throw error;
  }
  return typeof answer?.url === 'string' && answer.url.startsWith('file:') ? answer.url : null;
}

/** The song at `path` as the media gets it: where it lies when it may, else its bytes read whole. */
export async function songSourceOf(path: string): Promise<SongSource> {
  const url = await mediaUrlOf(path);
  if (url !== null) return { url, bytes: null };
  return { url: null, bytes: await readFile(path) };
}
