// The engine's volume movements carried out: the envelope machine (envelope.ts) decides, this
// module feeds it the events of one audio (its timer's ticks, its pauses and plays, the controls,
// the user's volume) and carries its effects out on that audio. One envelope, one timer, one audio.
import type { Howl } from 'howler';
import { create } from 'zustand';
import {
  initialEnvelope,
  levelOf,
  stepEnvelope,
  type Envelope,
  type EnvelopeEffect,
  type EnvelopeEvent,
} from './envelope';
import { player, userVolume, writeAudio, type Timer } from './engineState';
import { howlHolder } from './howlHolder';

export {
  END_FADE_LEAD_SECONDS,
  END_FADE_PHASE1_STEPS,
  END_FADE_TAIL_SECONDS,
  STOP_FADE_PERIOD_MS,
  STOP_FADE_STEPS,
} from './envelope';

// ---- Engine flags the player bar shows --------------------------------------------------------

interface EngineFlags {
  manualFadeOutActive: boolean;
}

/** The engine's own state that the player bar shows. */
export const useEngineFlags = create<EngineFlags>()(() => ({ manualFadeOutActive: false }));

// ---- The envelope of the current audio --------------------------------------------------------

let env: Envelope = initialEnvelope(0, false);
let owner: Howl | null = null;
let timer: Timer | null = null;
let stopFade: { audio: Howl; promise: Promise<void>; resolve: () => void } | null = null;
let manualFadeDone: (audio: Howl) => void = () => undefined;

/** What the engine does when a manual fade-out has faded its audio out. */
export function onManualFadeDone(handler: (audio: Howl) => void): void {
  manualFadeDone = handler;
}

/** The envelope as it stands (the tests and the engine read it). */
export const envelopeNow = (): Envelope => env;

/** The level heard from the current audio: 0 while muted. */
export const levelHeard = (): number => levelOf(env);

function setTimer(period: number | null): void {
  if (timer) clearInterval(timer);
  timer = null;
  if (period !== null) timer = setInterval(() => dispatch({ type: 'tick' }), period);
}

function finishStopFade(): void {
  const fade = stopFade;
  if (!fade) return;
  stopFade = null;
  if (owner === fade.audio) owner = null;
  if (howlHolder.getHowl() === fade.audio) howlHolder.cleanup();
  fade.resolve();
}

function apply(audio: Howl | null, effect: EnvelopeEffect): void {
  switch (effect.type) {
    case 'level':
      if (audio) writeAudio(audio, effect.value);
      return;
    case 'timer':
      setTimer(effect.period);
      return;
    case 'manualFadeDone':
      if (audio) {
        manualFadeDone(audio);
        // Stopped and silent: the audio is back at the user's volume for when it plays again.
        writeAudio(audio, levelOf(env));
      }
      return;
    case 'stopFadeDone':
      finishStopFade();
      return;
  }
}

/** Feeds one event to the envelope and carries out what it answers. */
export function dispatch(event: EnvelopeEvent): void {
  // A tick of an audio already let go of (released by a load or a deletion) ends the timer.
  if (event.type === 'tick' && (owner === null || howlHolder.getHowl() !== owner)) {
    setTimer(null);
    if (stopFade) finishStopFade();
    return;
  }
  const result = stepEnvelope(env, event);
  env = result.env;
  const audio = owner;
  for (const effect of result.effects) apply(audio, effect);
  const fading = env.movement?.kind === 'manualFade';
  if (useEngineFlags.getState().manualFadeOutActive !== fading) useEngineFlags.setState({ manualFadeOutActive: fading });
}

/**
 * The envelope belongs to a new audio from now on, at the full level or, with a slow start to
 * come, at silence. Answers the volume the audio starts at.
 */
export function attachEnvelope(audio: Howl, silent: boolean): number {
  setTimer(null);
  owner = audio;
  env = { ...initialEnvelope(userVolume(), player().isMuted), share: silent ? 0 : 1 };
  if (useEngineFlags.getState().manualFadeOutActive) useEngineFlags.setState({ manualFadeOutActive: false });
  return levelOf(env);
}

/** The audio the envelope belongs to. */
export const envelopeAudio = (): Howl | null => owner;

/** The user's volume or the mute changed: the level heard follows at once. */
export function followUserVolume(): void {
  dispatch({ type: 'volume', user: userVolume(), muted: player().isMuted });
}

// ---- Stop fade ---------------------------------------------------------------------------------

/**
 * Fades the playing audio out over 1.5 s from what is heard and releases it; answers when done.
 * Without a playing audio it releases whatever is loaded at once. Callers that arrive during a
 * fade wait for the same one. Whatever movement runs ends here: the stop fade takes over from the
 * level it reached.
 */
export function stopWithFade(): Promise<void> {
  if (stopFade) return stopFade.promise;
  const audio = howlHolder.getHowl();
  if (!audio || !audio.playing() || owner !== audio) {
    letGo();
    return Promise.resolve();
  }
  let resolve: () => void = () => undefined;
  const promise = new Promise<void>((done) => {
    resolve = done;
  });
  stopFade = { audio, promise, resolve };
  dispatch({ type: 'stopFade' });
  return promise;
}

/** Whether a stop fade runs. */
export const isStopFadeActive = (): boolean => stopFade !== null;

/** Ends a running stop fade at once: the audio is released now. */
export function cutStopFade(): void {
  if (!stopFade) return;
  setTimer(null);
  env = { ...env, movement: null, share: 0 };
  finishStopFade();
}

/**
 * Lets go of the current audio at once: every movement ends without a fade, the audio and its URL
 * are released. Used when nothing plays and when the player's song is deleted.
 */
export function letGo(): void {
  setTimer(null);
  env = { ...env, movement: null, paused: false };
  owner = null;
  if (useEngineFlags.getState().manualFadeOutActive) useEngineFlags.setState({ manualFadeOutActive: false });
  howlHolder.cleanup();
  if (stopFade) finishStopFade();
}

// ---- Manual fade-out ---------------------------------------------------------------------------

export function isManualFadeOutActive(): boolean {
  return env.movement?.kind === 'manualFade' && owner !== null;
}

/**
 * Fades the current audio out over at most 20 s from the level heard (taking over from a slow
 * start or an end fade), then stops it (it stays loaded, at its start) and sets the player idle.
 * Refused while the user's volume is 0. A song paused, or over, ends at once. The player's volume
 * stays the user's; a move of the slider meanwhile is faded from where it is put.
 */
export function startManualFadeOut(): void {
  const audio = howlHolder.getHowl();
  if (!audio || owner !== audio || player().appVolume <= 0) return;
  dispatch({ type: 'manualFadeOut', silent: !audio.playing() });
}

/** Stops a running manual fade-out; the audio goes back to the user's volume. */
export function cancelManualFadeOut(): void {
  dispatch({ type: 'cancelManualFadeOut' });
}
