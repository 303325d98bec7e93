// The player's queue as a snapshot of the list the user played from. A list kept by columns (the
// music screen's) is read-only, so the snapshot is that list itself: its columns and positions,
// with each entry made a `MusicItem` only when the player reaches it. Any other list is copied.
import { isKeptList, musicRowsOf } from '../music/musicRows';
import type { MusicItem } from '../music/types';

/** The queue for a list, as it is at this moment. */
export function queueSnapshot(list: readonly MusicItem[]): MusicItem[] {
  return isKeptList(list) ? (list as MusicItem[]) : [...list];
}

/**
 * The queue without every entry of a catalogue song, and how many of them stood before `index`
 * and whether the entry at `index` was one; null when the queue has none.
 */
export function queueWithoutSong(
  queue: readonly MusicItem[],
  songId: number,
  index: number,
): { queue: MusicItem[]; before: number; currentGone: boolean } | null {
  const rows = musicRowsOf(queue);
  const gone = (pos: number) => !rows.personal(pos) && rows.id(pos) === songId;
  if (rows.findPosition(gone) < 0) return null;
  let before = 0;
  for (let pos = 0; pos < Math.min(index, rows.length); pos++) if (gone(pos)) before += 1;
  const rest = rows.filter((pos) => !gone(pos));
  return {
    queue: isKeptList(queue) ? rest.asList() : rest.toArray(),
    before,
    currentGone: index >= 0 && index < rows.length && gone(index),
  };
}
