// The playback engine as one pure state machine: `stepEngine` (state, event) answers the next
// state and the effects the drivers carry out. Everything the engine decides is decided here: a
// play request and its stop fade, the status "stopped", "loading", "playing" on a change of song,
// the path and the file read, the audio made and its events, the position watch with the end fade
// mark and the range end, the end of a pass (idle, a repeat after its countdown, the next song in
// continuous play, idle after a manual fade-out), the bar's controls and a deleted song; the queue
// as it stands when an event comes decides the end of a pass and "Siguiente". While a song plays,
// the next song of the queue may wait ready in an audio of its own (made from its source when the
// drivers found it, silent, never told to play): the load of that entry takes it and tells it to
// play in the step that begins the load (the end of the song before, or the end of the stop fade
// after "Siguiente"), and it is let go when the queue no longer leads to it or every load ends.
// The level heard is the envelope's (envelope.ts), which this machine embeds.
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
// - an audio's event counts only while it is the held audio of the live load; an end once per pass;
// - at most two audios: the one that plays (or fades out) and the next song's that waits.
import type { MusicItem } from '../music/types';
import { durationToSeconds } from './durationToSeconds';
import {
  END_FADE_LEAD_SECONDS,
  END_FADE_PHASE1_STEPS,
  END_FADE_PHASE2_STEPS,
  END_FADE_STEPS,
  END_FADE_TAIL_SECONDS,
  MANUAL_FADE_PERIOD_MS,
  initialEnvelope,
  levelOf,
  shownOf,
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
 * load that fails, or whose play the media refuses, before the song was ever heard is tried again
 * from the same bytes with a fresh URL and audio element before the player gives up. Once the song
 * has been heard it is never started again in front of the group: a media error then ends the play.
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
  /** An audio of this load has played (reported its play): the song has been heard. */
  played: boolean;
  /** The end of the current pass through the song was handled. */
  endHandled: boolean;
  /** The pass is over (its end, a stop, a fade-out): the next play is a new pass from the start. */
  passOver: boolean;
  /** The end fade of the range was begun (or a seek put the position inside its region). */
  endFadeMark: boolean;
  /** The position (seconds into the file) at which the end fade's course was at its step 0. */
  fadeOrigin: number;
  /** After the end of the pass the user moved the audio: played again, it goes on from there. */
  seekedAfterEnd: boolean;
  /** "Pausar" was pressed while the song before it faded out: the audio is made but not played. */
  startPaused: boolean;
  bytes: Uint8Array | null;
  /** The file where it lies, for the media to read itself (instead of the bytes). */
  url: string | null;
  extension: string;
  attempt: number;
  /** The audio of this load (the newest try). */
  audio: number | null;
}

/**
 * The next song of the queue waiting ready while a song plays: its audio made, paused and silent,
 * loading until it can play, so that the change of song only tells it to play.
 */
export interface Ahead {
  audio: number;
  /** The queue and the position in it it was made for, and the entry it is. */
  queue: readonly MusicItem[];
  from: number;
  index: number;
  item: MusicItem;
  bytes: Uint8Array | null;
  url: string | null;
  extension: string;
  /** It can play (its media reported it), with the length it reported then. */
  ready: boolean;
  length: number;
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
  /** The next song's audio, waiting ready; at most one, beside the one that plays. */
  ahead: Ahead | null;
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
  /** The manual fade-out flag and the slider's value as the bar was last told them. */
  fadingShown: boolean;
  volumeShown: number | null;
  /**
   * The envelope's audio carries out what it is told now: it reported its play since it was last
   * told to play. Until then the audio library holds its volume writes back (and may drop them).
   */
  ready: boolean;
  /** A level was written while the audio was not ready: it is written again once it plays. */
  levelPending: boolean;
  /**
   * A seek asked for while the audio was not ready, made once it plays: the audio library would
   * carry it out right after the play and pause the audio for it as the play is reported, and a
   * play reported while the audio is paused is taken for one undone since.
   */
  seekPending: number | null;
  /** The envelope's audio was told to play and has not reported it, nor been paused or stopped since. */
  playPending: boolean;
  /** The settings' default volume, taken by the first play. */
  defaultVolume: number | null;
}

/** The audio held now, as the drivers see it. */
export interface Held {
  id: number;
  playing: boolean;
  /** Its position in seconds, for the events that need it (a control that may start a fade). */
  position?: number | null;
}

/** The player's fields as they stand when an event comes. */
export type PlayerView = Readonly<PlayerFields>;

export type EngineInput =
  /** The player's play request counter moved on. */
  | { type: 'request'; requestId: number; item: MusicItem; defaultVolume: number | null }
  /** A load asked for directly (a repeat is one), without a play request. */
  | { type: 'load'; item: MusicItem; isRepeat: boolean; defaultVolume: number | null }
  | { type: 'pathResolved'; load: number; path: string | null }
  /** The song's bytes, or (`url`) the file where it lies for the media to read itself. */
  | { type: 'fileRead'; load: number; bytes: Uint8Array | null; url?: string | null }
  | { type: 'loadFailed'; load: number; error: unknown }
  | { type: 'audio'; audio: number; load: number; what: 'load'; length: number }
  | { type: 'audio'; audio: number; load: number; what: 'play' | 'pause' | 'stop' | 'end' }
  | { type: 'audio'; audio: number; load: number; what: 'loaderror' | 'playerror'; error: unknown }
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
  | { type: 'endLoads' }
  /** The queue, its position or continuous play changed. */
  | { type: 'queue' }
  /** The next song's source, found while `from` of `queue` played: it may wait ready. */
  | {
      type: 'aheadSource';
      queue: readonly MusicItem[];
      from: number;
      index: number;
      item: MusicItem;
      path: string;
      bytes: Uint8Array | null;
      url: string | null;
    }
  /** The audio of the next song can play, or failed. */
  | { type: 'aheadAudio'; audio: number; what: 'ready'; length: number }
  | { type: 'aheadAudio'; audio: number; what: 'error'; error: unknown };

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
  /** Make the audio from the bytes (or the file where it lies), at that volume, and hold it. */
  | { type: 'createAudio'; audio: number; load: number; bytes: Uint8Array; url: string | null; extension: string; volume: number }
  /** Make the next song's audio, silent and paused, loading until it can play; hold it apart. */
  | { type: 'prepareAhead'; audio: number; bytes: Uint8Array | null; url: string | null; extension: string }
  /** The next song's audio becomes the held audio of load `load`, at that volume. */
  | { type: 'adoptAhead'; audio: number; load: number; volume: number }
  /** Let go of the next song's audio and its URL. */
  | { type: 'releaseAhead' }
  /** Let go of the held audio and its URL. */
  | { type: 'release' }
  | { type: 'level'; audio: number; value: number }
  | { type: 'seek'; audio: number; position: number }
  | { type: 'play'; audio: number }
  | { type: 'pause'; audio: number }
  | { type: 'stop'; audio: number }
  /** Run a timer at this period (restarting it), or end it (null). */
  | { type: 'timer'; timer: EngineTimer; period: number | null }
  /** Let go of the songs read before their loads (checked, read ahead). */
  | { type: 'endReads' }
  /** What the bar shows of the engine: a fade-out runs; the slider's value while a movement holds it (null: the player's volume). */
  | { type: 'flag'; manualFadeOutActive: boolean; shownVolume: number | null }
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
    ahead: null,
    env: initialEnvelope(0, false),
    owner: null,
    stopFade: null,
    stopIdle: null,
    watch: null,
    repeatPause: false,
    quiet: null,
    fadingShown: false,
    volumeShown: null,
    ready: false,
    levelPending: false,
    seekPending: null,
    playPending: false,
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
        if (owner !== null) {
          c.fx.push({ type: 'level', audio: owner, value: effect.value });
          if (!c.s.ready) c.s.levelPending = true;
        }
        break;
      case 'user':
        // A move of the slider at rest: the player's volume is the user's new one.
        if (c.p.isMuted && effect.value > 0) write(c, { isMuted: false, appVolume: effect.value });
        else if (!c.p.isMuted) write(c, { appVolume: effect.value });
        break;
      case 'timer':
        timer(c, 'envelope', effect.period);
        break;
      case 'manualFadeDone':
        if (owner !== null) {
          fadedOut(c, owner);
          // Stopped and silent: the audio is back at the user's volume for when it plays again.
          c.fx.push({ type: 'level', audio: owner, value: levelOf(c.s.env) });
          if (!c.s.ready) c.s.levelPending = true;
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
  // A stop puts the audio at its start: a seek asked for before it is over.
  if (c.s.owner === audio) {
    c.s.playPending = false;
    c.s.seekPending = null;
  }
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
  const m = c.s.env.movement;
  if (c.s.stopFade === null || m?.kind !== 'stopFade') return;
  timer(c, 'envelope', null);
  c.s.env = { ...c.s.env, movement: m.after === 'faded' ? { kind: 'faded' } : null };
  finishStopFade(c);
}

/**
 * Lets go of the held audio at once: every movement ends without a fade. The slider keeps the
 * level an end fade reached until the next load; otherwise it shows the user's volume.
 */
function letGo(c: Step): void {
  timer(c, 'envelope', null);
  const m = c.s.env.movement;
  const faded = m?.kind === 'endFade1' || m?.kind === 'endFade2' || m?.kind === 'faded' || (m?.kind === 'stopFade' && m.after === 'faded');
  c.s.env = faded ? { ...c.s.env, movement: { kind: 'faded' }, paused: false } : { ...c.s.env, level: c.s.env.user, movement: null, paused: false };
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
    played: false,
    endHandled: false,
    passOver: false,
    endFadeMark: false,
    fadeOrigin: 0,
    seekedAfterEnd: false,
    startPaused: false,
    bytes: null,
    url: null,
    extension: '',
    attempt: 1,
    audio: null,
  };
  c.s.load = load;
  cancelRepeatPause(c);
  stopWatch(c);
  load.wasPlaying = c.held !== null && c.held.playing;
  if (beginStopFade(c)) return;
  // Nothing to fade out: the load goes on at once, before anything else (a screen drawing the
  // song that now plays) runs.
  continueLoad(c, load);
}

/** After the stop fade: the play's volume, range and repeats, and then the song's path. */
function continueLoad(c: Step, load: Load): void {
  load.stage = 'path';
  // The level an end fade left on the slider is given back to the user's volume.
  if (c.s.owner === null) envelope(c, { type: 'restore' });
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
  const ahead = c.s.ahead;
  if (ahead && !load.isRepeat && c.p.queue === ahead.queue && c.p.currentIndex === ahead.index && sameSong(ahead.item, item)) {
    takeAhead(c, load, ahead);
    return;
  }
  c.fx.push({ type: 'resolvePath', load: load.id, item });
}

/** Whether two entries are the same song in the same place. */
const sameSong = (a: MusicItem, b: MusicItem) =>
  a === b || (a.id === b.id && a.source === b.source && a.ubicacion === b.ubicacion && a.ruta_personal === b.ruta_personal);

/** The load takes the next song's audio that waits ready: it is told to play at once. */
function takeAhead(c: Step, load: Load, ahead: Ahead): void {
  c.s.ahead = null;
  load.extension = ahead.extension;
  load.bytes = ahead.bytes;
  load.url = ahead.url;
  const length = !load.partial && ahead.ready && ahead.length > 0 && Number.isFinite(ahead.length) ? ahead.length : null;
  write(c, { currentDuration: load.partial ? load.end - load.start : (length ?? durationToSeconds(load.item.duracion)) });
  settle(c, load);
  startAudio(c, load, 1, ahead.audio);
}

/** Lets go of the next song's audio that waits, if any. */
function dropAhead(c: Step): void {
  if (c.s.ahead === null) return;
  c.s.ahead = null;
  c.fx.push({ type: 'releaseAhead' });
}

/**
 * Whether the queue as it stands still leads to the audio that waits: from the entry it was made
 * for, the next entry is still it; or the queue moved onto it and its load, on its way, takes it.
 */
function aheadLeads(c: Step, ahead: Ahead): boolean {
  const p = c.p;
  if (p.queue !== ahead.queue) return false;
  if (p.currentIndex === ahead.from) return queueTarget(p, 1) === ahead.index;
  const load = liveLoadOf(c.s);
  return p.currentIndex === ahead.index && load !== null && !load.settled && sameSong(load.item, ahead.item);
}

/** The next song's source was found: its audio waits ready when the queue still leads to it. */
function prepareAhead(c: Step, e: Extract<EngineEvent, { type: 'aheadSource' }>): void {
  const load = liveLoadOf(c.s);
  if (c.s.ahead !== null || c.s.stopFade !== null || !load || !load.settled || load.audio === null) return;
  if (e.bytes === null && e.url === null) return;
  const p = c.p;
  if (p.queue !== e.queue || p.currentIndex !== e.from || queueTarget(p, 1) !== e.index) return;
  const audio = ++c.s.audios;
  const extension = playbackExtension(e.path);
  c.s.ahead = { audio, queue: e.queue, from: e.from, index: e.index, item: e.item, bytes: e.bytes, url: e.url, extension, ready: false, length: 0 };
  c.fx.push({ type: 'prepareAhead', audio, bytes: e.bytes, url: e.url, extension });
}

/** The extension of a path, lower-cased: the text after its last dot, or the whole path. */
export function playbackExtension(path: string): string {
  const dot = path.lastIndexOf('.');
  return (dot < 0 ? path : path.slice(dot + 1)).toLowerCase();
}

/**
 * Makes the audio of a live load from its bytes (or takes `adopted`, the next song's audio that
 * waited ready) and tells it to play (or to wait, paused).
 */
function startAudio(c: Step, load: Load, attempt: number, adopted?: number): void {
  release(c);
  // The envelope belongs to the new audio from now on, at the user's volume as it is now (the
  // slider may have moved while the file was read) or, with a slow start, at silence; it waits for
  // the audio's first play.
  timer(c, 'envelope', null);
  const user = userVolumeOf(c.p);
  c.s.env = { ...initialEnvelope(user, c.p.isMuted), paused: true };
  if (load.slow) c.s.env = stepEnvelope(c.s.env, { type: 'slowStart', seconds: load.slowSeconds }).env;
  c.s.ready = false;
  c.s.levelPending = false;
  c.s.seekPending = null;
  c.s.playPending = false;
  // A fresh audio begins its pass afresh: its end fade comes when its watch finds it.
  load.endFadeMark = false;
  const audio = adopted ?? ++c.s.audios;
  load.audio = audio;
  load.attempt = attempt;
  load.stage = 'audio';
  if (adopted !== undefined) c.fx.push({ type: 'adoptAhead', audio, load: load.id, volume: levelOf(c.s.env) });
  else {
    c.fx.push({
      type: 'createAudio',
      audio,
      load: load.id,
      bytes: load.bytes ?? new Uint8Array(0),
      url: load.url,
      extension: load.extension,
      volume: levelOf(c.s.env),
    });
  }
  c.held = { id: audio, playing: false };
  c.s.owner = audio;
  // A range starts at its start: the audio is there before it plays, so nothing before the range
  // is ever heard.
  if (load.partial && load.start > 0) {
    c.fx.push({ type: 'seek', audio, position: load.start });
    write(c, { currentProgress: 0 });
  }
  if (load.startPaused) {
    // "Pausar" was pressed while the song before it faded out: the song waits at its start.
    write(c, { currentStatus: 'paused' });
    return;
  }
  playAudio(c, audio);
}

/** Tells the audio to play: until it reports its play, the audio library holds back what it is told. */
function playAudio(c: Step, audio: number): void {
  c.fx.push({ type: 'play', audio });
  if (c.s.owner === audio) {
    c.s.ready = false;
    c.s.playPending = true;
  }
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
    case 'loaderror':
    case 'playerror': {
      const load = liveLoadOf(c.s);
      if (load?.id !== e.load || load.audio !== e.audio || c.held?.id !== e.audio) return;
      const refused = e.what === 'playerror';
      // Whatever comes next, no play of this audio is on its way any more; a refused play leaves
      // it paused, where a seek held back for that play puts it.
      c.s.playPending = false;
      if (refused && c.s.seekPending !== null) c.fx.push({ type: 'seek', audio: e.audio, position: c.s.seekPending });
      c.s.seekPending = null;
      if (load.passOver) {
        // The play was over already (a fade-out or Stop as it started, the end): nothing is tried
        // again. A failed media is let go of, so that "Reproducir" loads the song afresh.
        if (!refused) {
          c.fx.push({ type: 'log', level: 'error', message: `${TAG} Error cargando audio:`, error: e.error });
          letGo(c);
        }
        return;
      }
      if (!load.played) {
        // Before the song was ever heard: tried again from a fresh audio, up to the last try.
        if (load.attempt < LOAD_ATTEMPTS) {
          const what = refused ? 'El audio no pudo empezar' : 'Error cargando audio';
          c.fx.push({ type: 'log', level: 'warn', message: `${TAG} ${what} (intento ${load.attempt}), se reintenta:`, error: e.error });
          startAudio(c, load, load.attempt + 1);
          return;
        }
        c.fx.push({ type: 'log', level: 'error', message: refused ? `${TAG} Error en loadAndPlay:` : `${TAG} Error cargando audio:`, error: e.error });
        failPlay(c, load);
        return;
      }
      // Heard already. A play the media refused (after a pause, or again after the end) leaves the
      // audio as it was, and the status with it: nothing started.
      if (refused) {
        c.fx.push({ type: 'log', level: 'warn', message: `${TAG} El audio no pudo volver a sonar:`, error: e.error });
        return;
      }
      // A media error in the middle of the song: the play ends there (it never starts again from
      // the top in front of the group).
      c.fx.push({ type: 'log', level: 'error', message: `${TAG} Error cargando audio:`, error: e.error });
      failPlay(c, load);
      return;
    }
  }
}

/** The audio of a load failed for good: it is let go, and the player is idle (status null). */
function failPlay(c: Step, load: Load): void {
  load.endHandled = true;
  load.passOver = true;
  stopWatch(c);
  cancelRepeatPause(c);
  letGo(c);
  write(c, { currentStatus: null });
}

function onPlay(c: Step, load: Load, audio: number): void {
  write(c, { currentStatus: 'playing' });
  load.played = true;
  load.startPaused = false;
  // The audio carries out what it is told from now on; a level written while it could not (the
  // audio library holds such writes back and may drop them) is written again, so that the level
  // is always the last one set.
  const pending = c.s.levelPending;
  c.s.ready = true;
  c.s.levelPending = false;
  c.s.playPending = false;
  if (c.s.seekPending !== null) c.fx.push({ type: 'seek', audio, position: c.s.seekPending });
  c.s.seekPending = null;
  const from = c.fx.length;
  if (load.passOver) {
    // Played again after its end (or a fade-out): a new pass, at the user's volume, with its own
    // end fade and end. The control that played it put the audio where it starts.
    load.passOver = false;
    load.endHandled = false;
    load.endFadeMark = false;
    load.seekedAfterEnd = false;
    envelope(c, { type: 'newPass' });
  }
  // A slow start goes on (the first play begins it), and so does any movement a pause froze.
  envelope(c, { type: 'play' });
  if (pending && !c.fx.slice(from).some((effect) => effect.type === 'level')) {
    c.fx.push({ type: 'level', audio, value: levelOf(c.s.env) });
  }
  c.s.watch = { load: load.id, audio };
  timer(c, 'watch', POSITION_WATCH_MS);
}

// ---- Position watch --------------------------------------------------------------------------------

function watchTick(c: Step, position: unknown): void {
  const watch = c.s.watch;
  if (!watch || c.held?.id !== watch.audio || !c.held.playing) return;
  if (typeof position !== 'number' || Number.isNaN(position)) return;
  const load = c.s.load?.id === watch.load ? c.s.load : null;
  const p = c.p;
  if (p.parcialEnabled && p.parcialEnd > 0) {
    if (load && fadesOut(p)) {
      // The range's last 20 s: the end fade takes over from the level heard, whatever movement
      // runs (a slow start on its way up too), so that the range ends as its course says. A manual
      // fade-out owns the end of the play: no end fade begins under it.
      const movement = c.s.env.movement?.kind;
      if (!load.endFadeMark && movement !== 'manualFade' && position >= p.parcialEnd - END_FADE_LEAD_SECONDS && position < p.parcialEnd) {
        beginEndFade(c, load, position);
      } else if (load.endFadeMark) {
        // A fade that fell behind its position (a pause restarts its timer) catches up with it.
        envelope(c, { type: 'endFadeSync', step: fadeStepAt(load.fadeOrigin, position) });
      }
    }
    const rangeEnd = load?.endFadeMark ? p.parcialEnd + END_FADE_TAIL_SECONDS : p.parcialEnd;
    if (position >= rangeEnd) {
      stopWatch(c);
      // A range longer than the fade is silent from its end plus 2 s on: its course is over.
      if (load?.endFadeMark && !withinFade(p)) {
        envelope(c, { type: 'endFadeSync', step: END_FADE_STEPS });
      }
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

/** Whether the range of the play fades out at its end (a range that ends with the song does not). */
const fadesOut = (p: PlayerView) => p.parcialEnabled && p.parcialEnd > 0 && p.originalDuration !== p.parcialEnd;

/**
 * The step of the end fade's course (0 to 240: 200 steps of phase 1 over the range's last 20 s,
 * then 40 of phase 2 over the 2 s after it) that a position calls for, counted from where the
 * course began (its step 0).
 */
function fadeStepAt(origin: number, position: number): number {
  const into = position - origin;
  if (into < END_FADE_LEAD_SECONDS) return Math.max(0, into * (END_FADE_PHASE1_STEPS / END_FADE_LEAD_SECONDS));
  return Math.min(END_FADE_STEPS, END_FADE_PHASE1_STEPS + (into - END_FADE_LEAD_SECONDS) * (END_FADE_PHASE2_STEPS / END_FADE_TAIL_SECONDS));
}

/** A range of 20 s or less: all of it lies in its last 20 s. */
const withinFade = (p: PlayerView) => p.parcialEnd - END_FADE_LEAD_SECONDS <= p.parcialStart;

/**
 * The end fade's step at a position in the range's last 20 s, when its course runs to the range's
 * end (the steps begun; the watch makes a course that falls behind catch up), and where step 0
 * then lies.
 */
function endFadePlace(p: PlayerView, position: number): { step: number; origin: number } {
  const step = Math.min(END_FADE_STEPS - 1, Math.floor(fadeStepAt(p.parcialEnd - END_FADE_LEAD_SECONDS, position) + 1e-9));
  const origin = step < END_FADE_PHASE1_STEPS ? position - step / (END_FADE_PHASE1_STEPS / END_FADE_LEAD_SECONDS) : p.parcialEnd - END_FADE_LEAD_SECONDS;
  return { step, origin };
}

/**
 * The watch finds the range's last 20 s: the end fade begins. In a range longer than 20 s it runs
 * to the range's end from where the position is (the watch sees the window up to half a second
 * after it opens, a play again after the end later still), so that the range is silent from its
 * end plus 2 s on; a range of 20 s or less fades over the whole course from its first watch and
 * ends at the level the fade has reached.
 */
function beginEndFade(c: Step, load: Load, position: number): void {
  const p = c.p;
  load.endFadeMark = true;
  if (withinFade(p)) {
    load.fadeOrigin = position;
    envelope(c, { type: 'endFade', step: 0, cap: null });
    return;
  }
  const place = endFadePlace(p, position);
  load.fadeOrigin = place.origin;
  envelope(c, { type: 'endFade', step: place.step, cap: null });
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
  // Stopped at its start: a seek made before is undone, and played again it starts there.
  load.seekedAfterEnd = false;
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
  dropAhead(c);
  nextLoad(c);
  stopWatch(c);
  cancelRepeatPause(c);
}

/** The play and pause button. */
function toggle(c: Step): void {
  if (manualFadeOutActive(c.s)) {
    cancelFadeOut(c);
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
    // Paused, the audio takes a seek held back for its play as it is.
    if (c.s.owner === held.id) {
      c.s.playPending = false;
      if (c.s.seekPending !== null) c.fx.push({ type: 'seek', audio: held.id, position: c.s.seekPending });
      c.s.seekPending = null;
    }
    return;
  }
  // A play on its way (the audio library holds it until the media can play): the button still
  // shows "Reproducir", and pressed again it asks for nothing more.
  if (c.s.playPending && c.s.owner === held.id) return;
  // After the end of the song or of its range, or a fade-out: a range that starts after 0:00
  // again from its start; a song, or a range from 0:00, from its start, or from where a seek since
  // its end put it.
  const load = c.s.load;
  if (load && load.audio === held.id) {
    if (load.passOver && ((load.partial && load.start > 0) || !load.seekedAfterEnd)) {
      c.fx.push({ type: 'seek', audio: held.id, position: load.partial ? load.start : 0 });
    }
    load.startPaused = false;
  }
  playAudio(c, held.id);
}

/**
 * Cancels a running manual fade-out: the user's volume comes back, except in a range's last 20 s
 * (and the 2 s after them), where the end fade takes over from the level heard and ends the range
 * as its course says.
 */
function cancelFadeOut(c: Step): void {
  if (!manualFadeOutActive(c.s)) return;
  const load = liveLoadOf(c.s);
  const position = c.held?.position;
  const p = c.p;
  if (
    load &&
    load.audio === c.held?.id &&
    fadesOut(p) &&
    typeof position === 'number' &&
    position >= p.parcialEnd - END_FADE_LEAD_SECONDS &&
    position < p.parcialEnd + END_FADE_TAIL_SECONDS
  ) {
    // A range of 20 s or less: its fade from the start of its course, as at its first watch.
    const place = withinFade(p) ? { step: 0, origin: position } : endFadePlace(p, position);
    load.endFadeMark = true;
    load.fadeOrigin = place.origin;
    envelope(c, { type: 'cancelManualFadeOut', endFadeStep: place.step });
    return;
  }
  envelope(c, { type: 'cancelManualFadeOut', endFadeStep: null });
}

/** Ticks of the manual fade-out left before the range ends, from `position`; null for a whole song. */
function ticksToRangeEnd(c: Step, load: Load, position: unknown): number | null {
  if (!fadesOut(c.p) || typeof position !== 'number' || !Number.isFinite(position)) return null;
  const end = load.endFadeMark ? c.p.parcialEnd + END_FADE_TAIL_SECONDS : c.p.parcialEnd;
  return Math.max(1, Math.floor(((end - position) * 1000) / MANUAL_FADE_PERIOD_MS) - 1);
}

// Seeks to `target` seconds of the song, or of the range in a partial play. An audio on its way
// out (its stop fade) is not moved.
function seekTo(c: Step, target: number): void {
  const held = c.held;
  if (!held || c.s.stopFade !== null) return;
  const p = c.p;
  const position = p.parcialEnabled ? p.parcialStart + target : target;
  if (c.s.playPending && c.s.owner === held.id) c.s.seekPending = position;
  else c.fx.push({ type: 'seek', audio: held.id, position });
  write(c, { currentProgress: target });
  const load = c.s.load;
  if (!load || load.audio !== held.id) return;
  // After the end of the pass: played again, the song goes on from here.
  if (load.passOver) load.seekedAfterEnd = true;
  if (!fadesOut(p)) return;
  // A manual fade-out is over by the range's end, wherever the seek put the position.
  if (c.s.env.movement?.kind === 'manualFade') {
    const ticks = ticksToRangeEnd(c, load, position);
    if (ticks !== null) envelope(c, { type: 'deadline', ticks });
    return;
  }
  // In a range that fades out the level is the one the new position calls for: the user's volume
  // before its last 20 s, inside them the end fade's course at that point (during a slow start no
  // higher than what is heard).
  if (position < p.parcialEnd - END_FADE_LEAD_SECONDS) {
    load.endFadeMark = false;
    envelope(c, { type: 'seek', endFadeStep: null });
    return;
  }
  // A range of 20 s or less is all inside them: its fade runs its own course from its first
  // watch, which catches up with the position the seek put it at.
  if (withinFade(p)) return;
  const place = endFadePlace(p, position);
  load.endFadeMark = true;
  load.fadeOrigin = place.origin;
  envelope(c, { type: 'seek', endFadeStep: place.step });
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
      load.url = e.url ?? null;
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
    case 'fadeOut': {
      // Refused while the user's volume is 0; a song paused, or over, ends at once. In a range it
      // is over by the range's end.
      if (!c.held || c.s.owner !== c.held.id || c.p.appVolume <= 0) return;
      const load = liveLoadOf(c.s);
      const ticks = load && load.audio === c.held.id && c.held.playing ? ticksToRangeEnd(c, load, c.held.position) : null;
      envelope(c, { type: 'manualFadeOut', silent: !c.held.playing, ticks });
      return;
    }
    case 'cancelFadeOut':
      cancelFadeOut(c);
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
    case 'slider': {
      // A move to 0 while muted changes nothing: unmuting gives back the volume the mute keeps.
      const value = e.value / 100;
      if (c.p.isMuted && value <= 0) return;
      // At rest the user's volume takes the value; during a fade the fade goes on from it.
      const load = c.s.load;
      const inPass = load !== null && load.audio === c.held?.id && c.held.playing && !load.passOver;
      envelope(c, { type: 'slider', value, inPass });
      if (c.p.isMuted) write(c, { isMuted: false, appVolume: c.p.previousVolume });
      return;
    }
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
    case 'queue':
      if (c.s.ahead && !aheadLeads(c, c.s.ahead)) dropAhead(c);
      return;
    case 'aheadSource':
      prepareAhead(c, e);
      return;
    case 'aheadAudio': {
      const ahead = c.s.ahead;
      if (!ahead || ahead.audio !== e.audio) return;
      if (e.what === 'ready') {
        ahead.ready = true;
        ahead.length = e.length;
        return;
      }
      // The load of the next song makes its own audio when its time comes.
      c.fx.push({ type: 'log', level: 'warn', message: `${TAG} La canción siguiente no pudo prepararse:`, error: e.error });
      dropAhead(c);
      return;
    }
  }
}

/** The next state of the engine after `event`, and what the drivers must carry out, in order. */
export function stepEngine(state: EngineState, event: EngineEvent): { state: EngineState; effects: EngineEffect[] } {
  const c: Step = {
    s: { ...state, load: state.load && { ...state.load }, ahead: state.ahead && { ...state.ahead } },
    fx: [],
    p: event.player,
    held: event.held,
  };
  apply(c, event);
  const fading = c.s.env.movement?.kind === 'manualFade';
  const shown = shownOf(c.s.env);
  if (fading !== c.s.fadingShown || shown !== c.s.volumeShown) {
    c.s.fadingShown = fading;
    c.s.volumeShown = shown;
    c.fx.push({ type: 'flag', manualFadeOutActive: fading, shownVolume: shown });
  }
  // A move through the queue or a new request starts another load at once (the store's subscriber
  // feeds it in): it comes after everything else this step does, so that nothing of this step is
  // carried out over what that load sets up.
  const handOver = (effect: EngineEffect) => effect.type === 'move' || effect.type === 'requestPlay';
  return { state: c.s, effects: [...c.fx.filter((e) => !handOver(e)), ...c.fx.filter(handOver)] };
}
