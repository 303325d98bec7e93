// While a song plays, the next song of the queue (the one "Siguiente" and continuous play move to)
// is read into memory ahead, so that its load finds the bytes there and starts at once. One song
// ahead at most; what was read ahead is let go when the queue changes, when the queue moves to
// another song than the one read, when every load ends (Stop, the deletion of the song that plays)
// and when its load takes it. A read ahead is silent: it writes nothing to the player state, and
// when it fails the load reads the file itself, as it would have without it.
import { resolveMusicPath } from '../music/musicPaths';
import type { MusicItem } from '../music/types';
import { readFile } from '../platform/fs';
import { isSongKept, keepSongReading, letGoKeptSong, type KeptSong } from './checkedSong';
import { isLivePlaying, isLoadInFlight, loadCounterNow } from './engineState';
import { keptMusicRoot, musicRoot } from './musicRoot';
import { queueTarget, usePlayerStore, type PlayerState } from './playerStore';

/**
 * The file a song plays: a personal song's own path, a catalogue song's location under the music
 * root. Null when it has none (a personal song without a path, or no music root); throws for a
 * location that would lead out of the root.
 */
export async function songFilePath(item: MusicItem): Promise<string | null> {
  const atHand = songFilePathAtHand(item);
  if (atHand !== undefined) return atHand;
  return pathUnder(await musicRoot(), item);
}

/**
 * The song's file as `songFilePath` finds it, when that needs no read: a personal song, or a
 * catalogue song while the music root is kept. Undefined when the root must be read first.
 */
export function songFilePathAtHand(item: MusicItem): string | null | undefined {
  if (item.source === 'personal') {
    return typeof item.ruta_personal === 'string' && item.ruta_personal !== '' ? item.ruta_personal : null;
  }
  const root = keptMusicRoot();
  return root === null ? undefined : pathUnder(root, item);
}

function pathUnder(root: string | null, item: MusicItem): string | null {
  if (!root) return null;
  const path = resolveMusicPath(root, item.ubicacion);
  if (path === null) throw new Error(`la ubicación sale de la carpeta de música: ${item.ubicacion ?? ''}`);
  return path;
}

/** The entry of the queue that "Siguiente" moves to from where the queue stands, if any. */
function nextInQueue(s: PlayerState): { index: number; item: MusicItem } | null {
  const index = queueTarget(s, 1);
  const item = index === null ? undefined : s.queue[index];
  return index === null || item === undefined ? null : { index, item };
}

/** Seconds a song plays (of its range, in a partial play) before the next one is read ahead. */
export const READ_AHEAD_AFTER_SECONDS = 2;

interface Ahead {
  /** The queue and the position in it when the song was read ahead. */
  queue: MusicItem[];
  from: number;
  /** The entry read ahead. */
  index: number;
  item: MusicItem;
  /** The kept song, once its path is known and its read has begun. */
  kept: KeptSong | null;
}

let ahead: Ahead | null = null;
// The queue, position and load a read ahead was last begun for: one try each, so that a file that
// cannot be read is not read again and again while the same song plays.
let tried: { queue: MusicItem[]; from: number; index: number; load: number } | null = null;

/**
 * Lets go of the song read ahead, also of its read in flight. What then stands next in the queue
 * may be read ahead afresh.
 */
export function releaseSongAhead(): void {
  if (ahead?.kept) letGoKeptSong(ahead.kept);
  ahead = null;
  tried = null;
}

/** Whether the queue as it stands still leads to the entry read ahead. */
function stillAhead(s: PlayerState, a: Ahead): boolean {
  if (s.queue !== a.queue) return false;
  // The queue moved onto the entry read ahead: its load, on its way, is about to take it.
  if (s.currentIndex === a.index && s.currentItem === a.item) return isLoadInFlight();
  return s.currentIndex === a.from && nextInQueue(s)?.index === a.index;
}

function follow(): void {
  const s = usePlayerStore.getState();
  if (ahead?.kept && !isSongKept(ahead.kept)) ahead = null;
  if (ahead && !stillAhead(s, ahead)) releaseSongAhead();
  if (ahead) return;
  // Only once the song has played a while, and never while a load is on its way: the read of a
  // whole song goes through the same channel as what the page does next, and a song left within
  // its first seconds (another row, "Siguiente", Stop) should not leave a read behind to compete
  // with the song that follows.
  // The live load's audio must be playing: after Stop (whose fade still sounds) or a fade-out
  // nothing is read ahead.
  if (
    s.currentStatus !== 'playing' ||
    !((s.currentProgress ?? 0) >= READ_AHEAD_AFTER_SECONDS) ||
    isLoadInFlight() ||
    !isLivePlaying()
  ) {
    return;
  }
  const next = nextInQueue(s);
  if (!next) return;
  const load = loadCounterNow();
  if (tried && tried.queue === s.queue && tried.from === s.currentIndex && tried.index === next.index && tried.load === load) {
    return;
  }
  tried = { queue: s.queue, from: s.currentIndex, index: next.index, load };
  const mine: Ahead = { queue: s.queue, from: s.currentIndex, index: next.index, item: next.item, kept: null };
  ahead = mine;
  songFilePath(next.item).then(
    (path) => {
      if (ahead !== mine) return;
      // The queue moved on while the path was found: the entry's load reads the file itself.
      if (path === null || usePlayerStore.getState().currentIndex !== mine.from) ahead = null;
      else mine.kept = keepSongReading(path, readFile(path));
    },
    () => {
      if (ahead === mine) ahead = null;
    },
  );
}

let installed = false;

/**
 * Follows the player state from now on. The engine installs it once, after its own subscriber, so
 * that a move of the queue has begun its load by the time it is seen here.
 */
export function installReadAhead(): void {
  if (installed) return;
  installed = true;
  usePlayerStore.subscribe(follow);
}
