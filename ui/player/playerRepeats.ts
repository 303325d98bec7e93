// A song's repeats: after each pass but the last the song plays again, at once or after a pause
// counted down second by second. Anything that changes the status during that pause (the pause
// button among them) cancels the repeat at the next second.
import type { MusicItem } from '../music/types';
import { player, type Timer } from './engineState';

export const REPEAT_PAUSE_TICK_MS = 1000;

/** Plays the song again from its start (the engine's load, as a repeat). */
type Replay = (item: MusicItem) => void;

interface RepeatPause {
  timer: Timer | null;
  replay: Replay;
}

let repeatPause: RepeatPause | null = null;

/** Whether a pause before a repeat is counting down. */
export function isRepeatPauseActive(): boolean {
  return repeatPause !== null;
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
    repeatPause = { timer: null, replay };
    runRepeatPause(repeatPause);
  } else {
    replayCurrent(replay);
  }
}
