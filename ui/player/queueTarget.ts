// Where a move through the queue leads: one pure rule that the store's moves, the bar's
// "Siguiente" and the read ahead of the next song share.
import type { MusicItem } from '../music/types';

/**
 * The position a move of one entry forward (`step` 1) or back (-1) through the queue leads to:
 * past either end it wraps with continuous play, and without it there is nowhere to go (null), as
 * there is not in an empty queue.
 */
export function queueTarget(
  s: { queue: readonly MusicItem[]; currentIndex: number; repeatMode: 'none' | 'all' },
  step: 1 | -1,
): number | null {
  if (s.queue.length === 0) return null;
  const target = s.currentIndex + step;
  const past = step > 0 ? target > s.queue.length - 1 : target < 0;
  if (!past) return target;
  if (s.repeatMode !== 'all') return null;
  return step > 0 ? 0 : s.queue.length - 1;
}
