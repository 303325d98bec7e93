// The engine's volume movements: the short fade when one song gives way to another, the slow
// start, the fade that ends a range of a song, and the manual fade-out.
import type { Howl } from 'howler';
import { create } from 'zustand';
import {
  currentLevel,
  liveLoad,
  player,
  setLevel,
  stopQuietly,
  withAudioVolumeHeld,
  type Timer,
} from './engineState';
import { howlHolder } from './howlHolder';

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

// ---- Engine flags the player bar shows --------------------------------------------------------

interface EngineFlags {
  manualFadeOutActive: boolean;
}

/** The engine's own state that the player bar shows. */
export const useEngineFlags = create<EngineFlags>()(() => ({ manualFadeOutActive: false }));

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
  withAudioVolumeHeld(() => {
    finishSlowStart();
    cancelManualFadeOut();
  });
  stopEndFadeTimer();
  const audio = howlHolder.getHowl();
  // The audio is on its way out: an end it reaches during the fade must not start a repeat or
  // the next song.
  const current = liveLoad();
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

export function pauseSlowStart(): void {
  if (slowStart?.timer) {
    clearInterval(slowStart.timer);
    slowStart.timer = null;
  }
}

export function resumeSlowStart(): void {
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

// ---- End fade of a range -----------------------------------------------------------------------

let endFadeTimer: Timer | null = null;
let endFadeSavedVolume: number | null = null;

/** Gives back the volume that the last end fade began from, once. */
export function restoreEndFadeVolume(): void {
  if (endFadeSavedVolume === null) return;
  const saved = endFadeSavedVolume;
  endFadeSavedVolume = null;
  setLevel(saved);
}

function stopEndFadeTimer(): void {
  if (endFadeTimer) clearInterval(endFadeTimer);
  endFadeTimer = null;
}

/**
 * Lowers the volume to 0.02 over 20 s, then to 0 over 2 s. The volume it began from is given back
 * by the next load.
 */
export function startEndFade(): void {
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
