// While a song plays, the next song of the queue (the one "Siguiente" and continuous play move to)
// is made ready ahead: this part finds its source (its file where it lies, or its bytes read into
// memory) and hands it to the engine's machine, which makes its audio, paused and silent, loading
// until it can play, so that the change of song only tells that audio to play. One song ahead at
// most; the machine lets it go when the queue no longer leads to it, when every load ends (Stop,
// the deletion of the song that plays) and when its load takes it. Finding it is silent: it writes
// nothing to the player state, and when it fails the load finds the song itself, as it would have
// without it.
import { resolveMusicPath } from '../music/musicPaths';
import type { MusicItem } from '../music/types';
import { dispatch, engineNow, isLivePlaying, isLoadInFlight, loadCounterNow } from './engineState';
import { keptMusicRoot, musicRoot } from './musicRoot';
import { queueTarget, usePlayerStore, type PlayerState } from './playerStore';
import { songSourceOf, type SongSource } from './songSource';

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

/** Seconds a song plays (of its range, in a partial play) before the next one is made ready. */
export const READ_AHEAD_AFTER_SECONDS = 2;

// The queue, position and load the next song was last looked for: one try each, so that a file
// that cannot be read is not read again and again while the same song plays.
let tried: { queue: MusicItem[]; from: number; index: number; load: number } | null = null;

// The next song's source while the host finds it: a load of that song on its way meanwhile takes
// it instead of asking for the file again.
let inFlight: { path: string; source: Promise<SongSource> } | null = null;

/** Forgets the last try and a source being found: what then stands next may be made ready afresh. */
export function releaseSongAhead(): void {
  tried = null;
  inFlight = null;
}

/** The source of `path` being found ahead, taken by the load of that song (once). */
export function takeSourceInFlight(path: string): Promise<SongSource> | null {
  const found = inFlight?.path === path ? inFlight.source : null;
  if (found) inFlight = null;
  return found;
}

function follow(): void {
  const s = usePlayerStore.getState();
  // The queue left the song it was looked for from: back there, it is looked for again.
  if (tried && (tried.queue !== s.queue || tried.from !== s.currentIndex)) tried = null;
  // Only once the song has played a while, and never while a load is on its way: the read of a
  // whole song goes through the same channel as what the page does next, and a song left within
  // its first seconds (another row, "Siguiente", Stop) should not leave a read behind to compete
  // with the song that follows. The live load's audio must be playing: after Stop (whose fade
  // still sounds) or a fade-out nothing is made ready.
  if (
    engineNow().ahead !== null ||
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
  const mine = { queue: s.queue, from: s.currentIndex, index: next.index, load };
  tried = mine;
  void (async () => {
    const path = await songFilePath(next.item);
    if (path === null || tried !== mine) return;
    const finding = songSourceOf(path);
    const entry = { path, source: finding };
    inFlight = entry;
    const source = await finding.finally(() => {
      if (inFlight === entry) inFlight = null;
    });
    // The machine tells whether the queue still leads to it.
    if (tried !== mine) return;
    dispatch({ type: 'aheadSource', queue: mine.queue, from: mine.from, index: mine.index, item: next.item, path, bytes: source.bytes, url: source.url });
  })().catch(() => undefined);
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
