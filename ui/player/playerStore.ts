// The one player's whole state. Screens read it through selector hooks and start playback by
// putting a song into it with a play request; the playback engine (playerService.ts) watches it
// and is the only code that touches audio.
import { create } from 'zustand';
import type { MusicItem } from '../music/types';
import { queueSnapshot, queueWithoutSong } from './queueSnapshot';
import { queueTarget } from './queueTarget';

export { queueTarget } from './queueTarget';

/**
 * null is idle (nothing loaded, stopped by the user, or a song ended with nothing to follow);
 * "loading" means a load has begun; "playing", "paused" and "stopped" are what the audio reported.
 */
export type PlayerStatus = null | 'loading' | 'playing' | 'paused' | 'stopped' | 'ended';

export type RepeatMode = 'none' | 'all';

export interface PlayerFields {
  /** The song being played or last played; the engine loads it on every play request. */
  currentItem: MusicItem | null;
  /** The row selected in the music list. */
  selectedItem: MusicItem | null;
  /** Raised by every play request. */
  playRequestId: number;
  currentStatus: PlayerStatus;
  /** Seconds; in a partial play, seconds since the range start. */
  currentProgress: number | null;
  /** Seconds of the song, or of the range in a partial play. */
  currentDuration: number | null;
  /** The audio's volume, 0..1; fades move it. */
  appVolume: number;
  /** False until the first load, which takes the settings' default volume. */
  hasPlayedOnce: boolean;
  isMuted: boolean;
  /** The volume that unmuting restores. */
  previousVolume: number;
  /** "all" is continuous play through the queue, wrapping at both ends. */
  repeatMode: RepeatMode;
  /**
   * The list the user played from, as it was at that moment. A list of the music screen stays by
   * columns (queueSnapshot.ts): each entry is read as a `MusicItem` when indexed.
   */
  queue: MusicItem[];
  currentIndex: number;
  parcialEnabled: boolean;
  /** Range start in the file, seconds. */
  parcialStart: number;
  /** Range end in the file, seconds. */
  parcialEnd: number;
  /** The song's whole length as its length text gives it. */
  originalDuration: number;
  /** Further plays of the current song still to come. */
  repeatCountRemaining: number;
  /** Seconds of silence before each repeat. */
  repeatPauseSeconds: number;
  /** Seconds left of the running pause before a repeat. */
  repeatPauseRemaining: number;
}

export interface PlayerActions {
  requestPlay: (item: MusicItem) => void;
  setCurrentItem: (item: MusicItem | null) => void;
  setSelectedItem: (item: MusicItem | null) => void;
  setQueue: (list: MusicItem[]) => void;
  setCurrentIndex: (index: number) => void;
  /**
   * Takes every entry of a catalogue song out of the queue. The current entry keeps its place;
   * when it is one of those taken out, the index stays just before the gap, so that "Siguiente"
   * goes on with the song that followed it.
   */
  removeFromQueue: (songId: number) => void;
  playNext: () => void;
  playPrevious: () => void;
  toggleRepeat: () => void;
  toggleMute: () => void;
  setAppVolume: (volume: number) => void;
  setHasPlayedOnce: (value: boolean) => void;
  setCurrentStatus: (status: PlayerStatus) => void;
  setCurrentProgress: (seconds: number | null) => void;
  setCurrentDuration: (seconds: number | null) => void;
  stopPlayback: () => void;
  setParcialConfig: (enabled: boolean, start: number, end: number, wholeLength: number) => void;
  clearParcialConfig: () => void;
  /** Sets the count and the pause seconds; a running pause is left as it is. */
  setRepeatConfig: (count: number, pauseSeconds: number) => void;
  /** count = max(0, count - 1); answers the new count. */
  decrementRepeatCount: () => number;
  clearRepeatConfig: () => void;
  setRepeatPauseRemaining: (seconds: number) => void;
}

export type PlayerState = PlayerFields & PlayerActions;

export const initialPlayerFields: PlayerFields = {
  currentItem: null,
  selectedItem: null,
  playRequestId: 0,
  currentStatus: null,
  currentProgress: null,
  currentDuration: null,
  appVolume: 0.3,
  hasPlayedOnce: false,
  isMuted: false,
  previousVolume: 0.8,
  repeatMode: 'none',
  queue: [],
  currentIndex: -1,
  parcialEnabled: false,
  parcialStart: 0,
  parcialEnd: 0,
  originalDuration: 0,
  repeatCountRemaining: 0,
  repeatPauseSeconds: 0,
  repeatPauseRemaining: 0,
};

// Set while playNext or playPrevious applies its move: a subscriber that reacts to the move by
// asking for another one is ignored, so that one press moves one entry.
let movingInQueue = false;

export const usePlayerStore = create<PlayerState>()((set, get) => {
  // Moves to the queue's entry at `target` and asks for it to be played.
  const moveTo = (target: number) => {
    movingInQueue = true;
    try {
      set({ currentProgress: 0 });
      const { queue, playRequestId } = get();
      set({ currentIndex: target, currentItem: queue[target], playRequestId: playRequestId + 1 });
    } finally {
      movingInQueue = false;
    }
  };

  return {
    ...initialPlayerFields,

    requestPlay: (item) => set((s) => ({ currentItem: item, playRequestId: s.playRequestId + 1 })),
    setCurrentItem: (item) => set({ currentItem: item }),
    setSelectedItem: (item) => set({ selectedItem: item }),
    setQueue: (list) => set({ queue: queueSnapshot(list), currentIndex: 0 }),
    setCurrentIndex: (index) => set({ currentIndex: index }),
    removeFromQueue: (songId) => {
      const { queue, currentIndex } = get();
      const without = queueWithoutSong(queue, songId, currentIndex);
      if (!without) return;
      const shifted = currentIndex - without.before;
      set({ queue: without.queue, currentIndex: without.currentGone ? shifted - 1 : shifted });
    },

    playNext: () => {
      if (movingInQueue) return;
      // Past the last entry without continuous play there is nothing to move to. The audio that
      // plays (if any) goes on, so the status is left as it is: it keeps telling what is heard.
      const target = queueTarget(get(), 1);
      if (target !== null) moveTo(target);
    },

    playPrevious: () => {
      if (movingInQueue) return;
      const target = queueTarget(get(), -1);
      if (target !== null) moveTo(target);
    },

    toggleRepeat: () => set((s) => ({ repeatMode: s.repeatMode === 'all' ? 'none' : 'all' })),

    toggleMute: () =>
      set((s) =>
        s.isMuted
          ? { appVolume: s.previousVolume, isMuted: false }
          : { previousVolume: s.appVolume, appVolume: 0, isMuted: true },
      ),

    setAppVolume: (volume) => set({ appVolume: volume }),
    setHasPlayedOnce: (value) => set({ hasPlayedOnce: value }),
    setCurrentStatus: (status) => set({ currentStatus: status }),
    setCurrentProgress: (seconds) => set({ currentProgress: seconds }),
    setCurrentDuration: (seconds) => set({ currentDuration: seconds }),
    stopPlayback: () => set({ currentStatus: null, currentProgress: 0 }),

    setParcialConfig: (enabled, start, end, wholeLength) =>
      set({
        parcialEnabled: enabled,
        parcialStart: start,
        parcialEnd: end,
        originalDuration: wholeLength,
      }),
    clearParcialConfig: () =>
      set({ parcialEnabled: false, parcialStart: 0, parcialEnd: 0, originalDuration: 0 }),

    setRepeatConfig: (count, pauseSeconds) =>
      set({ repeatCountRemaining: count, repeatPauseSeconds: pauseSeconds }),
    decrementRepeatCount: () => {
      const next = Math.max(0, get().repeatCountRemaining - 1);
      set({ repeatCountRemaining: next });
      return next;
    },
    clearRepeatConfig: () =>
      set({ repeatCountRemaining: 0, repeatPauseSeconds: 0, repeatPauseRemaining: 0 }),
    setRepeatPauseRemaining: (seconds) => set({ repeatPauseRemaining: seconds }),
  };
});
