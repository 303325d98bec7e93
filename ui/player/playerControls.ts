// What the player bar's controls do: each press is one event of the engine's machine
// (engineMachine.ts), which decides what it means given whatever it interrupts. Kept apart from
// the bar so that the engine's tests can press them too.
import { dispatch, player, whenStopFadeOver } from './engineState';

/** The play and pause button. */
export function togglePlay(): void {
  dispatch({ type: 'toggle' });
}

/**
 * The stop button: ends any load in flight for good, fades the audio out from what is heard and
 * releases it (a running fade-out or slow start ends in that fade), and goes idle, unless another
 * song was asked for during the fade. Answers when the fade is over.
 */
export function stopPlayer(): Promise<void> {
  const over = whenStopFadeOver();
  dispatch({ type: 'stop' });
  return over;
}

/**
 * "Siguiente": the next song of the queue. Past the last entry without continuous play there is
 * nothing to move to: a song that plays goes on, and a load in flight ends for good (idle).
 */
export function playNextFromBar(): void {
  dispatch({ type: 'next' });
}

/** "Anterior": the song before in the queue. */
export function playPreviousFromBar(): void {
  dispatch({ type: 'previous' });
}

/**
 * A catalogue song was deleted: it leaves the queue (what plays keeps its place), and when it is
 * the player's song its load ends for good, its audio is released at once and the player goes
 * idle with no current song. Answers whether it was the player's song.
 */
export function forgetDeletedSong(songId: number): boolean {
  const mine = player().currentItem?.id === songId;
  dispatch({ type: 'deleted', songId });
  return mine;
}

/** "Ir al segundo 20": second 20, or half the length of a shorter song. */
export function jumpToTwenty(): void {
  dispatch({ type: 'jump20' });
}

/** Seeks to a fraction (held within 0 and 1) of the length. */
export function seekToFraction(fraction: number): void {
  dispatch({ type: 'seekFraction', fraction });
}

/** The volume slider, 0 to 100: moving it above 0 ends the mute. */
export function setVolumeFromSlider(value: number): void {
  dispatch({ type: 'slider', value });
}
