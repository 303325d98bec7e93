// The playback engine: the only code that touches audio. It watches the player state and, for
// every play request, reads the song's file whole into memory and plays it through howler.js in
// its HTML5 mode from a Blob URL. Around the plain playing it carries what a facilitator needs in
// a class: a short fade when one song gives way to another, a slow start, playing only a range of
// a song with a fade that ends at the range end, a manual fade-out, a set number of repeats with a
// counted pause between them, and continuous play through the queue. What happens when is decided
// by one pure state machine (engineMachine.ts), driven by engineState.ts; this module installs it
// and carries a load's I/O: the song's path, its file, and the audio made from its bytes.
import { Howl, Howler } from 'howler';
import type { MusicItem } from '../music/types';
import { useSettingsStore } from '../settings/SettingsStore';
import { letGoKeptSong, takeCheckedSong } from './checkedSong';
import type { EngineEffect } from './engineMachine';
import { dispatch, dispatchAfterwards, engineNow, resetEngine, setLoadCarriers, whenLoadOver } from './engineState';
import { howlHolder } from './howlHolder';
import { m4aPlayableParts } from './m4aLayout';
import { withoutMp3Tags } from './mp3Tags';
import { songSourceOf } from './songSource';
import { usePlayerStore } from './playerStore';
import { installReadAhead, releaseSongAhead, songFilePath, songFilePathAtHand, takeSourceInFlight } from './readAhead';

export { howlHolder } from './howlHolder';
export { LOAD_ATTEMPTS, POSITION_WATCH_MS, playbackExtension } from './engineMachine';

// ---- Installation --------------------------------------------------------------------------

let installed = false;

const defaultVolume = (): number | null => {
  const preferred = useSettingsStore.getState().defaultVolume;
  return typeof preferred === 'number' ? preferred : null;
};

/**
 * Installs the engine once; later calls do nothing. It follows the player state: a new play
 * request loads the requested song, and every change of the volume goes to the audio.
 */
export function initPlayerService(): void {
  if (installed) return;
  installed = true;
  // Songs are whole files in memory (Blob URLs): they can play as soon as the element can start.
  // WebKitGTK's media backend may never report "canplaythrough" for them, which would leave the
  // audio waiting forever, so start on "canplay".
  const internals = Howler as unknown as {
    _canPlayEvent: string;
    autoUnlock: boolean;
    _obtainHtml5Audio: () => HTMLAudioElement;
    _releaseHtml5Audio: (node: HTMLAudioElement) => unknown;
  };
  internals._canPlayEvent = 'canplay';
  // The web view plays without a user gesture, so howler's unlocking is not needed; left on, its
  // click handler reloads any audio element it has not unlocked yet, which can be the one that is
  // starting. Without it there is no pool of unlocked elements either: every song gets an element
  // of its own, without howler's warning that the pool is empty.
  internals.autoUnlock = false;
  internals._obtainHtml5Audio = () => new Audio();
  internals._releaseHtml5Audio = () => internals;
  resetEngine();
  setLoadCarriers({ resolvePath, readFile: readSong, createAudio, prepareAhead, adoptAhead, endReads });
  usePlayerStore.subscribe((state, prev) => {
    // A play request starts its load; it does not touch the screens' claims: only what the user
    // does (another play, Stop, a move through the queue from the bar) makes those stale, never a
    // move the engine makes by itself (continuous play, a repeat).
    if (state.playRequestId !== prev.playRequestId && state.currentItem) {
      dispatch({ type: 'request', requestId: state.playRequestId, item: state.currentItem, defaultVolume: defaultVolume() });
    }
    if (state.appVolume !== prev.appVolume || state.isMuted !== prev.isMuted) dispatch({ type: 'volume' });
    // The next song's audio that waits is let go when the queue no longer leads to it.
    if (state.queue !== prev.queue || state.currentIndex !== prev.currentIndex || state.repeatMode !== prev.repeatMode) {
      dispatch({ type: 'queue' });
    }
  });
  installReadAhead();
}

export const contentTypeFor = (extension: string): string =>
  extension === 'm4a' ? 'audio/mp4' : 'audio/mpeg';

/**
 * The parts of the in-memory copy the audio plays, in order: an MP3 without its tags, an M4A with
 * its index first. The web view's media backend can freeze the page for good while it reads a
 * file's tags or the end of the file as an audio opens; these copies are read from the start only.
 */
export function playableParts(bytes: Uint8Array, extension: string): Uint8Array[] {
  if (extension === 'mp3') return [withoutMp3Tags(bytes)];
  if (extension === 'm4a') return m4aPlayableParts(bytes);
  return [bytes];
}

/**
 * Ends every load in flight for good and whatever the live load was doing, and lets go of the
 * songs read before their loads. Answers the load counter's new value, so that the caller can
 * tell later whether another load began meanwhile.
 */
export function endLoads(): number {
  dispatch({ type: 'endLoads' });
  return engineNow().counter;
}

/**
 * Loads and plays one song. Answers when the audio has been told to play, or earlier when the load
 * fails or a newer request overtakes it. The load belongs to this request from the first moment:
 * anything that changes what should play meanwhile leaves it inert.
 */
export function loadAndPlay(item: MusicItem, isRepeat = false): Promise<void> {
  // The load may be over before the dispatch answers (a song whose bytes are at hand).
  const over = whenLoadOver(engineNow().counter + 1);
  dispatch({ type: 'load', item, isRepeat, defaultVolume: defaultVolume() });
  return over;
}

// ---- A load's I/O ----------------------------------------------------------------------------

function endReads(): void {
  releaseSongAhead();
  letGoKeptSong();
}

// A personal song without a path, or a catalogue song without a music root: a null path. A path
// at hand (a personal song, a kept music root) goes on at once, before the screens draw what the
// request changed.
function resolvePath(load: number, item: MusicItem): void {
  let atHand: string | null | undefined;
  try {
    atHand = songFilePathAtHand(item);
  } catch (error) {
    dispatchAfterwards({ type: 'loadFailed', load, error });
    return;
  }
  if (atHand !== undefined) {
    dispatchAfterwards({ type: 'pathResolved', load, path: atHand });
    return;
  }
  songFilePath(item).then(
    (path) => dispatch({ type: 'pathResolved', load, path }),
    (error: unknown) => dispatch({ type: 'loadFailed', load, error }),
  );
}

// What a screen's check found (the bytes it read, or the file's URL) serves once and makes the
// audio at once; otherwise the song's source is asked for: the file where it lies, or its bytes.
function readSong(load: number, path: string): void {
  const kept = takeCheckedSong(path);
  if (kept !== null) {
    dispatchAfterwards({ type: 'fileRead', load, bytes: kept.bytes, url: kept.url });
    return;
  }
  (takeSourceInFlight(path) ?? songSourceOf(path)).then(
    (source) => dispatch({ type: 'fileRead', load, bytes: source.bytes, url: source.url }),
    (error: unknown) => dispatch({ type: 'loadFailed', load, error }),
  );
}

/** The audio library's name for the whole file, which it plays when no sprite is named. */
const WHOLE_FILE = '__default';

/** Which load an audio's events belong to: null while it waits ready as the next song's. */
interface AudioTag {
  load: number | null;
}
const tags = new WeakMap<Howl, AudioTag>();

/** The URL the audio plays: the file where it lies, or a Blob URL of its in-memory copy. */
function sourceUrl(bytes: Uint8Array | null, url: string | null, extension: string): { src: string; blob: boolean } {
  if (url !== null) return { src: url, blob: false };
  const parts = playableParts(bytes ?? new Uint8Array(0), extension) as Uint8Array<ArrayBuffer>[];
  return { src: URL.createObjectURL(new Blob(parts, { type: contentTypeFor(extension) })), blob: true };
}

/**
 * An audio of the song at `src`, in HTML5 mode: a new element each time, loading its metadata,
 * that plays once the media can play (a play asked for before waits in the audio library). Its
 * events go to the machine as those of the load its tag names; while it waits ready (no load yet)
 * only "it can play" and a failed load count.
 */
function makeAudio(id: number, tag: AudioTag, src: string, extension: string, volume: number): Howl {
  const event = (what: 'play' | 'pause' | 'stop' | 'end') => () => {
    if (tag.load !== null) dispatch({ type: 'audio', audio: id, load: tag.load, what });
  };
  const audio: Howl = new Howl({
    src: [src],
    html5: true,
    // "metadata" keeps the web view's media backend from copying an in-memory song again into a
    // download buffer on disk before it can play. That copy cost 0.3 to 0.5 s for a 10 MB song,
    // and its last read past the end of the Blob failed the load now and then (error 4). With
    // "auto", "none" or an element used again the media lost a load now and then.
    preload: 'metadata',
    format: [extension],
    volume,
    // The whole file, ending only where the media itself ends. Without it the audio library cuts
    // the song at the length the media reports when it can first play, and WebKitGTK now and then
    // reports 0 for an MP3 that plays whole: the song then ended at once, unheard.
    sprite: { [WHOLE_FILE]: [0, Infinity] },
    onload: () => {
      if (tag.load === null) dispatch({ type: 'aheadAudio', audio: id, what: 'ready', length: audio.duration() });
      else dispatch({ type: 'audio', audio: id, load: tag.load, what: 'load', length: audio.duration() });
    },
    // The audio library reports every event from a timer of its own, after the call that caused
    // it, so each is news of a moment ago: the machine tells whether it still counts.
    onplay: event('play'),
    onpause: event('pause'),
    onstop: event('stop'),
    onend: event('end'),
    // A failed load is tried again with a fresh audio: the library reports its events outside its
    // handlers, so this audio can be let go from here.
    onloaderror: (_sound, error) => {
      if (tag.load === null) dispatch({ type: 'aheadAudio', audio: id, what: 'error', error });
      else dispatch({ type: 'audio', audio: id, load: tag.load, what: 'loaderror', error });
    },
    // A play the media refused (the library's own pause follows it without an event).
    onplayerror: (_sound, error) => {
      if (tag.load !== null) dispatch({ type: 'audio', audio: id, load: tag.load, what: 'playerror', error });
    },
  });
  tags.set(audio, tag);
  return audio;
}

/**
 * Makes the audio of a live load from the file's bytes (or the file where it lies), at the volume
 * the machine gives, and holds it with the URL of its bytes (the machine let go of what was held
 * before).
 */
function createAudio(effect: Extract<EngineEffect, { type: 'createAudio' }>): Howl | null {
  const { audio: id, load, extension } = effect;
  try {
    const { src, blob } = sourceUrl(effect.bytes, effect.url, extension);
    howlHolder.setBlobUrl(blob ? src : null);
    const audio = makeAudio(id, { load }, src, extension, effect.volume);
    howlHolder.setHowl(audio);
    return audio;
  } catch (error) {
    queueMicrotask(() => dispatch({ type: 'loadFailed', load, error }));
    return null;
  }
}

// The audio library keeps a list of its audios, which its global controls act on and which tells
// what the player's audio is: the next song's audio stays out of it until its load takes it.
const library = Howler as unknown as { _howls?: Howl[] };

function leaveLibrary(audio: Howl): void {
  const list = library._howls;
  const at = list?.indexOf(audio) ?? -1;
  if (list && at >= 0) list.splice(at, 1);
}

function joinLibrary(audio: Howl): void {
  const list = library._howls;
  if (list && !list.includes(audio)) list.push(audio);
}

/** Makes the next song's audio, silent and never told to play, and holds it apart. */
function prepareAhead(effect: Extract<EngineEffect, { type: 'prepareAhead' }>): Howl | null {
  const { audio: id, extension } = effect;
  try {
    const { src, blob } = sourceUrl(effect.bytes, effect.url, extension);
    const audio = makeAudio(id, { load: null }, src, extension, 0);
    leaveLibrary(audio);
    howlHolder.setAhead(audio, blob ? src : null);
    return audio;
  } catch (error) {
    queueMicrotask(() => dispatch({ type: 'aheadAudio', audio: id, what: 'error', error }));
    return null;
  }
}

/** The audio that waited is the load's own from now on: its events are the load's. */
function adoptAhead(audio: Howl, load: number): void {
  const tag = tags.get(audio);
  if (tag) tag.load = load;
  joinLibrary(audio);
}
