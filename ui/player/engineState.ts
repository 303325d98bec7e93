// What the parts of the playback engine share: the player state, the load that is live, the
// audio's level with the one movement that may hold it, and the stops the engine makes itself.
//
// Volumes: the player's volume (the slider) is the user's own. No movement of the volume (slow
// start, end fade, manual fade-out, stop fade) ever changes it: a movement holds the audio's level
// while it runs, one at a time, and when it lets go the audio goes back to the user's volume. While
// the player is muted the audio stays silent and a movement only keeps its level for later.
import type { Howl } from 'howler';
import { howlHolder } from './howlHolder';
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
  /** The next play event resumes after a pause (no jump to the range start). */
  resumesAfterPause: boolean;
  /** The end of the current pass through the song was handled. */
  endHandled: boolean;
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

// The movement that holds the audio's level, with the level it gives the audio while unmuted.
let hold: { audio: Howl; level: number } | null = null;

function writeAudio(audio: Howl, level: number): void {
  const volume = player().isMuted ? 0 : level;
  if (audio.volume() !== volume) audio.volume(volume);
}

/** A movement sets the level of `audio`: from now on changes of the user's volume do not reach it. */
export function holdLevel(audio: Howl, level: number): void {
  hold = { audio, level };
  writeAudio(audio, level);
}

/**
 * The movement that held the level of `audio` lets go. With `giveBack` the audio takes the user's
 * volume again; without it the level stays where the movement left it (another movement takes
 * over, or the audio is about to be released).
 */
export function releaseLevel(audio: Howl | null, giveBack: boolean): void {
  if (hold && (audio === null || hold.audio === audio)) hold = null;
  if (giveBack && audio) writeAudio(audio, userVolume());
}

/** The level of `audio` as heard while unmuted: a movement's level, else the user's volume. */
export function levelHeard(audio: Howl): number {
  return hold && hold.audio === audio ? hold.level : userVolume();
}

/** The user's volume or the mute changed: the current audio follows unless a movement holds it. */
export function followUserVolume(): void {
  const audio = howlHolder.getHowl();
  if (!audio) return;
  writeAudio(audio, hold && hold.audio === audio ? hold.level : userVolume());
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
