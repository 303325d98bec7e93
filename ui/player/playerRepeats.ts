// A song's repeats: after each pass but the last the song plays again, at once or after a pause
// counted down second by second. The engine's machine (engineMachine.ts) counts them; anything
// that changes the status during that pause (the pause button among them) cancels the repeat at
// the next second.
import { engineNow } from './engineState';

export { REPEAT_PAUSE_TICK_MS } from './engineMachine';

/** Whether a pause before a repeat is counting down. */
export const isRepeatPauseActive = (): boolean => engineNow().repeatPause;
