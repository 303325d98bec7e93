// The audio player: its state, its engine and its bar.
export { usePlayerStore, initialPlayerFields } from './playerStore';
export type { PlayerFields, PlayerState, PlayerStatus, RepeatMode } from './playerStore';
export { durationToSeconds } from './durationToSeconds';
export {
  cancelManualFadeOut,
  howlHolder,
  initPlayerService,
  isManualFadeOutActive,
  loadAndPlay,
  startManualFadeOut,
  stopWithFade,
} from './playerService';
export { PlayerBar } from './PlayerBar';
export { formatTime } from './timeText';
