// What the parts of the playback engine share: the player state, the load that is live, the
// level that every movement of the volume goes through, and the stops the engine makes itself.
//
// Volumes: every movement but the short stop fade moves the player's volume, so that the slider
// follows it. While the player is muted a movement moves the volume that unmuting restores
// instead, and the audio stays silent: nothing here makes a muted player audible.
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

let loadCounter = 0;
let current: LoadContext | null = null;

/** The id of a load that begins now; every older load stops being live. */
export const nextLoadId = () => ++loadCounter;

export const isLive = (ctx: LoadContext) => ctx.id === loadCounter;

/** The newest load, whose audio (while it has one) is the player's. */
export const liveLoad = () => current;

export function setLiveLoad(ctx: LoadContext): void {
  current = ctx;
}

// ---- The level: the player's volume, or while muted the volume that unmuting restores ---------

export function currentLevel(): number {
  const s = player();
  return s.isMuted ? s.previousVolume : s.appVolume;
}

// While set, changes of the player's volume are not given to the audio (a song on its way out
// keeps fading from what is heard).
let audioVolumeHeld = false;

export const isAudioVolumeHeld = () => audioVolumeHeld;

/** Runs `change` with the player's volume kept from the audio. */
export function withAudioVolumeHeld(change: () => void): void {
  audioVolumeHeld = true;
  try {
    change();
  } finally {
    audioVolumeHeld = false;
  }
}

export function setLevel(volume: number, audio: Howl | null = howlHolder.getHowl()): void {
  const s = player();
  if (s.isMuted) {
    usePlayerStore.setState({ previousVolume: volume });
    return;
  }
  s.setAppVolume(volume);
  if (audio && !audioVolumeHeld && audio.volume() !== volume) audio.volume(volume);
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
