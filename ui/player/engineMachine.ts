// The playback engine as one pure state machine: `stepEngine` (state, event) answers the next
// state and the effects the drivers carry out. Everything the engine decides is decided here: a
// play request and its stop fade, the status "stopped", "loading", "playing" on a change of song,
// the path and the file read, the audio made and its events, the position watch with the end fade
// mark and the range end, the end of a pass (idle, a repeat after its countdown, the next song in
// continuous play, idle after a manual fade-out), the bar's controls and a deleted song; the queue
// as it stands when an event comes decides the end of a pass and "Siguiente". The level heard is
// the envelope's (envelope.ts), which this machine embeds.
//
// Nothing here touches audio, timers, the store or the host. Each event carries what the drivers
// see at that moment: the player's fields as they stand (`player`) and the audio held now with
// whether it plays (`held`). The audio, its URL and the timers stay in the drivers, named here by
// numbers: audio ids given by the machine, and three timers (the envelope's, the position watch,
// the repeat countdown).
//
// How the rules meet, in one place:
// - every play request raises the load counter: an older load is inert from then on (its path,
//   read, audio and audio events change nothing), and so is every load when a control ends them
//   all (Stop, "Siguiente" past the end while a load runs, the deletion of the song that plays);
// - a play request waits for the stop fade of what plays (or a running one) and then goes on;
//   a Stop waits for the same fade and goes idle only when no request came meanwhile;
// - a screen's claim of a play (its file check) is made stale by the user's own moves only;
// - an audio's event counts only while it is the held audio of the live load; an end once per pass.
import type { MusicItem } from '../music/types';
import { durationToSeconds } from './durationToSeconds';
import {
  END_FADE_LEAD_SECONDS,
  END_FADE_PHASE1_STEPS,
  END_FADE_TAIL_SECONDS,
  initialEnvelope,
  levelOf,
  stepEnvelope,
  type Envelope,
  type EnvelopeEvent,
} from './envelope';
import type { PlayerFields } from './playerStore';
import { queueTarget } from './queueTarget';
import { secondsOrZero } from './timeText';

export const POSITION_WATCH_MS = 500;
export const REPEAT_PAUSE_TICK_MS = 1000;
export const FALLBACK_DEFAULT_VOLUME = 0.7;
/**
 * Tries at most this many times to load a song's bytes. The web view's media backend now and then
 * refuses a sound file it plays at the next try (error 4, "source not supported": a range read of
 * the Blob that fails, most often on the first play after start, sometimes twice running), so a
 * failed load is tried again from the same bytes with a fresh URL and audio element before the
 * player gives up.
 */
export const LOAD_ATTEMPTS = 5;
const JUMP_SECONDS = 20;
const TAG = '[playerService]';

export type EngineTimer = 'envelope' | 'watch' | 'repeat';

/** One play of one song: from its request to the end of its audio. */
export interface Load {
  /** The load counter's value when this load began. */
  id: number;
  item: MusicItem;
  isRepeat: boolean;
  /** An audio played when the load began: its release by the stop fade is its stop. */
  wasPlaying: boolean;
  /** Waiting for the stop fade, then the path, the file, and the audio. */
  stage: 'fading' | 'path' | 'read' | 'audio';
  /** The load has ended: its audio was told to play, or it failed or found nothing to play. */
  settled: boolean;
  partial: boolean;
  start: number;
  end: number;
  slow: boolean;
  slowSeconds: number;
  slowStarted: boolean;
  /** The end of the current pass through the song was handled. */
  endHandled: boolean;
  /** The pass is over (its end, a stop, a fade-out): the next play is a new pass from the start. */
  passOver: boolean;
  /** The end fade of the range was begun (or a seek put the position inside its region). */
  endFadeMark: boolean;
  /** "Pausar" was pressed while the song before it faded out: the audio is made but not played. */
  startPaused: boolean;
  bytes: Uint8Array | null;
  extension: string;
  attempt: number;
  /** The audio of this load (the newest try). */
  audio: number | null;
}

export interface EngineState {
  /** The load counter. */
  counter: number;
  /** The last `playRequestId` handled: one request, one load. */
  lastRequest: number;
  /** The screens' play claims: every user's move that changes what should play raises it. */
  intent: number;
  /** The last audio id given. */
  audios: number;
  /** The newest load (live while its id is the counter). */
  load: Load | null;
  env: Envelope;
  /** The audio the envelope belongs to. */
  owner: number | null;
  /** The audio the stop fade fades out, while it runs. */
  stopFade: number | null;
  /** Stop was pressed at this counter value: at the fade's end the player goes idle unless it moved. */
  stopIdle: number | null;
  /** The position watch runs for this load's audio. */
  watch: { load: number; audio: number } | null;
  /** The countdown before a repeat runs. */
  repeatPause: boolean;
  /** Stops the engine made itself on an audio, whose stop events are no news. */
  quiet: { audio: number; count: number } | null;
  /** The manual fade-out flag as the bar was last told it. */
  fadingShown: boolean;
  /** The settings' default volume, taken by the first play. */
  defaultVolume: number | null;
}

/** The audio held now, as the drivers see it. */
export interface Held {
  id: number;
  playing: boolean;
}

/** The player's fields as they stand when an event comes. */
export type PlayerView = Readonly<PlayerFields>;

export type EngineInput =
  /** The player's play request counter moved on. */
  | { type: 'request'; requestId: number; item: MusicItem; defaultVolume: number | null }
  /** A load asked for directly (a repeat is one), without a play request. */
  | { type: 'load'; item: MusicItem; isRepeat: boolean; defaultVolume: number | null }
  /** A load's next step after the stop fade that was not needed. */
  | { type: 'continueLoad'; load: number }
  | { type: 'pathResolved'; load: number; path: string | null }
  | { type: 'fileRead'; load: number; bytes: Uint8Array }
  | { type: 'loadFailed'; load: number; error: unknown }
  | { type: 'audio'; audio: number; load: number; what: 'load'; length: number }
  | { type: 'audio'; audio: number; load: number; what: 'play' | 'pause' | 'stop' | 'end' }
  | { type: 'audio'; audio: number; load: number; what: 'loaderror'; error: unknown }
  | { type: 'tick'; timer: 'envelope' | 'repeat' }
  /** A tick of the position watch, with the held audio's position. */
  | { type: 'tick'; timer: 'watch'; position: unknown }
  /** The user's volume or the mute changed. */
  | { type: 'volume' }
  | { type: 'toggle' }
  | { type: 'stop' }
  /** A stop fade of whatever plays, with nothing to follow it (answers with `stopFadeOver`). */
  | { type: 'stopFade' }
  | { type: 'fadeOut' }
  | { type: 'cancelFadeOut' }
  | { type: 'jump20' }
  | { type: 'seekFraction'; fraction: number }
  | { type: 'slider'; value: number }
  | { type: 'next' }
  | { type: 'previous' }
  | { type: 'deleted'; songId: number }
  /** A screen claims the next play for its check of the song's file. */
  | { type: 'claim' }
  /** Every load in flight ends for good. */
  | { type: 'endLoads' };

export type EngineEvent = EngineInput & { player: PlayerView; held: Held | null };

export type EngineEffect =
  /** Write these player fields, in one update. */
  | { type: 'write'; fields: Partial<PlayerFields> }
  | { type: 'requestPlay'; item: MusicItem }
  /** The store's move through the queue ("Siguiente", "Anterior", continuous play). */
  | { type: 'move'; step: 1 | -1 }
  | { type: 'removeFromQueue'; songId: number }
  | { type: 'resolvePath'; load: number; item: MusicItem }
  | { type: 'readFile'; load: number; path: string }
  /** Make the audio from the bytes, at that volume, and hold it. */
  | { type: 'createAudio'; audio: number; load: number; bytes: Uint8Array; extension: string; volume: number }
  /** Let go of the held audio and its URL. */
  | { type: 'release' }
  | { type: 'level'; audio: number; value: number }
  | { type: 'seek'; audio: number; position: number }
  | { type: 'play'; audio: number }
  | { type: 'pause'; audio: number }
  | { type: 'stop'; audio: number }
  /** Run a timer at this period (restarting it), or end it (null). */
  | { type: 'timer'; timer: EngineTimer; period: number | null }
  /** Feed this event in once the current work is done (a microtask). */
  | { type: 'defer'; event: EngineInput }
  /** Let go of the songs read before their loads (checked, read ahead). */
  | { type: 'endReads' }
  | { type: 'flag'; manualFadeOutActive: boolean }
  | { type: 'log'; level: 'warn' | 'error'; message: string; error: unknown }
  /** A stop fade ended (or was not needed): what waited for it goes on. */
  | { type: 'stopFadeOver' }
  /** A load settled or was overtaken. */
  | { type: 'loadOver'; load: number };

export function initialEngine(requestId: number): EngineState {
  return {
    counter: 0,
    lastRequest: requestId,
    intent: 0,
    audios: 0,
    load: null,
    env: initialEnvelope(0, false),
    owner: null,
    stopFade: null,
    stopIdle: null,
    watch: null,
    repeatPause: false,
    quiet: null,
    fadingShown: false,
    defaultVolume: null,
  };
}

// ---- Queries ------------------------------------------------------------------------------------

export const isLiveLoad = (s: EngineState, id: number) => id === s.counter;

/** The live load, if the newest is still live. */
export const liveLoadOf = (s: EngineState): Load | null =>
  s.load !== null && s.load.id === s.counter ? s.load : null;

/** Whether the live load is still on its way (the stop fade, its path, its file) to its audio. */
export const loadInFlight = (s: EngineState) => {
  const load = liveLoadOf(s);
  return load !== null && !load.settled;
};

export const manualFadeOutActive = (s: EngineState) => s.env.movement?.kind === 'manualFade' && s.owner !== null;

/** The user's own volume: the slider, or while muted the volume that unmuting restores. */
export const userVolumeOf = (p: PlayerView) => (p.isMuted ? p.previousVolume : p.appVolume);

// ---- One step -----------------------------------------------------------------------------------

/** The work of one step: the state being built, the effects so far, and what is seen. */
interface Step {
  s: EngineState;
  fx: EngineEffect[];
  /** The player's fields with this step's writes. */
  p: PlayerView;
  held: Held | null;
}

function write(c: Step, fields: Partial<PlayerFields>): void {
  c.fx.push({ type: 'write', fields });
  c.p = { ...c.p, ...fields };
}

function timer(c: Step, name: EngineTimer, period: number | null): void {
  c.fx.push({ type: 'timer', timer: name, period });
}

function envelope(c: Step, event: EnvelopeEvent): void {
  const owner = c.s.owner;
  const result = stepEnvelope(c.s.env, event);
  c.s.env = result.env;
  for (const effect of result.effects) {
    switch (effect.type) {
      case 'level':
        if (owner !== null) c.fx.push({ type: 'level', audio: owner, value: effect.value });
        break;
      case 'timer':
        timer(c, 'envelope', effect.period);
        break;
      case 'manualFadeDone':
        if (owner !== null) {
          fadedOut(c, owner);
          // Stopped and silent: the audio is back at the user's volume for when it plays again.
          c.fx.push({ type: 'level', audio: owner, value: levelOf(c.s.env) });
        }
        break;
      case 'stopFadeDone':
        finishStopFade(c);
        break;
    }
  }
}

function stopWatch(c: Step): void {
  if (c.s.watch === null) return;
  c.s.watch = null;
  timer(c, 'watch', null);
}

function cancelRepeatPause(c: Step): void {
  if (c.s.repeatPause) timer(c, 'repeat', null);
  c.s.repeatPause = false;
  if (c.p.repeatPauseRemaining !== 0) write(c, { repeatPauseRemaining: 0 });
}

function settle(c: Step, load: Load): void {
  load.settled = true;
  c.fx.push({ type: 'loadOver', load: load.id });
}

/** Raises the load counter: whatever load was on its way is overtaken. */
function nextLoad(c: Step): number {
  const before = liveLoadOf(c.s);
  if (before && !before.settled) c.fx.push({ type: 'loadOver', load: before.id });
  c.s.counter += 1;
  return c.s.counter;
}

function stopQuietly(c: Step, audio: number): void {
  const quiet = c.s.quiet;
  c.s.quiet = { audio, count: quiet?.audio === audio ? quiet.count + 1 : 1 };
  c.fx.push({ type: 'stop', audio });
  if (c.held?.id === audio) c.held = { id: audio, playing: false };
}

function release(c: Step): void {
  c.fx.push({ type: 'release' });
  c.held = null;
}

// ---- Stop fade ------------------------------------------------------------------------------------

/**
 * Fades the playing audio out from what is heard (the movement running ends in it) and releases
 * it; without a playing audio lets go of whatever is held at once. Answers whether a fade runs.
 */
function beginStopFade(c: Step): boolean {
  if (c.s.stopFade !== null) return true;
  const held = c.held;
  if (!held || !held.playing || c.s.owner !== held.id) {
    letGo(c);
    return false;
  }
  c.s.stopFade = held.id;
  envelope(c, { type: 'stopFade' });
  return true;
}

/** The stop fade is over: its audio is released and what waited for it goes on. */
function finishStopFade(c: Step): void {
  const fade = c.s.stopFade;
  if (fade === null) return;
  c.s.stopFade = null;
  if (c.s.owner === fade) c.s.owner = null;
  if (c.held?.id === fade) release(c);
  fadeOver(c);
}

function fadeOver(c: Step): void {
  const idle = c.s.stopIdle;
  c.s.stopIdle = null;
  if (idle !== null && idle === c.s.counter) write(c, { currentStatus: null, currentProgress: 0 });
  c.fx.push({ type: 'stopFadeOver' });
  const load = liveLoadOf(c.s);
  if (load && load.stage === 'fading') continueLoad(c, load);
}

/** Ends a running stop fade at once: its audio is released now. */
function cutStopFade(c: Step): void {
  if (c.s.stopFade === null) return;
  timer(c, 'envelope', null);
  c.s.env = { ...c.s.env, movement: null, share: 0 };
  finishStopFade(c);
}

/** Lets go of the held audio at once: every movement ends without a fade. */
function letGo(c: Step): void {
  timer(c, 'envelope', null);
  c.s.env = { ...c.s.env, movement: null, paused: false };
  c.s.owner = null;
  release(c);
  if (c.s.stopFade !== null) {
    c.s.stopFade = null;
    fadeOver(c);
  }
}

// ---- One load ----------------------------------------------------------------------------------

const hasText = (value: string | null | undefined): value is string => typeof value === 'string' && value !== '';

/** A load begins: the previous one is overtaken, and what plays fades out first. */
function request(c: Step, item: MusicItem, isRepeat: boolean): void {
  const id = nextLoad(c);
  const load: Load = {
    id,
    item,
    isRepeat,
    wasPlaying: false,
    stage: 'fading',
    settled: false,
    partial: false,
    start: 0,
    end: 0,
    slow: false,
    slowSeconds: 0,
    slowStarted: false,
    endHandled: false,
    passOver: false,
    endFadeMark: false,
    startPaused: false,
    bytes: null,
    extension: '',
    attempt: 1,
    audio: null,
  };
  c.s.load = load;
  cancelRepeatPause(c);
  stopWatch(c);
  load.wasPlaying = c.held !== null && c.held.playing;
  if (beginStopFade(c)) return;
  c.fx.push({ type: 'defer', event: { type: 'continueLoad', load: id } });
}

/** After the stop fade: the play's volume, range and repeats, and then the song's path. */
function continueLoad(c: Step, load: Load): void {
  load.stage = 'path';
  // The audio that played was released by the stop fade: that is its stop.
  if (load.wasPlaying) {
    write(c, { currentStatus: 'stopped' });
    write(c, { currentProgress: 0 });
  }
  // The first play takes the settings' default volume as the user's.
  if (!c.p.hasPlayedOnce) {
    const preferred = c.s.defaultVolume;
    const volume = typeof preferred === 'number' && Number.isFinite(preferred) ? preferred : FALLBACK_DEFAULT_VOLUME;
    write(c, c.p.isMuted ? { previousVolume: volume } : { appVolume: volume });
    write(c, { hasPlayedOnce: true });
  }
  const { item } = load;
  const slowSeconds = Number(item.inicio_segundos ?? 0) || 0;
  load.slowSeconds = slowSeconds;
  load.slow = item.inicio_lento === 1 && slowSeconds > 0;
  if (item.opttotal === 0 && hasText(item.posicioninicial) && hasText(item.posicionfinal)) {
    load.start = durationToSeconds(item.posicioninicial);
    load.end = durationToSeconds(item.posicionfinal);
    // NaN on either side fails this test: a length that cannot be read forms no range.
    load.partial = load.end > load.start;
  }
  if (load.partial) {
    write(c, { parcialEnabled: true, parcialStart: load.start, parcialEnd: load.end, originalDuration: durationToSeconds(item.duracion) });
  } else {
    write(c, { parcialEnabled: false, parcialStart: 0, parcialEnd: 0, originalDuration: 0 });
  }
  // Every new play starts from the song's own repeats: what was left of an earlier song's (or an
  // earlier play's) repeats does not carry over.
  if (!load.isRepeat) {
    const repite = Number(item.repite ?? 0) || 0;
    if (repite > 0) write(c, { repeatCountRemaining: repite, repeatPauseSeconds: Number(item.pausa ?? 0) || 0 });
    else write(c, { repeatCountRemaining: 0, repeatPauseSeconds: 0, repeatPauseRemaining: 0 });
  }
  write(c, { currentStatus: 'loading' });
  write(c, { currentProgress: 0 });
  c.fx.push({ type: 'resolvePath', load: load.id, item });
}

/** The extension of a path, lower-cased: the text after its last dot, or the whole path. */
export function playbackExtension(path: string): string {
  const dot = path.lastIndexOf('.');
  return (dot < 0 ? path : path.slice(dot + 1)).toLowerCase();
}

/** Makes the audio of a live load from its bytes and tells it to play (or to wait, paused). */
function startAudio(c: Step, load: Load, attempt: number): void {
  release(c);
  // The user's volume as it is now (the slider may have moved while the file was read); silence
  // while muted, and before a slow start.
  const silent = load.slow && !load.slowStarted;
  const user = userVolumeOf(c.p);
  const volume = silent || c.p.isMuted ? 0 : user;
  const audio = ++c.s.audios;
  load.audio = audio;
  load.attempt = attempt;
  load.stage = 'audio';
  c.fx.push({ type: 'createAudio', audio, load: load.id, bytes: load.bytes ?? new Uint8Array(0), extension: load.extension, volume });
  c.held = { id: audio, playing: false };
  // The envelope belongs to the new audio from now on, at the full level or, with a slow start to
  // come, at silence.
  timer(c, 'envelope', null);
  c.s.owner = audio;
  c.s.env = { ...initialEnvelope(user, c.p.isMuted), share: silent ? 0 : 1 };
  // A range starts at its start: the audio is there before it plays, so nothing before the range
  // is ever heard.
  if (load.partial && load.start > 0) {
    c.fx.push({ type: 'seek', audio, position: load.start });
    write(c, { currentProgress: 0 });
  }
  if (load.startPaused) {
    // "Pausar" was pressed while the song before it faded out: the song waits at its start.
    envelope(c, { type: 'pause' });
    write(c, { currentStatus: 'paused' });
    return;
  }
  c.fx.push({ type: 'play', audio });
}

// ---- The audio's events ------------------------------------------------------------------------

// An event tells what the audio did a moment ago: by then it may have been released (by a stop
// fade, the stop button or a newer load), and what it reports then is no longer the player's news.
function reportsFor(c: Step, load: number, audio: number): Load | null {
  const live = liveLoadOf(c.s);
  return live !== null && live.id === load && c.held?.id === audio ? live : null;
}

function onAudio(c: Step, e: Extract<EngineInput, { type: 'audio' }>): void {
  switch (e.what) {
    case 'load': {
      // A length of 0 is the media not knowing it: the song's own length stays.
      const load = liveLoadOf(c.s);
      if (load?.id === e.load && !load.partial && e.length > 0 && Number.isFinite(e.length)) {
        write(c, { currentDuration: e.length });
      }
      return;
    }
    case 'play': {
      // One it has undone since (a play stopped by a fade-out pressed as it started) is no news.
      const load = reportsFor(c, e.load, e.audio);
      if (load && c.held?.playing) onPlay(c, load, e.audio);
      return;
    }
    case 'pause': {
      // Once the end of this pass is handled the engine itself silences the audio: that is
      // nobody's pause, and the status stays as the end left it. A pause played again is no news.
      const load = reportsFor(c, e.load, e.audio);
      if (!load || load.endHandled || c.held?.playing) return;
      write(c, { currentStatus: 'paused' });
      stopWatch(c);
      envelope(c, { type: 'pause' });
      return;
    }
    case 'stop': {
      // A stop the engine made itself was accounted for when it was made.
      const quiet = c.s.quiet;
      if (quiet && quiet.audio === e.audio && quiet.count > 0) {
        c.s.quiet = { audio: e.audio, count: quiet.count - 1 };
        return;
      }
      const load = reportsFor(c, e.load, e.audio);
      if (!load || load.endHandled) return;
      write(c, { currentStatus: 'stopped' });
      write(c, { currentProgress: 0 });
      load.passOver = true;
      stopWatch(c);
      return;
    }
    case 'end': {
      const load = liveLoadOf(c.s);
      if (load?.id === e.load) passEnded(c, load);
      return;
    }
    case 'loaderror': {
      const load = liveLoadOf(c.s);
      if (load?.id !== e.load || load.audio !== e.audio) return;
      if (load.attempt < LOAD_ATTEMPTS) {
        c.fx.push({ type: 'log', level: 'warn', message: `${TAG} Error cargando audio (intento ${load.attempt}), se reintenta:`, error: e.error });
        startAudio(c, load, load.attempt + 1);
        return;
      }
      c.fx.push({ type: 'log', level: 'error', message: `${TAG} Error cargando audio:`, error: e.error });
      write(c, { currentStatus: null });
      return;
    }
  }
}

function onPlay(c: Step, load: Load, audio: number): void {
  write(c, { currentStatus: 'playing' });
  if (load.passOver) {
    // Played again after its end (or a fade-out): a new pass from the start, at the full level,
    // with its own end fade and end. The control that played it put the audio at the start.
    load.passOver = false;
    load.endHandled = false;
    load.endFadeMark = false;
    envelope(c, { type: 'newPass' });
  }
  envelope(c, { type: 'play' });
  c.s.watch = { load: load.id, audio };
  timer(c, 'watch', POSITION_WATCH_MS);
  if (load.slow && !load.slowStarted) {
    load.slowStarted = true;
    envelope(c, { type: 'slowStart', seconds: load.slowSeconds });
  }
}

// ---- Position watch --------------------------------------------------------------------------------

function watchTick(c: Step, position: unknown): void {
  const watch = c.s.watch;
  if (!watch || c.held?.id !== watch.audio || !c.held.playing) return;
  if (typeof position !== 'number' || Number.isNaN(position)) return;
  const load = c.s.load?.id === watch.load ? c.s.load : null;
  const p = c.p;
  if (p.parcialEnabled && p.parcialEnd > 0) {
    // The end fade waits for a slow start on its way up, so that a short range is heard at the
    // user's volume before it fades; in the range's last 2 s it takes over regardless. A manual
    // fade-out owns the end of the play: no end fade begins under it.
    const movement = c.s.env.movement?.kind;
    const mark = load?.endFadeMark ?? false;
    if (
      load &&
      p.originalDuration !== p.parcialEnd &&
      !mark &&
      movement !== 'manualFade' &&
      position >= p.parcialEnd - END_FADE_LEAD_SECONDS &&
      position < p.parcialEnd &&
      (movement !== 'slowStart' || position >= p.parcialEnd - END_FADE_TAIL_SECONDS)
    ) {
      load.endFadeMark = true;
      envelope(c, { type: 'endFade' });
    }
    const rangeEnd = load?.endFadeMark ? p.parcialEnd + END_FADE_TAIL_SECONDS : p.parcialEnd;
    if (position >= rangeEnd) {
      stopWatch(c);
      if (load) passEnded(c, load);
      return;
    }
    // The 2 s after a faded range's end are silence, not more of the range.
    write(c, { currentProgress: Math.min(p.parcialEnd - p.parcialStart, Math.max(0, position - p.parcialStart)) });
  } else {
    const length = p.currentDuration;
    write(c, { currentProgress: typeof length === 'number' && length > 0 ? Math.min(length, position) : position });
  }
}

// ---- End of a pass -----------------------------------------------------------------------------------

function passEnded(c: Step, load: Load): void {
  // Once per pass: the audio's own end after the watcher ended the range (or the other way
  // round) is the same end. An audio already on its way out has no end to act on.
  if (!isLiveLoad(c.s, load.id) || load.endHandled) return;
  load.endHandled = true;
  load.passOver = true;
  stopWatch(c);
  // The end of a range leaves the audio running: silence it, so that the rest of the file is not
  // heard. The status stays as the end sets it.
  if (load.audio !== null && c.held?.id === load.audio && c.held.playing) stopQuietly(c, load.audio);
  const fadingOut = manualFadeOutActive(c.s);
  envelope(c, { type: 'passEnded' });
  // The end came during a manual fade-out: that fade-out ends the play, with no repeat and no
  // next song.
  if (fadingOut) {
    goIdleAfterFadeOut(c);
    return;
  }
  if (c.p.repeatCountRemaining > 0 && c.p.currentItem) {
    startRepeat(c);
    return;
  }
  // Continuous play moves on through the queue; without a queue there is nothing to move to.
  if (c.p.repeatMode === 'all' && c.p.queue.length > 0) {
    c.fx.push({ type: 'move', step: 1 });
    return;
  }
  write(c, { currentStatus: null });
  write(c, { currentProgress: 0 });
}

function goIdleAfterFadeOut(c: Step): void {
  cancelRepeatPause(c);
  write(c, { repeatCountRemaining: 0, repeatPauseSeconds: 0, repeatPauseRemaining: 0 });
  write(c, { currentStatus: null });
  write(c, { currentProgress: 0 });
}

/** A manual fade-out faded its audio out: the audio stops (loaded, at its start), the player is idle. */
function fadedOut(c: Step, audio: number): void {
  const load = liveLoadOf(c.s);
  if (!load || load.audio !== audio) return;
  load.endHandled = true;
  load.passOver = true;
  stopWatch(c);
  stopQuietly(c, audio);
  goIdleAfterFadeOut(c);
}

// A song's repeats: after each pass but the last the song plays again, at once or after a pause
// counted down second by second. Anything that changes the status during that pause (the pause
// button among them) cancels the repeat at the next second.
function startRepeat(c: Step): void {
  write(c, { repeatCountRemaining: Math.max(0, c.p.repeatCountRemaining - 1) });
  if (c.p.repeatPauseSeconds > 0) {
    cancelRepeatPause(c);
    write(c, { repeatPauseRemaining: c.p.repeatPauseSeconds });
    c.s.repeatPause = true;
    timer(c, 'repeat', REPEAT_PAUSE_TICK_MS);
  } else {
    replayCurrent(c);
  }
}

function replayCurrent(c: Step): void {
  cancelRepeatPause(c);
  if (c.p.currentStatus === 'playing' && c.p.currentItem) request(c, c.p.currentItem, true);
}

function repeatTick(c: Step): void {
  if (!c.s.repeatPause) return;
  if (c.p.currentStatus !== 'playing') {
    cancelRepeatPause(c);
    return;
  }
  const left = c.p.repeatPauseRemaining - 1;
  if (left <= 0) replayCurrent(c);
  else write(c, { repeatPauseRemaining: left });
}

// ---- The controls ------------------------------------------------------------------------------

/** Ends every load in flight for good, the position watch and a repeat's countdown. */
function endLoads(c: Step): void {
  c.s.intent += 1;
  c.fx.push({ type: 'endReads' });
  nextLoad(c);
  stopWatch(c);
  cancelRepeatPause(c);
}

/** The play and pause button. */
function toggle(c: Step): void {
  if (manualFadeOutActive(c.s)) {
    envelope(c, { type: 'cancelManualFadeOut' });
    return;
  }
  // During the pause before a repeat the song has ended and the button shows "Pausar": it pauses,
  // which cancels the repeat at the countdown's next second, instead of starting the song under it.
  if (c.s.repeatPause) {
    write(c, { currentStatus: 'paused' });
    return;
  }
  // During a stop fade the button still shows "Pausar": the fading audio goes silent at once, and
  // a song asked for meanwhile (a change of song) waits paused at its start instead of playing.
  if (c.s.stopFade !== null) {
    const load = liveLoadOf(c.s);
    if (load && !load.settled) load.startPaused = true;
    cutStopFade(c);
    return;
  }
  const held = c.held;
  if (!held) {
    const item = c.p.currentItem ?? c.p.selectedItem;
    if (!item) return;
    c.s.intent += 1;
    c.fx.push({ type: 'requestPlay', item });
    return;
  }
  if (held.playing) {
    c.fx.push({ type: 'pause', audio: held.id });
    return;
  }
  // After the end of the song or of its range, or a fade-out: again from the start (of the range).
  const load = c.s.load;
  if (load && load.audio === held.id && load.passOver) {
    c.fx.push({ type: 'seek', audio: held.id, position: load.partial ? load.start : 0 });
  }
  c.fx.push({ type: 'play', audio: held.id });
}

// Seeks to `target` seconds of the song, or of the range in a partial play. An audio on its way
// out (its stop fade) is not moved.
function seekTo(c: Step, target: number): void {
  const held = c.held;
  if (!held || c.s.stopFade !== null) return;
  const p = c.p;
  const position = p.parcialEnabled ? p.parcialStart + target : target;
  c.fx.push({ type: 'seek', audio: held.id, position });
  write(c, { currentProgress: target });
  // In a range with an end fade the level is the one the new position calls for: the full level
  // before the fade's last 20 s, inside them the fade's course at that point.
  const load = c.s.load;
  if (!load || load.audio !== held.id || !p.parcialEnabled || p.parcialEnd <= 0 || p.originalDuration === p.parcialEnd) return;
  const movement = c.s.env.movement?.kind;
  if (movement !== undefined && movement !== 'endFade1' && movement !== 'endFade2') return;
  const fadeStart = p.parcialEnd - END_FADE_LEAD_SECONDS;
  if (position < fadeStart) {
    load.endFadeMark = false;
    envelope(c, { type: 'seek', endFadeStep: null });
    return;
  }
  load.endFadeMark = true;
  envelope(c, { type: 'seek', endFadeStep: Math.floor(((position - fadeStart) * END_FADE_PHASE1_STEPS) / END_FADE_LEAD_SECONDS) });
}

function apply(c: Step, e: EngineEvent): void {
  switch (e.type) {
    case 'request':
      c.s.defaultVolume = e.defaultVolume;
      if (e.requestId === c.s.lastRequest) return;
      c.s.lastRequest = e.requestId;
      request(c, e.item, false);
      return;
    case 'load':
      c.s.defaultVolume = e.defaultVolume;
      request(c, e.item, e.isRepeat);
      return;
    case 'continueLoad': {
      const load = liveLoadOf(c.s);
      if (load?.id === e.load && load.stage === 'fading') continueLoad(c, load);
      return;
    }
    case 'pathResolved': {
      const load = liveLoadOf(c.s);
      if (load?.id !== e.load) return;
      // A personal song without a path, or a catalogue song without a music root: nothing to play.
      if (e.path === null) {
        settle(c, load);
        write(c, { currentStatus: null });
        return;
      }
      load.stage = 'read';
      load.extension = playbackExtension(e.path);
      c.fx.push({ type: 'readFile', load: load.id, path: e.path });
      return;
    }
    case 'fileRead': {
      const load = liveLoadOf(c.s);
      if (load?.id !== e.load) return;
      load.bytes = e.bytes;
      write(c, { currentDuration: load.partial ? load.end - load.start : durationToSeconds(load.item.duracion) });
      settle(c, load);
      startAudio(c, load, 1);
      return;
    }
    case 'loadFailed': {
      const load = liveLoadOf(c.s);
      if (load?.id !== e.load) return;
      if (!load.settled) settle(c, load);
      c.fx.push({ type: 'log', level: 'error', message: `${TAG} Error en loadAndPlay:`, error: e.error });
      write(c, { currentStatus: null });
      return;
    }
    case 'audio':
      onAudio(c, e);
      return;
    case 'tick':
      if (e.timer === 'watch') watchTick(c, e.position);
      else if (e.timer === 'repeat') repeatTick(c);
      // A tick of an audio already let go of (released by a load or a deletion) ends the timer.
      else if (c.s.owner === null || c.held?.id !== c.s.owner) {
        timer(c, 'envelope', null);
        finishStopFade(c);
      } else envelope(c, { type: 'tick' });
      return;
    case 'volume':
      envelope(c, { type: 'volume', user: userVolumeOf(c.p), muted: c.p.isMuted });
      return;
    case 'toggle':
      toggle(c);
      return;
    case 'stop':
      // A running fade-out ends in the stop fade, from the level it reached (it never rises again).
      endLoads(c);
      c.s.stopIdle = c.s.counter;
      if (!beginStopFade(c)) fadeOver(c);
      return;
    case 'stopFade':
      if (!beginStopFade(c)) c.fx.push({ type: 'stopFadeOver' });
      return;
    case 'fadeOut':
      // Refused while the user's volume is 0; a song paused, or over, ends at once.
      if (!c.held || c.s.owner !== c.held.id || c.p.appVolume <= 0) return;
      envelope(c, { type: 'manualFadeOut', silent: !c.held.playing });
      return;
    case 'cancelFadeOut':
      envelope(c, { type: 'cancelManualFadeOut' });
      return;
    case 'jump20': {
      if (!c.held) return;
      const length = secondsOrZero(c.p.currentDuration);
      seekTo(c, length < JUMP_SECONDS ? length / 2 : JUMP_SECONDS);
      return;
    }
    case 'seekFraction': {
      if (!c.held) return;
      const fraction = Math.min(1, Math.max(0, Number.isFinite(e.fraction) ? e.fraction : 0));
      seekTo(c, fraction * secondsOrZero(c.p.currentDuration));
      return;
    }
    case 'slider':
      if (c.p.isMuted && e.value > 0) write(c, { isMuted: false });
      write(c, { appVolume: e.value / 100 });
      return;
    case 'next': {
      // The user's move wins over a play whose file a screen is still checking.
      c.s.intent += 1;
      const atEnd = c.p.queue.length > 0 && queueTarget(c.p, 1) === null;
      if (!atEnd) {
        c.fx.push({ type: 'move', step: 1 });
        return;
      }
      // Past the last entry without continuous play a song that plays goes on, and a load in
      // flight ends for good (idle).
      if (!loadInFlight(c.s)) return;
      endLoads(c);
      if (!beginStopFade(c)) c.fx.push({ type: 'stopFadeOver' });
      write(c, { currentStatus: null });
      write(c, { currentProgress: 0 });
      return;
    }
    case 'previous':
      c.s.intent += 1;
      c.fx.push({ type: 'move', step: -1 });
      return;
    case 'deleted':
      // The song leaves the queue (what plays keeps its place); when it is the player's song its
      // load ends for good, its audio is released at once and the player is idle with no song.
      c.fx.push({ type: 'removeFromQueue', songId: e.songId });
      if (c.p.currentItem?.id !== e.songId) return;
      endLoads(c);
      letGo(c);
      write(c, { currentItem: null });
      write(c, { currentStatus: null, currentProgress: 0 });
      return;
    case 'claim':
      c.s.intent += 1;
      return;
    case 'endLoads':
      endLoads(c);
      return;
  }
}

/** The next state of the engine after `event`, and what the drivers must carry out, in order. */
export function stepEngine(state: EngineState, event: EngineEvent): { state: EngineState; effects: EngineEffect[] } {
  const c: Step = {
    s: { ...state, load: state.load && { ...state.load } },
    fx: [],
    p: event.player,
    held: event.held,
  };
  apply(c, event);
  const fading = c.s.env.movement?.kind === 'manualFade';
  if (fading !== c.s.fadingShown) {
    c.s.fadingShown = fading;
    c.fx.push({ type: 'flag', manualFadeOutActive: fading });
  }
  return { state: c.s, effects: c.fx };
}
