// What the parts of the playback engine share: the player state, the load that is live, the
// claims of the screens' plays, the user's volume and the stops the engine makes itself.
//
// Volumes: the player's volume (the slider) is the user's own. No movement of the volume (slow
// start, end fade, manual fade-out, stop fade) ever changes it: the level heard is the user's
// volume times the envelope that one movement owns at a time (envelope.ts).
import type { Howl } from 'howler';
import { usePlayerStore } from './playerStore';

export type Timer = ReturnType<typeof setInterval>;

export const player = () => usePlayerStore.getState();

// ---- One load ----------------------------------------------------------------------------------

export interface LoadContext {
  /** The load counter's value when this load began. */
  id: number;
  partial: boolean;
  start: number;
  slow: boolean;
  slowSeconds: number;
  slowStarted: boolean;
  /** The end of the current pass through the song was handled. */
  endHandled: boolean;
  /**
   * The pass is over (its end, or a manual fade-out stopped it): the next play is a new pass from
   * the start (of the range in a partial play).
   */
  passOver: boolean;
  /** The end fade of the range was begun (or a seek put the position inside its region). */
  endFadeMark: boolean;
  /** "Pausar" was pressed while the song before it faded out: the audio is made but not played. */
  startPaused: boolean;
  /** The load has ended: its audio was told to play, or it failed or found nothing to play. */
  settled: boolean;
  howl: Howl | null;
}

let loadCounter = 0;
let current: LoadContext | null = null;

/**
 * The id of a load that begins now; every older load stops being live for good: it creates no
 * audio and writes no status. Stop and the other controls that end what plays raise it too.
 */
export const nextLoadId = () => ++loadCounter;

export const isLive = (ctx: LoadContext) => ctx.id === loadCounter;

// A screen that reads a song's file before it asks for it to be played claims the play first:
// Stop, another play request or anything else that ends the loads meanwhile makes the claim stale.
let playIntent = 0;

/** Claims the next play for a screen's check of the song's file; answers the claim. */
export const claimPlayIntent = () => ++playIntent;

/** Whether nothing changed what should play since the claim was made. */
export const isPlayIntentCurrent = (claim: number) => claim === playIntent;

/** Makes every claim made so far stale. */
export const dropPlayIntents = () => {
  playIntent += 1;
};

/** The load counter as it is now: a control compares it later to tell whether a load began since. */
export const loadCounterNow = () => loadCounter;

/** Whether the live load is still on its way (reading its file, or before it) to telling its audio to play. */
export const isLoadInFlight = () => current !== null && isLive(current) && !current.settled;

/** Whether the live load has told its audio to play and that audio plays (its pass not over). */
export const isLivePlaying = () =>
  current !== null && isLive(current) && current.settled && !current.passOver && current.howl?.playing() === true;

/** The newest load, whose audio (while it has one) is the player's. */
export const liveLoad = () => current;

export function setLiveLoad(ctx: LoadContext): void {
  current = ctx;
}

// ---- The user's volume and the audio's level -------------------------------------------------

/** The user's own volume: the slider, or while muted the volume that unmuting restores. */
export function userVolume(): number {
  const s = player();
  return s.isMuted ? s.previousVolume : s.appVolume;
}

/** Sets the user's own volume (the first play takes the settings' default volume). */
export function setUserVolume(volume: number): void {
  if (player().isMuted) usePlayerStore.setState({ previousVolume: volume });
  else player().setAppVolume(volume);
}

/** Writes a level to `audio` (already 0 while muted), skipping a write that changes nothing. */
export function writeAudio(audio: Howl, volume: number): void {
  if (audio.volume() !== volume) audio.volume(volume);
}

// ---- Stops the engine makes itself ------------------------------------------------------------

// Stops the engine makes itself, with the status set by the engine, counted per audio so that
// their late stop events leave the status alone.
const quietStops = new WeakMap<Howl, number>();

export function stopQuietly(audio: Howl): void {
  quietStops.set(audio, (quietStops.get(audio) ?? 0) + 1);
  audio.stop();
}

/** Whether a stop event of `audio` is one the engine made itself (and counts it as seen). */
export function takeQuietStop(audio: Howl): boolean {
  const quiet = quietStops.get(audio) ?? 0;
  if (quiet === 0) return false;
  quietStops.set(audio, quiet - 1);
  return true;
}
