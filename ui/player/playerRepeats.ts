// A song's repeats: after each pass but the last the song plays again, at once or after a pause
// counted down second by second, which the player bar can hold and go on with.
import type { MusicItem } from '../music/types';
import { player, type Timer } from './engineState';

export const REPEAT_PAUSE_TICK_MS = 1000;

/** Plays the song again from its start (the engine's load, as a repeat). */
type Replay = (item: MusicItem) => void;

interface RepeatPause {
  timer: Timer | null;
  held: boolean;
  replay: Replay;
}

let repeatPause: RepeatPause | null = null;

/** Whether a pause before a repeat is counting down or held. */
export function isRepeatPauseActive(): boolean {
  return repeatPause !== null;
}

export function isRepeatPauseHeld(): boolean {
  return repeatPause?.held === true;
}

export function cancelRepeatPause(): void {
  const pause = repeatPause;
  repeatPause = null;
  if (pause?.timer) clearInterval(pause.timer);
  if (player().repeatPauseRemaining !== 0) player().setRepeatPauseRemaining(0);
}

function replayCurrent(replay: Replay): void {
  cancelRepeatPause();
  const s = player();
  if (s.currentStatus === 'playing' && s.currentItem) replay(s.currentItem);
}

function runRepeatPause(pause: RepeatPause): void {
  pause.timer = setInterval(() => {
    const s = player();
    if (s.currentStatus !== 'playing') {
      cancelRepeatPause();
      return;
    }
    const left = s.repeatPauseRemaining - 1;
    if (left <= 0) replayCurrent(pause.replay);
    else s.setRepeatPauseRemaining(left);
  }, REPEAT_PAUSE_TICK_MS);
}

/**
 * The end of a pass with repeats left: counts one off and plays the song again, after the pause
 * the song asks for.
 */
export function startRepeat(replay: Replay): void {
  const s = player();
  s.decrementRepeatCount();
  if (s.repeatPauseSeconds > 0) {
    cancelRepeatPause();
    s.setRepeatPauseRemaining(s.repeatPauseSeconds);
    repeatPause = { timer: null, held: false, replay };
    runRepeatPause(repeatPause);
  } else {
    replayCurrent(replay);
  }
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

/** Ends a held pause before a repeat: the player's status changed to something but paused. */
export function endHeldRepeatPause(): void {
  if (repeatPause?.held) cancelRepeatPause();
}
