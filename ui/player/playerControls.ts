// What the player bar's controls do. Kept apart from the bar so that the engine's tests can press
// them too.
import { howlHolder } from './howlHolder';
import { cancelManualFadeOut, isManualFadeOutActive, stopWithFade } from './playerFades';
import { holdRepeatPause, isRepeatPauseActive, isRepeatPauseHeld, resumeRepeatPause } from './playerRepeats';
import { usePlayerStore } from './playerStore';
import { secondsOrZero } from './timeText';

const JUMP_SECONDS = 20;

/** The play and pause button. */
export function togglePlay(): void {
  if (isManualFadeOutActive()) {
    cancelManualFadeOut();
    return;
  }
  // During the pause before a repeat the song has ended: the button holds the countdown or goes
  // on with it, instead of starting the song again under it.
  if (isRepeatPauseActive()) {
    if (isRepeatPauseHeld()) resumeRepeatPause();
    else holdRepeatPause();
    return;
  }
  const audio = howlHolder.getHowl();
  const s = usePlayerStore.getState();
  if (!audio) {
    const item = s.currentItem ?? s.selectedItem;
    if (item) s.requestPlay(item);
    return;
  }
  if (audio.playing()) audio.pause();
  else audio.play();
}

/**
 * The stop button: fades the audio out from what is heard and releases it (a running fade-out ends
 * in that fade, its volume given back), and goes idle.
 */
export async function stopPlayer(): Promise<void> {
  await stopWithFade();
  const s = usePlayerStore.getState();
  s.setCurrentStatus(null);
  s.setCurrentProgress(0);
}

// Seeks to `target` seconds of the song, or of the range in a partial play.
function seekTo(target: number): void {
  const audio = howlHolder.getHowl();
  if (!audio) return;
  const s = usePlayerStore.getState();
  audio.seek(s.parcialEnabled ? s.parcialStart + target : target);
  s.setCurrentProgress(target);
}

/** "Ir al segundo 20": second 20, or half the length of a shorter song. */
export function jumpToTwenty(): void {
  if (!howlHolder.getHowl()) return;
  const length = secondsOrZero(usePlayerStore.getState().currentDuration);
  seekTo(length < JUMP_SECONDS ? length / 2 : JUMP_SECONDS);
}

/** Seeks to a fraction (held within 0 and 1) of the length. */
export function seekToFraction(fraction: number): void {
  if (!howlHolder.getHowl()) return;
  const held = Math.min(1, Math.max(0, Number.isFinite(fraction) ? fraction : 0));
  seekTo(held * secondsOrZero(usePlayerStore.getState().currentDuration));
}

/** The volume slider, 0 to 100: moving it above 0 ends the mute. */
export function setVolumeFromSlider(value: number): void {
  const s = usePlayerStore.getState();
  if (s.isMuted && value > 0) usePlayerStore.setState({ isMuted: false });
  s.setAppVolume(value / 100);
}
