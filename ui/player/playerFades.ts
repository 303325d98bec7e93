// The engine's volume movements: the short fade when one song gives way to another, the slow
// start, the fade that ends a range of a song, and the manual fade-out. One movement holds the
// audio's level at a time (engineState.ts): a fade that goes down takes over from a running slow
// start at the level heard and only goes down, and none of them moves the player's volume.
import type { Howl } from 'howler';
import { create } from 'zustand';
import {
  holdLevel,
  levelHeard,
  player,
  releaseLevel,
  stopQuietly,
  userVolume,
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
 * Fades the playing audio out over 1.5 s from what is heard and releases it; answers when done.
 * Without a playing audio it releases whatever is loaded at once. Callers that arrive during a
 * fade wait for the same one. A slow start, an end fade or a manual fade-out that runs ends here:
 * the stop fade takes over from the level they reached.
 */
export function stopWithFade(): Promise<void> {
  endMovements();
  if (stopFade) return stopFade;
  const audio = howlHolder.getHowl();
  if (!audio || !audio.playing()) {
    releaseLevel(null, false);
    howlHolder.cleanup();
    return Promise.resolve();
  }
  // The audio's own volume: 0 while muted, so a muted song is released at the first step.
  const heard = audio.volume();
  holdLevel(audio, heard);
  stopFade = new Promise<void>((resolve) => {
    let step = 0;
    const timer = setInterval(() => {
      step += 1;
      const volume = heard * (1 - step / STOP_FADE_STEPS);
      if (step >= STOP_FADE_STEPS || volume <= 0) {
        clearInterval(timer);
        stopFade = null;
        releaseLevel(audio, false);
        howlHolder.cleanup();
        resolve();
        return;
      }
      holdLevel(audio, volume);
    }, STOP_FADE_PERIOD_MS);
  });
  return stopFade;
}

/**
 * Ends every movement of the volume without a fade and without giving the volume back: the slow
 * start, the end fade and the manual fade-out. Used before a stop fade and when the player lets
 * go of its audio at once.
 */
export function endMovements(): void {
  endSlowStart(false);
  stopEndFadeTimer();
  endManualFade();
}

// ---- Slow start --------------------------------------------------------------------------------

interface SlowStart {
  audio: Howl;
  step: number;
  steps: number;
  period: number;
  timer: Timer | null;
}

let slowStart: SlowStart | null = null;

function runSlowStart(state: SlowStart): void {
  state.timer = setInterval(() => {
    if (howlHolder.getHowl() !== state.audio) {
      endSlowStart(false);
      return;
    }
    if (!state.audio.playing()) {
      if (state.timer) clearInterval(state.timer);
      state.timer = null;
      return;
    }
    state.step += 1;
    // The target is the user's volume as it is now: a move of the slider meanwhile is followed.
    const target = userVolume();
    holdLevel(state.audio, Math.min(target, (state.step * target) / state.steps));
    if (state.step >= state.steps) endSlowStart(true);
  }, state.period);
}

/** Raises the current audio from silence to the user's volume over `seconds`, in steps of 100 ms. */
export function startSlowStart(seconds: number): void {
  endSlowStart(false);
  const audio = howlHolder.getHowl();
  if (!audio) return;
  if (userVolume() <= 0 || seconds <= 0) {
    releaseLevel(audio, true);
    return;
  }
  holdLevel(audio, 0);
  const steps = Math.max(1, Math.round(seconds * SLOW_START_STEPS_PER_SECOND));
  slowStart = { audio, step: 0, steps, period: (seconds * 1000) / steps, timer: null };
  runSlowStart(slowStart);
}

/** Whether a slow start is on its way up (running or paused). */
export function isSlowStartActive(): boolean {
  return slowStart !== null && slowStart.step < slowStart.steps;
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

/**
 * Ends a slow start. With `giveBack` (it reached its end) the audio takes the user's volume;
 * without it the level stays where the slow start left it, for the fade that takes over.
 */
function endSlowStart(giveBack: boolean): void {
  const state = slowStart;
  if (!state) return;
  slowStart = null;
  if (state.timer) clearInterval(state.timer);
  releaseLevel(state.audio, giveBack && howlHolder.getHowl() === state.audio);
}

// ---- End fade of a range -----------------------------------------------------------------------

let endFadeTimer: Timer | null = null;

function stopEndFadeTimer(): void {
  if (endFadeTimer) clearInterval(endFadeTimer);
  endFadeTimer = null;
}

/**
 * Lowers the audio from the level heard to 0.02 over 20 s, then to 0 over 2 s, never raising it.
 * A slow start that still runs ends at the level it reached. The next song plays at the user's
 * volume again.
 */
export function startEndFade(): void {
  if (endFadeTimer) return;
  const audio = howlHolder.getHowl();
  if (!audio || !audio.playing()) return;
  const from = levelHeard(audio);
  if (from <= 0) return;
  endSlowStart(false);
  endManualFade();
  holdLevel(audio, from);
  let level = from;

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
      level = Math.min(level, volumeAt(step));
      holdLevel(audio, level);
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

/**
 * The end of a pass through the song: the movement that held the audio lets go; the silent audio
 * takes the user's volume again if it is played once more.
 */
export function endOfPass(audio: Howl | null): void {
  endSlowStart(false);
  stopEndFadeTimer();
  releaseLevel(audio, false);
}

// ---- Manual fade-out ---------------------------------------------------------------------------

let manualFade: { timer: Timer; audio: Howl } | null = null;

export function isManualFadeOutActive(): boolean {
  return manualFade !== null;
}

function endManualFade(): Howl | null {
  const fade = manualFade;
  if (!fade) return null;
  clearInterval(fade.timer);
  manualFade = null;
  useEngineFlags.setState({ manualFadeOutActive: false });
  return fade.audio;
}

/**
 * Fades the current audio out over at most 20 s from the level heard (taking over from a slow
 * start or an end fade), then stops it (it stays loaded, at its start) and sets the player idle.
 * The player's volume stays the user's; a move of the slider meanwhile is faded from where it is
 * put.
 */
export function startManualFadeOut(): void {
  if (manualFade) return;
  const audio = howlHolder.getHowl();
  if (!audio) return;
  const from = levelHeard(audio);
  if (from <= 0) return;
  endSlowStart(false);
  stopEndFadeTimer();
  holdLevel(audio, from);
  let level = from;
  let user = userVolume();
  let tick = 0;
  const timer = setInterval(() => {
    if (howlHolder.getHowl() !== audio) {
      cancelManualFadeOut();
      return;
    }
    if (userVolume() !== user) {
      user = userVolume();
      level = user;
    }
    tick += 1;
    const next =
      tick <= MANUAL_FADE_LINEAR_TICKS ? level - from / MANUAL_FADE_LINEAR_TICKS : level - level / 20;
    level = Math.max(0, next);
    holdLevel(audio, level);
    if (next <= MANUAL_FADE_SILENT || tick >= MANUAL_FADE_MAX_TICKS) {
      endManualFade();
      stopQuietly(audio);
      player().setCurrentStatus(null);
      player().setCurrentProgress(0);
      // Stopped and silent: the audio is back at the user's volume for when it plays again.
      releaseLevel(audio, true);
    }
  }, MANUAL_FADE_PERIOD_MS);
  manualFade = { timer, audio };
  useEngineFlags.setState({ manualFadeOutActive: true });
}

/** Stops a running manual fade-out; the audio goes back to the user's volume. */
export function cancelManualFadeOut(): void {
  const audio = endManualFade();
  if (audio) releaseLevel(audio, howlHolder.getHowl() === audio);
}
