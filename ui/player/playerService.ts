// The playback engine: the only code that touches audio. It watches the player state and, for
// every play request, reads the song's file whole into memory and plays it through howler.js in
// its HTML5 mode from a Blob URL. Around the plain playing it carries what a facilitator needs in
// a class: a short fade when one song gives way to another, a slow start, playing only a range of
// a song with a fade that ends at the range end, a manual fade-out, a set number of repeats with a
// counted pause between them, and continuous play through the queue.
//
// Volumes: every movement but the short stop fade moves the player's volume, so that the slider
// follows it. While the player is muted a movement moves the volume that unmuting restores
// instead, and the audio stays silent: nothing here makes a muted player audible.
import { Howl, Howler } from 'howler';
import { create } from 'zustand';
import { getMusicBasePath, resolveMusicPath } from '../music/musicPaths';
import type { MusicItem } from '../music/types';
import { readFile } from '../platform/fs';
import { takeCheckedSong } from './checkedSong';
import { useSettingsStore } from '../settings/SettingsStore';
import { durationToSeconds } from './durationToSeconds';
import { howlHolder } from './howlHolder';
import { usePlayerStore } from './playerStore';

export { howlHolder } from './howlHolder';

const TAG = '[playerService]';

// Timings.
export const STOP_FADE_PERIOD_MS = 50;
export const STOP_FADE_STEPS = 30;
export const SLOW_START_STEPS_PER_SECOND = 10;
export const END_FADE_LEAD_SECONDS = 20;
export const END_FADE_TAIL_SECONDS = 2;
export const END_FADE_PHASE1_PERIOD_MS = 100;
export const END_FADE_PHASE1_STEPS = 200;
export const END_FADE_FLOOR = 0.02;
export const END_FADE_PHASE2_PERIOD_MS = 50;
export const END_FADE_PHASE2_STEPS = 40;
export const MANUAL_FADE_PERIOD_MS = 100;
export const MANUAL_FADE_LINEAR_TICKS = 180;
export const MANUAL_FADE_MAX_TICKS = 200;
export const MANUAL_FADE_SILENT = 0.001;
export const POSITION_WATCH_MS = 500;
export const REPEAT_PAUSE_TICK_MS = 1000;
const FALLBACK_DEFAULT_VOLUME = 0.7;

type Timer = ReturnType<typeof setInterval>;

const player = () => usePlayerStore.getState();

// ---- Engine flags the player bar shows --------------------------------------------------------

interface EngineFlags {
  manualFadeOutActive: boolean;
}

/** The engine's own state that the player bar shows. */
export const useEngineFlags = create<EngineFlags>()(() => ({ manualFadeOutActive: false }));

// ---- The level: the player's volume, or while muted the volume that unmuting restores ---------

function currentLevel(): number {
  const s = player();
  return s.isMuted ? s.previousVolume : s.appVolume;
}

// While set, changes of the player's volume are not given to the audio (a song on its way out
// keeps fading from what is heard).
let audioVolumeHeld = false;

function setLevel(volume: number, audio: Howl | null = howlHolder.getHowl()): void {
  const s = player();
  if (s.isMuted) {
    usePlayerStore.setState({ previousVolume: volume });
    return;
  }
  s.setAppVolume(volume);
  if (audio && !audioVolumeHeld && audio.volume() !== volume) audio.volume(volume);
}

// ---- One load ----------------------------------------------------------------------------------

interface LoadContext {
  /** The load counter's value when this load began. */
  id: number;
  partial: boolean;
  start: number;
  slow: boolean;
  slowSeconds: number;
  /** The volume this play aims at. */
  target: number;
  slowStarted: boolean;
  /** The next play event resumes after a pause (no jump to the range start). */
  resumesAfterPause: boolean;
  /** The end of the current pass through the song was handled. */
  endHandled: boolean;
  /** A newer load has begun; this audio is on its way out. */
  released: boolean;
  howl: Howl | null;
}

let installed = false;
let lastRequestHandled = 0;
let loadCounter = 0;
let current: LoadContext | null = null;
let endFadeMark = false;

const isLive = (ctx: LoadContext) => ctx.id === loadCounter;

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
  usePlayerStore.subscribe((state, prev) => {
    if (
      state.playRequestId !== prev.playRequestId &&
      state.playRequestId !== lastRequestHandled &&
      state.currentItem
    ) {
      lastRequestHandled = state.playRequestId;
      void loadAndPlay(state.currentItem);
    }
    if (state.appVolume !== prev.appVolume && !audioVolumeHeld) {
      const audio = howlHolder.getHowl();
      if (audio && audio.volume() !== state.appVolume) audio.volume(state.appVolume);
    }
    // A held pause before a repeat ends when anything else changes the status.
    if (
      repeatPause?.held &&
      state.currentStatus !== prev.currentStatus &&
      state.currentStatus !== 'paused'
    ) {
      cancelRepeatPause();
    }
  });
}

const hasText = (value: string | null | undefined): value is string =>
  typeof value === 'string' && value !== '';

/** The extension of a path, lower-cased: the text after its last dot, or the whole path. */
export function audioExtension(path: string): string {
  const dot = path.lastIndexOf('.');
  return (dot < 0 ? path : path.slice(dot + 1)).toLowerCase();
}

export const contentTypeFor = (extension: string): string =>
  extension === 'm4a' ? 'audio/mp4' : 'audio/mpeg';

/**
 * Loads and plays one song. Answers when the audio has been told to play, or earlier when the load
 * fails or a newer request overtakes it.
 */
export async function loadAndPlay(item: MusicItem, isRepeat = false): Promise<void> {
  cancelRepeatPause();
  endFadeMark = false;
  // A running fade-out ends in the stop fade, which gives its volume back to the next song.
  await stopWithFade();

  stopPositionWatcher();
  if (endFadeSavedVolume !== null) {
    const saved = endFadeSavedVolume;
    endFadeSavedVolume = null;
    setLevel(saved);
  }

  let volume: number;
  if (player().hasPlayedOnce) {
    volume = currentLevel();
  } else {
    const preferred = useSettingsStore.getState().defaultVolume;
    volume =
      typeof preferred === 'number' && Number.isFinite(preferred)
        ? preferred
        : FALLBACK_DEFAULT_VOLUME;
    setLevel(volume);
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

  const ctx: LoadContext = {
    id: ++loadCounter,
    partial,
    start,
    slow,
    slowSeconds,
    target: volume,
    slowStarted: false,
    resumesAfterPause: false,
    endHandled: false,
    released: false,
    howl: null,
  };
  current = ctx;
  player().setCurrentStatus('loading');
  player().setCurrentProgress(0);

  try {
    let path: string | null;
    if (item.source === 'personal') {
      path = hasText(item.ruta_personal) ? item.ruta_personal : null;
      if (path === null) {
        player().setCurrentStatus(null);
        return;
      }
    } else {
      const root = await getMusicBasePath();
      if (!isLive(ctx)) return;
      if (!root) {
        player().setCurrentStatus(null);
        return;
      }
      path = resolveMusicPath(root, item.ubicacion);
      if (path === null) {
        throw new Error(`la ubicación sale de la carpeta de música: ${item.ubicacion ?? ''}`);
      }
    }

    const extension = audioExtension(path);
    const bytes = takeCheckedSong(path) ?? (await readFile(path));
    if (!isLive(ctx)) return;

    player().setCurrentDuration(partial ? end - start : durationToSeconds(item.duracion));
    startAudio(ctx, bytes, extension, slow || player().isMuted ? 0 : volume, 1);
  } catch (e) {
    if (isLive(ctx)) {
      console.error(`${TAG} Error en loadAndPlay:`, e);
      player().setCurrentStatus(null);
    }
  }
}

/**
 * Tries at most this many times to load a song's bytes. The web view's media backend now and then
 * refuses a sound file it plays at the next try (error 4, "source not supported"), so a failed load
 * is tried again from the same bytes with a fresh URL and audio element before the player gives up.
 */
export const LOAD_ATTEMPTS = 3;

/**
 * Makes the audio of a live load from the file's bytes and tells it to play: the holder lets go of
 * whatever audio and URL it held before.
 */
function startAudio(
  ctx: LoadContext,
  bytes: Uint8Array,
  extension: string,
  volume: number,
  attempt: number,
): void {
  howlHolder.cleanup();
  const url = URL.createObjectURL(
    new Blob([bytes as Uint8Array<ArrayBuffer>], { type: contentTypeFor(extension) }),
  );
  howlHolder.setBlobUrl(url);

  const audio: Howl = new Howl({
    src: [url],
    html5: true,
    format: [extension],
    volume,
    onload: () => {
      if (isLive(ctx) && !ctx.partial) player().setCurrentDuration(audio.duration());
    },
    onplay: () => {
      if (reportsFor(ctx, audio)) onPlay(ctx, audio);
    },
    onpause: () => {
      // Once the end of this pass is handled the engine itself silences the audio: that is
      // nobody's pause or stop, and the status stays as the end left it.
      if (!reportsFor(ctx, audio) || ctx.endHandled) return;
      player().setCurrentStatus('paused');
      ctx.resumesAfterPause = true;
      stopPositionWatcher();
      pauseSlowStart();
    },
    onstop: () => {
      // A stop the engine made itself was accounted for when it was made.
      const quiet = quietStops.get(audio) ?? 0;
      if (quiet > 0) {
        quietStops.set(audio, quiet - 1);
        return;
      }
      if (!reportsFor(ctx, audio) || ctx.endHandled) return;
      player().setCurrentStatus('stopped');
      player().setCurrentProgress(0);
      ctx.resumesAfterPause = false;
      stopPositionWatcher();
    },
    onend: () => handleTrackEnd(ctx),
    onloaderror: (_id, error) => {
      if (!isLive(ctx) || ctx.howl !== audio) return;
      if (attempt < LOAD_ATTEMPTS) {
        console.warn(`${TAG} Error cargando audio (intento ${attempt}), se reintenta:`, error);
        // The audio library reports its events from a timer of their own, outside its handlers,
        // so this audio can be let go here.
        startAudio(ctx, bytes, extension, audio.volume(), attempt + 1);
        return;
      }
      console.error(`${TAG} Error cargando audio:`, error);
      player().setCurrentStatus(null);
    },
  });
  ctx.howl = audio;
  howlHolder.setHowl(audio);
  audio.play();
}

// The audio library reports every event from a timer of its own, after the call that caused it:
// by then the audio may have been released (by a stop fade, the stop button or a newer load), and
// what it reports then is no longer the player's news.
const reportsFor = (ctx: LoadContext, audio: Howl) =>
  isLive(ctx) && howlHolder.getHowl() === audio;

// Stops the engine makes itself, with the status set by the engine, counted per audio so that
// their late stop events leave the status alone.
const quietStops = new WeakMap<Howl, number>();

function stopQuietly(audio: Howl): void {
  quietStops.set(audio, (quietStops.get(audio) ?? 0) + 1);
  audio.stop();
}

function onPlay(ctx: LoadContext, audio: Howl): void {
  player().setCurrentStatus('playing');
  if (ctx.endHandled) {
    // Played again after its end: a new pass from the start, with its own end fade and end.
    ctx.endHandled = false;
    ctx.resumesAfterPause = false;
    endFadeMark = false;
  }
  if (ctx.partial && ctx.start > 0 && !ctx.resumesAfterPause) {
    audio.seek(ctx.start);
    player().setCurrentProgress(0);
  }
  ctx.resumesAfterPause = false;
  startPositionWatcher(ctx, audio);
  if (ctx.slow) {
    if (!ctx.slowStarted) {
      ctx.slowStarted = true;
      startSlowStart(ctx.target, ctx.slowSeconds);
    } else {
      resumeSlowStart();
    }
  }
}

// ---- Stop fade ---------------------------------------------------------------------------------

let stopFade: Promise<void> | null = null;

/**
 * Fades the playing audio out over 1.5 s and releases it; answers when done. Without a playing
 * audio it releases whatever is loaded at once. Callers that arrive during a fade wait for the
 * same one. The player's volume is not moved.
 */
export function stopWithFade(): Promise<void> {
  // A slow start that runs is finished and a manual fade-out ends: the player's volume takes the
  // slow start's target or the volume the fade-out began from at once, ready for the next song,
  // while the audio fades from what is heard, without a jump up.
  audioVolumeHeld = true;
  try {
    finishSlowStart();
    cancelManualFadeOut();
  } finally {
    audioVolumeHeld = false;
  }
  stopEndFadeTimer();
  const audio = howlHolder.getHowl();
  // The audio is on its way out: an end it reaches during the fade must not start a repeat or
  // the next song.
  if (audio && current?.howl === audio) current.released = true;
  if (stopFade) return stopFade;
  if (!audio || !audio.playing()) {
    howlHolder.cleanup();
    return Promise.resolve();
  }
  const heard = audio.volume();
  stopFade = new Promise<void>((resolve) => {
    let step = 0;
    const timer = setInterval(() => {
      step += 1;
      const volume = heard * (1 - step / STOP_FADE_STEPS);
      if (step >= STOP_FADE_STEPS || volume <= 0) {
        clearInterval(timer);
        stopFade = null;
        howlHolder.cleanup();
        resolve();
        return;
      }
      audio.volume(volume);
    }, STOP_FADE_PERIOD_MS);
  });
  return stopFade;
}

// ---- Slow start --------------------------------------------------------------------------------

interface SlowStart {
  audio: Howl;
  target: number;
  step: number;
  steps: number;
  period: number;
  increment: number;
  timer: Timer | null;
}

let slowStart: SlowStart | null = null;

function runSlowStart(state: SlowStart): void {
  state.timer = setInterval(() => {
    if (howlHolder.getHowl() !== state.audio) {
      finishSlowStart();
      return;
    }
    if (!state.audio.playing()) {
      if (state.timer) clearInterval(state.timer);
      state.timer = null;
      return;
    }
    state.step += 1;
    setLevel(Math.min(state.target, state.step * state.increment), state.audio);
    if (state.step >= state.steps) {
      setLevel(state.target, state.audio);
      finishSlowStart();
    }
  }, state.period);
}

/** Raises the volume from 0 to `target` over `seconds`, in steps of 100 ms. */
export function startSlowStart(target: number, seconds: number): void {
  finishSlowStart();
  const audio = howlHolder.getHowl();
  if (!audio || target <= 0 || seconds <= 0) {
    if (audio) setLevel(target, audio);
    return;
  }
  setLevel(0, audio);
  const steps = Math.max(1, Math.round(seconds * SLOW_START_STEPS_PER_SECOND));
  slowStart = {
    audio,
    target,
    step: 0,
    steps,
    period: (seconds * 1000) / steps,
    increment: target / steps,
    timer: null,
  };
  runSlowStart(slowStart);
}

function pauseSlowStart(): void {
  if (slowStart?.timer) {
    clearInterval(slowStart.timer);
    slowStart.timer = null;
  }
}

function resumeSlowStart(): void {
  const state = slowStart;
  if (!state || state.timer || state.step >= state.steps) return;
  if (howlHolder.getHowl() !== state.audio) return;
  runSlowStart(state);
}

/** Ends a running slow start, giving the current audio its target at once. */
function finishSlowStart(): void {
  const state = slowStart;
  if (!state) return;
  slowStart = null;
  if (state.timer) clearInterval(state.timer);
  if (state.step < state.steps && howlHolder.getHowl() === state.audio) {
    setLevel(state.target, state.audio);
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
      if (
        s.originalDuration !== s.parcialEnd &&
        !endFadeMark &&
        position >= s.parcialEnd - END_FADE_LEAD_SECONDS &&
        position < s.parcialEnd
      ) {
        endFadeMark = true;
        startEndFade();
      }
      const rangeEnd = endFadeMark ? s.parcialEnd + END_FADE_TAIL_SECONDS : s.parcialEnd;
      if (position >= rangeEnd) {
        stopPositionWatcher();
        handleTrackEnd(ctx);
        return;
      }
      s.setCurrentProgress(Math.max(0, position - s.parcialStart));
    } else {
      s.setCurrentProgress(position);
    }
  }, POSITION_WATCH_MS);
}

// ---- End fade of a range -----------------------------------------------------------------------

let endFadeTimer: Timer | null = null;
let endFadeSavedVolume: number | null = null;

function stopEndFadeTimer(): void {
  if (endFadeTimer) clearInterval(endFadeTimer);
  endFadeTimer = null;
}

/**
 * Lowers the volume to 0.02 over 20 s, then to 0 over 2 s. The volume it began from is given back
 * by the next load.
 */
function startEndFade(): void {
  if (endFadeTimer) return;
  const audio = howlHolder.getHowl();
  if (!audio || !audio.playing()) return;
  const from = currentLevel();
  if (from <= 0) return;
  endFadeSavedVolume = from;

  const phase = (
    period: number,
    steps: number,
    volumeAt: (step: number) => number,
    then?: () => void,
  ) => {
    let step = 0;
    endFadeTimer = setInterval(() => {
      if (howlHolder.getHowl() !== audio || !audio.playing()) {
        stopEndFadeTimer();
        return;
      }
      step += 1;
      setLevel(volumeAt(step), audio);
      if (step >= steps) {
        stopEndFadeTimer();
        then?.();
      }
    }, period);
  };
  phase(
    END_FADE_PHASE1_PERIOD_MS,
    END_FADE_PHASE1_STEPS,
    (k) => Math.max(END_FADE_FLOOR, from - (k * (from - END_FADE_FLOOR)) / END_FADE_PHASE1_STEPS),
    () =>
      phase(END_FADE_PHASE2_PERIOD_MS, END_FADE_PHASE2_STEPS, (k) =>
        Math.max(0, END_FADE_FLOOR - (k * END_FADE_FLOOR) / END_FADE_PHASE2_STEPS),
      ),
  );
}

// ---- Manual fade-out ---------------------------------------------------------------------------

let manualFade: { timer: Timer; savedVolume: number } | null = null;

export function isManualFadeOutActive(): boolean {
  return manualFade !== null;
}

function endManualFade(): number | null {
  const fade = manualFade;
  if (!fade) return null;
  clearInterval(fade.timer);
  manualFade = null;
  useEngineFlags.setState({ manualFadeOutActive: false });
  return fade.savedVolume;
}

/**
 * Fades the current audio out over at most 20 s, then stops it (it stays loaded, at its start),
 * sets the player idle and gives the volume back.
 */
export function startManualFadeOut(): void {
  if (manualFade) return;
  const audio = howlHolder.getHowl();
  if (!audio) return;
  const from = currentLevel();
  if (from <= 0) return;
  let tick = 0;
  const timer = setInterval(() => {
    if (howlHolder.getHowl() !== audio) {
      cancelManualFadeOut();
      return;
    }
    tick += 1;
    const level = currentLevel();
    const next =
      tick <= MANUAL_FADE_LINEAR_TICKS
        ? level - from / MANUAL_FADE_LINEAR_TICKS
        : level - level / 20;
    setLevel(Math.max(0, next), audio);
    if (next <= MANUAL_FADE_SILENT || tick >= MANUAL_FADE_MAX_TICKS) {
      const saved = endManualFade();
      stopQuietly(audio);
      player().setCurrentStatus(null);
      player().setCurrentProgress(0);
      if (saved !== null) setLevel(saved, audio);
    }
  }, MANUAL_FADE_PERIOD_MS);
  manualFade = { timer, savedVolume: from };
  useEngineFlags.setState({ manualFadeOutActive: true });
}

/** Stops a running manual fade-out and gives the volume back. */
export function cancelManualFadeOut(): void {
  const saved = endManualFade();
  if (saved !== null) setLevel(saved);
}

// ---- End of a song, repeats -------------------------------------------------------------------

interface RepeatPause {
  timer: Timer | null;
  held: boolean;
}

let repeatPause: RepeatPause | null = null;

/** Whether a pause before a repeat is counting down or held. */
export function isRepeatPauseActive(): boolean {
  return repeatPause !== null;
}

export function isRepeatPauseHeld(): boolean {
  return repeatPause?.held === true;
}

function cancelRepeatPause(): void {
  const pause = repeatPause;
  repeatPause = null;
  if (pause?.timer) clearInterval(pause.timer);
  if (player().repeatPauseRemaining !== 0) player().setRepeatPauseRemaining(0);
}

function replayCurrent(): void {
  cancelRepeatPause();
  const s = player();
  if (s.currentStatus === 'playing' && s.currentItem) void loadAndPlay(s.currentItem, true);
}

function runRepeatPause(pause: RepeatPause): void {
  pause.timer = setInterval(() => {
    const s = player();
    if (s.currentStatus !== 'playing') {
      cancelRepeatPause();
      return;
    }
    const left = s.repeatPauseRemaining - 1;
    if (left <= 0) replayCurrent();
    else s.setRepeatPauseRemaining(left);
  }, REPEAT_PAUSE_TICK_MS);
}

/**
 * Holds the pause before a repeat: the countdown stops where it is and the player reads as paused.
 * The player bar's pause button does this during a countdown.
 */
export function holdRepeatPause(): void {
  const pause = repeatPause;
  if (!pause || pause.held) return;
  if (pause.timer) clearInterval(pause.timer);
  pause.timer = null;
  pause.held = true;
  player().setCurrentStatus('paused');
}

/** Goes on with a held pause before a repeat, from the seconds it had left. */
export function resumeRepeatPause(): void {
  const pause = repeatPause;
  if (!pause || !pause.held) return;
  pause.held = false;
  player().setCurrentStatus('playing');
  runRepeatPause(pause);
}

function handleTrackEnd(ctx: LoadContext): void {
  // Once per pass: the audio's own end after the watcher ended the range (or the other way
  // round) is the same end. An audio already on its way out has no end to act on.
  if (!isLive(ctx) || ctx.released || ctx.endHandled) return;
  ctx.endHandled = true;
  stopPositionWatcher();
  // The end of a range leaves the audio running: silence it, so that the rest of the file is not
  // heard. The status stays as the end sets it.
  const audio = ctx.howl;
  if (audio && audio.playing()) stopQuietly(audio);

  const s = player();
  if (s.repeatCountRemaining > 0 && s.currentItem) {
    s.decrementRepeatCount();
    if (s.repeatPauseSeconds > 0) {
      cancelRepeatPause();
      s.setRepeatPauseRemaining(s.repeatPauseSeconds);
      repeatPause = { timer: null, held: false };
      runRepeatPause(repeatPause);
    } else {
      replayCurrent();
    }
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
