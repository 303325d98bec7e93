// The audio player: its state, its engine and its bar.
export { usePlayerStore, initialPlayerFields } from './playerStore';
export type { PlayerFields, PlayerState, PlayerStatus, RepeatMode } from './playerStore';
export { durationToSeconds } from './durationToSeconds';
export { howlHolder, initPlayerService, loadAndPlay } from './playerService';
export { cancelManualFadeOut, isManualFadeOutActive, startManualFadeOut, stopWithFade } from './playerFades';
export { forgetDeletedSong } from './playerControls';
export { startPlay, type PlayStart } from './playStart';
export { keptMusicRoot, musicRoot } from './musicRoot';
export { PlayerBar } from './PlayerBar';
export { formatTime } from './timeText';
