// The engine's volume movements as the player bar and the other parts ask for them: the stop
// fade, the manual fade-out and its cancelling. The envelope machine (envelope.ts), inside the
// engine's machine (engineMachine.ts), decides every level; these only feed it the requests.
import { manualFadeOutActive } from './engineMachine';
import { dispatch, engineNow, whenStopFadeOver } from './engineState';

export { useEngineFlags } from './engineState';
export {
  END_FADE_LEAD_SECONDS,
  END_FADE_PHASE1_STEPS,
  END_FADE_TAIL_SECONDS,
  STOP_FADE_PERIOD_MS,
  STOP_FADE_STEPS,
} from './envelope';

/**
 * Fades the playing audio out over 1.5 s from what is heard and releases it; answers when done.
 * Without a playing audio it releases whatever is loaded at once. Callers that arrive during a
 * fade wait for the same one. Whatever movement runs ends here: the stop fade takes over from the
 * level it reached.
 */
export function stopWithFade(): Promise<void> {
  const over = whenStopFadeOver();
  dispatch({ type: 'stopFade' });
  return over;
}

/** Whether a stop fade runs. */
export const isStopFadeActive = (): boolean => engineNow().stopFade !== null;

export const isManualFadeOutActive = (): boolean => manualFadeOutActive(engineNow());

/**
 * Fades the current audio out over at most 20 s from the level heard (taking over from a slow
 * start or an end fade), then stops it (it stays loaded, at its start) and sets the player idle.
 * Refused while the user's volume is 0. A song paused, or over, ends at once. The player's volume
 * stays the user's; a move of the slider meanwhile is faded from where it is put.
 */
export function startManualFadeOut(): void {
  dispatch({ type: 'fadeOut' });
}

/** Stops a running manual fade-out; the audio goes back to the user's volume. */
export function cancelManualFadeOut(): void {
  dispatch({ type: 'cancelFadeOut' });
}
