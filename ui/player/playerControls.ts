// What the player bar's controls do. Kept apart from the bar so that the engine's tests can press
// them too.
import { dropPlayIntents, isLive, isLoadInFlight, liveLoad, loadCounterNow } from './engineState';
import { howlHolder } from './howlHolder';
import { END_FADE_LEAD_SECONDS, END_FADE_PHASE1_STEPS } from './envelope';
import {
  cancelManualFadeOut,
  cutStopFade,
  dispatch,
  envelopeNow,
  isManualFadeOutActive,
  isStopFadeActive,
  letGo,
  stopWithFade,
} from './playerFades';
import { isRepeatPauseActive } from './playerRepeats';
import { endLoads } from './playerService';
import { queueTarget, usePlayerStore } from './playerStore';
import { secondsOrZero } from './timeText';

const JUMP_SECONDS = 20;

/** The play and pause button. */
export function togglePlay(): void {
  if (isManualFadeOutActive()) {
    cancelManualFadeOut();
    return;
  }
  // During the pause before a repeat the song has ended and the button shows "Pausar": it pauses,
  // which cancels the repeat at the countdown's next second, instead of starting the song under it.
  if (isRepeatPauseActive()) {
    usePlayerStore.getState().setCurrentStatus('paused');
    return;
  }
  // During a stop fade the button still shows "Pausar": the fading audio goes silent at once, and
  // a song asked for meanwhile (a change of song) waits paused at its start instead of playing.
  if (isStopFadeActive()) {
    const ctx = liveLoad();
    if (ctx && isLive(ctx) && !ctx.settled) ctx.startPaused = true;
    cutStopFade();
    return;
  }
  const audio = howlHolder.getHowl();
  const s = usePlayerStore.getState();
  if (!audio) {
    const item = s.currentItem ?? s.selectedItem;
    if (!item) return;
    dropPlayIntents();
    s.requestPlay(item);
    return;
  }
  if (audio.playing()) {
    audio.pause();
    return;
  }
  // After the end of the song or of its range, or a fade-out: again from the start (of the range).
  const ctx = liveLoad();
  if (ctx && ctx.howl === audio && ctx.passOver) audio.seek(ctx.partial ? ctx.start : 0);
  audio.play();
}

/**
 * The stop button: ends any load in flight for good, fades the audio out from what is heard and
 * releases it (a running fade-out or slow start ends in that fade), and goes idle, unless another
 * song was asked for during the fade.
 */
export async function stopPlayer(): Promise<void> {
  // A running fade-out ends in the stop fade, from the level it reached (it never rises again).
  const pressed = endLoads();
  await stopWithFade();
  if (loadCounterNow() !== pressed) return;
  const s = usePlayerStore.getState();
  s.setCurrentStatus(null);
  s.setCurrentProgress(0);
}

/**
 * "Siguiente": the next song of the queue. Past the last entry without continuous play there is
 * nothing to move to: a song that plays goes on, and a load in flight ends for good (idle).
 */
export function playNextFromBar(): void {
  // The user's move wins over a play whose file a screen is still checking.
  dropPlayIntents();
  const s = usePlayerStore.getState();
  const atEnd = s.queue.length > 0 && queueTarget(s, 1) === null;
  if (!atEnd) {
    s.playNext();
    return;
  }
  if (!isLoadInFlight()) return;
  endLoads();
  void stopWithFade();
  s.setCurrentStatus(null);
  s.setCurrentProgress(0);
}

/** "Anterior": the song before in the queue. */
export function playPreviousFromBar(): void {
  dropPlayIntents();
  usePlayerStore.getState().playPrevious();
}

/**
 * A catalogue song was deleted: it leaves the queue (what plays keeps its place), and when it is
 * the player's song its load ends for good, its audio is released at once and the player goes
 * idle with no current song. Answers whether it was the player's song.
 */
export function forgetDeletedSong(songId: number): boolean {
  const s = usePlayerStore.getState();
  s.removeFromQueue(songId);
  if (s.currentItem?.id !== songId) return false;
  endLoads();
  letGo();
  s.setCurrentItem(null);
  s.stopPlayback();
  return true;
}

// Seeks to `target` seconds of the song, or of the range in a partial play.
// An audio on its way out (its stop fade) is not moved.
function seekTo(target: number): void {
  const audio = howlHolder.getHowl();
  if (!audio || isStopFadeActive()) return;
  const s = usePlayerStore.getState();
  const position = s.parcialEnabled ? s.parcialStart + target : target;
  audio.seek(position);
  s.setCurrentProgress(target);
  // In a range with an end fade the level is the one the new position calls for: the full level
  // before the fade's last 20 s, inside them the fade's course at that point.
  const ctx = liveLoad();
  if (!ctx || ctx.howl !== audio || !s.parcialEnabled || s.parcialEnd <= 0 || s.originalDuration === s.parcialEnd) return;
  const movement = envelopeNow().movement?.kind;
  if (movement !== undefined && movement !== 'endFade1' && movement !== 'endFade2') return;
  const fadeStart = s.parcialEnd - END_FADE_LEAD_SECONDS;
  if (position < fadeStart) {
    ctx.endFadeMark = false;
    dispatch({ type: 'seek', endFadeStep: null });
    return;
  }
  ctx.endFadeMark = true;
  dispatch({ type: 'seek', endFadeStep: Math.floor(((position - fadeStart) * END_FADE_PHASE1_STEPS) / END_FADE_LEAD_SECONDS) });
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
