import { beforeEach, describe, expect, it } from 'vitest';
import type { MusicItem } from '../music/types';
import { durationToSeconds } from './durationToSeconds';
import { initialPlayerFields, usePlayerStore } from './playerStore';
import { formatTime, progressPercent } from './timeText';

const song = (id: number): MusicItem => ({ id, nombre: `tema ${id}` }) as MusicItem;

describe('durationToSeconds', () => {
  it.each<[string | null | undefined, number]>([
    ['03:45', 225],
    ['01:02:05', 3725],
    ['90', 0],
    ['1:2:3:4', 0],
    ['', 0],
    [null, 0],
    [undefined, 0],
    [' 3:05', 185],
    ['-1:30', -30],
    ['4:07 min', 247],
    ['00:00', 0],
    ['75:00', 4500],
  ])('%j is %d', (text, seconds) => {
    expect(durationToSeconds(text)).toBe(seconds);
  });

  it.each(['ab:cd', '3:xx', 'x:1:2', ':30'])('%j has no value', (text) => {
    expect(durationToSeconds(text)).toBeNaN();
  });
});

describe('time texts of the player bar', () => {
  it.each<[number | null | undefined, string]>([
    [null, '0:00'],
    [undefined, '0:00'],
    [0, '0:00'],
    [Number.NaN, '0:00'],
    [5, '0:05'],
    [65.9, '1:05'],
    [4500, '75:00'],
  ])('%j shows %s', (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });

  it.each<[number | null, number | null, number]>([
    [30, 120, 25],
    [0, 0, 0],
    [200, 120, 100],
    [30, Number.NaN, 100],
    [0, Number.NaN, 0],
    [Number.NaN, 120, 0],
  ])('position %j of length %j fills %d %%', (position, length, percent) => {
    expect(progressPercent(position, length)).toBe(percent);
  });
});

describe('usePlayerStore', () => {
  beforeEach(() => {
    usePlayerStore.setState({ ...initialPlayerFields });
  });

  it('raises the play request on every requestPlay, also for the same song', () => {
    const seen: number[] = [];
    const unsubscribe = usePlayerStore.subscribe((s) => seen.push(s.playRequestId));
    const a = song(1);
    usePlayerStore.getState().requestPlay(a);
    usePlayerStore.getState().requestPlay(a);
    unsubscribe();
    expect(seen).toEqual([1, 2]);
    expect(usePlayerStore.getState().currentItem).toBe(a);
  });

  it('keeps the queue as it was when playing began', () => {
    const list = [song(1), song(2)];
    usePlayerStore.getState().setQueue(list);
    list.push(song(3));
    expect(usePlayerStore.getState().queue.map((i) => i.id)).toEqual([1, 2]);
    expect(usePlayerStore.getState().currentIndex).toBe(0);
  });

  it.each([
    // move, repeat mode, queue length, index before, index after, requests raised
    ['next', 'none', 3, 0, 1, 1],
    ['next', 'all', 3, 2, 0, 1],
    ['next', 'none', 0, -1, -1, 0],
    ['next', 'all', 0, -1, -1, 0],
    ['previous', 'none', 3, 0, 0, 0],
    ['previous', 'all', 3, 0, 2, 1],
    ['previous', 'none', 3, 2, 1, 1],
  ] as const)('%s with %s on %d songs from %d goes to %d', (move, mode, length, from, to, raised) => {
    const queue = Array.from({ length }, (_, i) => song(i + 1));
    usePlayerStore.setState({ queue, currentIndex: from, repeatMode: mode, currentProgress: 42 });
    const s = usePlayerStore.getState();
    if (move === 'next') s.playNext();
    else s.playPrevious();
    const after = usePlayerStore.getState();
    expect(after.currentIndex).toBe(to);
    expect(after.playRequestId).toBe(raised);
    if (raised) {
      expect(after.currentItem).toBe(queue[to]);
      expect(after.currentProgress).toBe(0);
    } else {
      expect(after.currentProgress).toBe(42);
    }
  });

  it('past the last song without continuous play leaves the status telling what is heard', () => {
    const queue = [song(1), song(2)];
    usePlayerStore.setState({ queue, currentIndex: 1, currentItem: queue[1], currentStatus: 'playing' });
    const before = usePlayerStore.getState();
    before.playNext();
    const after = usePlayerStore.getState();
    expect(after.currentStatus).toBe('playing');
    expect(after).toEqual(before);
  });

  it('ignores a move asked for while another one is applied', () => {
    const queue = [song(1), song(2), song(3)];
    usePlayerStore.setState({ queue, currentIndex: 0 });
    const unsubscribe = usePlayerStore.subscribe((s, prev) => {
      if (s.playRequestId !== prev.playRequestId) usePlayerStore.getState().playNext();
    });
    usePlayerStore.getState().playNext();
    unsubscribe();
    expect(usePlayerStore.getState().currentIndex).toBe(1);
    expect(usePlayerStore.getState().playRequestId).toBe(1);
    // Once the move is applied, the next press moves again.
    usePlayerStore.getState().playNext();
    expect(usePlayerStore.getState().currentIndex).toBe(2);
  });

  it('mutes and unmutes', () => {
    // Muted without a mute of this run (nothing saved yet): unmuting gives 0.8.
    usePlayerStore.setState({ isMuted: true, appVolume: 0 });
    const s = usePlayerStore.getState();
    s.toggleMute();
    expect(usePlayerStore.getState()).toMatchObject({ isMuted: false, appVolume: 0.8 });

    s.setAppVolume(0.5);
    s.toggleMute();
    expect(usePlayerStore.getState()).toMatchObject({ isMuted: true, appVolume: 0, previousVolume: 0.5 });
    s.toggleMute();
    expect(usePlayerStore.getState()).toMatchObject({ isMuted: false, appVolume: 0.5 });
  });

  it('keeps the repeat fields', () => {
    const s = usePlayerStore.getState();
    expect(s.decrementRepeatCount()).toBe(0);
    s.setRepeatPauseRemaining(3);
    s.setRepeatConfig(2, 5);
    expect(usePlayerStore.getState()).toMatchObject({
      repeatCountRemaining: 2,
      repeatPauseSeconds: 5,
      repeatPauseRemaining: 3,
    });
    expect(s.decrementRepeatCount()).toBe(1);
    s.clearRepeatConfig();
    expect(usePlayerStore.getState()).toMatchObject({
      repeatCountRemaining: 0,
      repeatPauseSeconds: 0,
      repeatPauseRemaining: 0,
    });
    s.setParcialConfig(true, 60, 120, 300);
    s.clearParcialConfig();
    expect(usePlayerStore.getState()).toMatchObject({
      parcialEnabled: false,
      parcialStart: 0,
      parcialEnd: 0,
      originalDuration: 0,
    });
  });
});
