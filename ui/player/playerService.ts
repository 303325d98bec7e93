// The playback engine: the only code that touches audio. It watches the player state and, for
// every play request, reads the song's file whole into memory and plays it through howler.js in
// its HTML5 mode from a Blob URL. Around the plain playing it carries what a facilitator needs in
// a class: a short fade when one song gives way to another, a slow start, playing only a range of
// a song with a fade that ends at the range end, a manual fade-out, a set number of repeats with a
// counted pause between them, and continuous play through the queue. The level heard is decided by
// the envelope machine (envelope.ts), carried out on the audio by playerFades.ts; the repeats are
// in playerRepeats.ts, what they share in engineState.ts.
import { Howl, Howler } from 'howler';
import type { MusicItem } from '../music/types';
import { readFile } from '../platform/fs';
import { letGoKeptSong, takeCheckedSong } from './checkedSong';
import { m4aPlayableParts } from './m4aLayout';
import { withoutMp3Tags } from './mp3Tags';
import { useSettingsStore } from '../settings/SettingsStore';
import { durationToSeconds } from './durationToSeconds';
import {
  dropPlayIntents,
  isLive,
  liveLoad,
  nextLoadId,
  player,
  setLiveLoad,
  setUserVolume,
  stopQuietly,
  takeQuietStop,
  userVolume,
  type LoadContext,
  type Timer,
} from './engineState';
import { howlHolder } from './howlHolder';
import {
  END_FADE_LEAD_SECONDS,
  END_FADE_TAIL_SECONDS,
  attachEnvelope,
  dispatch,
  envelopeNow,
  followUserVolume,
  isManualFadeOutActive,
  onManualFadeDone,
  stopWithFade,
} from './playerFades';
import { cancelRepeatPause, startRepeat } from './playerRepeats';
import { usePlayerStore } from './playerStore';
import { installReadAhead, releaseSongAhead, songFilePath } from './readAhead';

export { howlHolder } from './howlHolder';

const TAG = '[playerService]';

export const POSITION_WATCH_MS = 500;
const FALLBACK_DEFAULT_VOLUME = 0.7;

// ---- One load ----------------------------------------------------------------------------------

let installed = false;
let lastRequestHandled = 0;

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
  lastRequestHandled = player().playRequestId;
  onManualFadeDone(fadedOut);
  usePlayerStore.subscribe((state, prev) => {
    // A play request starts its load; it does not touch the screens' claims: only what the user
    // does (another play, Stop, a move through the queue from the bar) makes those stale, never a
    // move the engine makes by itself (continuous play, a repeat).
    if (
      state.playRequestId !== prev.playRequestId &&
      state.playRequestId !== lastRequestHandled &&
      state.currentItem
    ) {
      lastRequestHandled = state.playRequestId;
      void loadAndPlay(state.currentItem);
    }
    if (state.appVolume !== prev.appVolume || state.isMuted !== prev.isMuted) followUserVolume();
  });
  installReadAhead();
}

const hasText = (value: string | null | undefined): value is string =>
  typeof value === 'string' && value !== '';

/** The extension of a path, lower-cased: the text after its last dot, or the whole path. */
export function playbackExtension(path: string): string {
  const dot = path.lastIndexOf('.');
  return (dot < 0 ? path : path.slice(dot + 1)).toLowerCase();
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
 * songs read before their loads: Stop, the deletion of the song that plays and "Siguiente" at the
 * end of the queue call it. Answers the load counter's
 * new value, so that the caller can tell later whether another load began meanwhile.
 */
export function endLoads(): number {
  dropPlayIntents();
  releaseSongAhead();
  letGoKeptSong();
  const id = nextLoadId();
  stopPositionWatcher();
  cancelRepeatPause();
  return id;
}

/**
 * Loads and plays one song. Answers when the audio has been told to play, or earlier when the load
 * fails or a newer request overtakes it. The load belongs to this request from the first moment:
 * anything that changes what should play meanwhile leaves it inert.
 */
export async function loadAndPlay(item: MusicItem, isRepeat = false): Promise<void> {
  const ctx: LoadContext = {
    id: nextLoadId(),
    partial: false,
    start: 0,
    slow: false,
    slowSeconds: 0,
    slowStarted: false,
    endHandled: false,
    passOver: false,
    endFadeMark: false,
    startPaused: false,
    settled: false,
    howl: null,
  };
  setLiveLoad(ctx);
  cancelRepeatPause();
  stopPositionWatcher();
  const before = howlHolder.getHowl();
  const wasPlaying = before !== null && before.playing();
  await stopWithFade();
  if (!isLive(ctx)) return;
  // The audio that played was released by the stop fade: that is its stop.
  if (wasPlaying) {
    player().setCurrentStatus('stopped');
    player().setCurrentProgress(0);
  }

  // The first play takes the settings' default volume as the user's.
  if (!player().hasPlayedOnce) {
    const preferred = useSettingsStore.getState().defaultVolume;
    setUserVolume(
      typeof preferred === 'number' && Number.isFinite(preferred) ? preferred : FALLBACK_DEFAULT_VOLUME,
    );
    player().setHasPlayedOnce(true);
  }

  const slowSeconds = Number(item.inicio_segundos ?? 0) || 0;
  const slow = item.inicio_lento === 1 && slowSeconds > 0;

  let partial = false;
  let start = 0;
  let end = 0;
  if (item.opttotal === 0 && hasText(item.posicioninicial) && hasText(item.posicionfinal)) {
    start = durationToSeconds(item.posicioninicial);
    end = durationToSeconds(item.posicionfinal);
    // NaN on either side fails this test: a length that cannot be read forms no range.
    partial = end > start;
  }
  if (partial) player().setParcialConfig(true, start, end, durationToSeconds(item.duracion));
  else player().clearParcialConfig();

  // Every new play starts from the song's own repeats: what was left of an earlier song's (or an
  // earlier play's) repeats does not carry over.
  if (!isRepeat) {
    const repite = Number(item.repite ?? 0) || 0;
    if (repite > 0) player().setRepeatConfig(repite, Number(item.pausa ?? 0) || 0);
    else player().clearRepeatConfig();
  }

  Object.assign(ctx, { partial, start, slow, slowSeconds });
  player().setCurrentStatus('loading');
  player().setCurrentProgress(0);

  const settle = () => {
    ctx.settled = true;
  };
  try {
    // A personal song without a path, or a catalogue song without a music root: nothing to play.
    const path = await songFilePath(item);
    if (!isLive(ctx)) return;
    if (path === null) {
      settle();
      player().setCurrentStatus(null);
      return;
    }

    const extension = playbackExtension(path);
    // Bytes read before (to check the file, or ahead while the song before it played) serve once.
    const bytes = (await takeCheckedSong(path)) ?? (await readFile(path));
    if (!isLive(ctx)) return;

    player().setCurrentDuration(partial ? end - start : durationToSeconds(item.duracion));
    settle();
    startAudio(ctx, bytes, extension, 1);
  } catch (e) {
    if (isLive(ctx)) {
      settle();
      console.error(`${TAG} Error en loadAndPlay:`, e);
      player().setCurrentStatus(null);
    }
  }
}

/**
 * Tries at most this many times to load a song's bytes. The web view's media backend now and then
 * refuses a sound file it plays at the next try (error 4, "source not supported": a range read of
 * the Blob that fails, most often on the first play after start, sometimes twice running), so a
 * failed load is tried again from the same bytes with a fresh URL and audio element before the
 * player gives up.
 */
export const LOAD_ATTEMPTS = 5;

/** The audio library's name for the whole file, which it plays when no sprite is named. */
const WHOLE_FILE = '__default';

/**
 * Makes the audio of a live load from the file's bytes and tells it to play: the holder lets go of
 * whatever audio and URL it held before.
 */
function startAudio(ctx: LoadContext, bytes: Uint8Array, extension: string, attempt: number): void {
  howlHolder.cleanup();
  // The user's volume as it is now (the slider may have moved while the file was read); silence
  // while muted, and before a slow start.
  const silent = ctx.slow && !ctx.slowStarted;
  const volume = silent || player().isMuted ? 0 : userVolume();
  const url = URL.createObjectURL(
    new Blob(playableParts(bytes, extension) as Uint8Array<ArrayBuffer>[], { type: contentTypeFor(extension) }),
  );
  howlHolder.setBlobUrl(url);

  const audio: Howl = new Howl({
    src: [url],
    html5: true,
    // The song is already whole in memory: "metadata" keeps the web view's media backend from
    // copying it again into a download buffer on disk before it can play. That copy cost 0.3 to
    // 0.5 s for a 10 MB song, and its last read past the end of the Blob failed the load now and
    // then (error 4).
    preload: 'metadata',
    format: [extension],
    volume,
    // The whole file, ending only where the media itself ends. Without it the audio library cuts
    // the song at the length the media reports when it can first play, and WebKitGTK now and then
    // reports 0 for an MP3 that plays whole: the song then ended at once, unheard.
    sprite: { [WHOLE_FILE]: [0, Infinity] },
    onload: () => {
      // A length of 0 is the media not knowing it: the song's own length stays.
      const length = audio.duration();
      if (isLive(ctx) && !ctx.partial && length > 0 && Number.isFinite(length)) {
        player().setCurrentDuration(length);
      }
    },
    // An event tells what the audio did a moment ago: one it has undone since (a play stopped by a
    // fade-out pressed as it started, a pause played again) is no news.
    onplay: () => {
      if (reportsFor(ctx, audio) && audio.playing()) onPlay(ctx, audio);
    },
    onpause: () => {
      // Once the end of this pass is handled the engine itself silences the audio: that is
      // nobody's pause or stop, and the status stays as the end left it.
      if (!reportsFor(ctx, audio) || ctx.endHandled || audio.playing()) return;
      player().setCurrentStatus('paused');
      stopPositionWatcher();
      dispatch({ type: 'pause' });
    },
    onstop: () => {
      // A stop the engine made itself was accounted for when it was made.
      if (takeQuietStop(audio)) return;
      if (!reportsFor(ctx, audio) || ctx.endHandled) return;
      player().setCurrentStatus('stopped');
      player().setCurrentProgress(0);
      ctx.passOver = true;
      stopPositionWatcher();
    },
    onend: () => handleTrackEnd(ctx),
    onloaderror: (_id, error) => {
      if (!isLive(ctx) || ctx.howl !== audio) return;
      if (attempt < LOAD_ATTEMPTS) {
        console.warn(`${TAG} Error cargando audio (intento ${attempt}), se reintenta:`, error);
        // The audio library reports its events from a timer of their own, outside its handlers,
        // so this audio can be let go here.
        startAudio(ctx, bytes, extension, attempt + 1);
        return;
      }
      console.error(`${TAG} Error cargando audio:`, error);
      player().setCurrentStatus(null);
    },
  });
  ctx.howl = audio;
  howlHolder.setHowl(audio);
  attachEnvelope(audio, silent);
  // A range starts at its start: the audio is there before it plays, so nothing before the range
  // is ever heard.
  if (ctx.partial && ctx.start > 0) {
    audio.seek(ctx.start);
    player().setCurrentProgress(0);
  }
  if (ctx.startPaused) {
    // "Pausar" was pressed while the song before it faded out: the song waits at its start.
    dispatch({ type: 'pause' });
    player().setCurrentStatus('paused');
    return;
  }
  audio.play();
}

// The audio library reports every event from a timer of its own, after the call that caused it:
// by then the audio may have been released (by a stop fade, the stop button or a newer load), and
// what it reports then is no longer the player's news.
const reportsFor = (ctx: LoadContext, audio: Howl) =>
  isLive(ctx) && howlHolder.getHowl() === audio;

function onPlay(ctx: LoadContext, audio: Howl): void {
  player().setCurrentStatus('playing');
  if (ctx.passOver) {
    // Played again after its end (or a fade-out): a new pass from the start, at the full level,
    // with its own end fade and end. The control that played it put the audio at the start.
    ctx.passOver = false;
    ctx.endHandled = false;
    ctx.endFadeMark = false;
    dispatch({ type: 'newPass' });
  }
  dispatch({ type: 'play' });
  startPositionWatcher(ctx, audio);
  if (ctx.slow && !ctx.slowStarted) {
    ctx.slowStarted = true;
    dispatch({ type: 'slowStart', seconds: ctx.slowSeconds });
  }
}

// ---- Position watcher --------------------------------------------------------------------------

let watcher: Timer | null = null;

function stopPositionWatcher(): void {
  if (watcher) clearInterval(watcher);
  watcher = null;
}

function startPositionWatcher(ctx: LoadContext, audio: Howl): void {
  stopPositionWatcher();
  watcher = setInterval(() => {
    if (!audio.playing()) return;
    const position = audio.seek();
    if (typeof position !== 'number' || Number.isNaN(position)) return;
    const s = player();
    if (s.parcialEnabled && s.parcialEnd > 0) {
      // The end fade waits for a slow start on its way up, so that a short range is heard at
      // the user's volume before it fades; in the range's last 2 s it takes over regardless. A
      // manual fade-out owns the end of the play: no end fade begins under it.
      const movement = envelopeNow().movement?.kind;
      if (
        s.originalDuration !== s.parcialEnd &&
        !ctx.endFadeMark &&
        movement !== 'manualFade' &&
        position >= s.parcialEnd - END_FADE_LEAD_SECONDS &&
        position < s.parcialEnd &&
        (movement !== 'slowStart' || position >= s.parcialEnd - END_FADE_TAIL_SECONDS)
      ) {
        ctx.endFadeMark = true;
        dispatch({ type: 'endFade' });
      }
      const rangeEnd = ctx.endFadeMark ? s.parcialEnd + END_FADE_TAIL_SECONDS : s.parcialEnd;
      if (position >= rangeEnd) {
        stopPositionWatcher();
        handleTrackEnd(ctx);
        return;
      }
      // The 2 s after a faded range's end are silence, not more of the range.
      s.setCurrentProgress(Math.min(s.parcialEnd - s.parcialStart, Math.max(0, position - s.parcialStart)));
    } else {
      const length = s.currentDuration;
      s.setCurrentProgress(typeof length === 'number' && length > 0 ? Math.min(length, position) : position);
    }
  }, POSITION_WATCH_MS);
}

// ---- End of a song ------------------------------------------------------------------------------

function handleTrackEnd(ctx: LoadContext): void {
  // Once per pass: the audio's own end after the watcher ended the range (or the other way
  // round) is the same end. An audio already on its way out has no end to act on.
  if (!isLive(ctx) || ctx.endHandled) return;
  ctx.endHandled = true;
  ctx.passOver = true;
  stopPositionWatcher();
  // The end of a range leaves the audio running: silence it, so that the rest of the file is not
  // heard. The status stays as the end sets it.
  const audio = ctx.howl;
  if (audio && audio.playing()) stopQuietly(audio);
  const fadingOut = isManualFadeOutActive();
  dispatch({ type: 'passEnded' });

  const s = player();
  // The end came during a manual fade-out: that fade-out ends the play, with no repeat and no
  // next song.
  if (fadingOut) {
    goIdleAfterFadeOut();
    return;
  }
  if (s.repeatCountRemaining > 0 && s.currentItem) {
    startRepeat((item) => void loadAndPlay(item, true));
    return;
  }
  // Continuous play moves on through the queue; without a queue there is nothing to move to.
  if (s.repeatMode === 'all' && s.queue.length > 0) {
    s.playNext();
    return;
  }
  s.setCurrentStatus(null);
  s.setCurrentProgress(0);
}

function goIdleAfterFadeOut(): void {
  cancelRepeatPause();
  const s = player();
  s.clearRepeatConfig();
  s.setCurrentStatus(null);
  s.setCurrentProgress(0);
}

/** A manual fade-out faded its audio out: the audio stops (loaded, at its start) and the player is idle. */
function fadedOut(audio: Howl): void {
  const ctx = liveLoad();
  if (!ctx || ctx.howl !== audio || !isLive(ctx)) return;
  ctx.endHandled = true;
  ctx.passOver = true;
  stopPositionWatcher();
  stopQuietly(audio);
  goIdleAfterFadeOut();
}
