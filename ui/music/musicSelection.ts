// Which row of the music list is selected after the list or the playing song changes. Rows of one
// song share `id`; a row stands for one song-exercise link (`id_tema_ejercicio`). The rules read
// the song and link of each row from the kept columns, so that no row becomes an object on the way.
import { musicRowsOf } from './musicRows';
import type { MusicItem } from './types';

/**
 * The selection after the playing song changed: when the selected row is not of the playing song
 * and the list holds a row of it, the first such row (the selection follows continuous play).
 */
export function followPlaying(
  list: readonly MusicItem[],
  selected: MusicItem | null,
  playingId: number | null,
): MusicItem | null {
  if (playingId === null || selected?.id === playingId) return selected;
  const rows = musicRowsOf(list);
  const pos = rows.positionOfSong(playingId);
  return pos < 0 ? selected : rows.at(pos);
}

/**
 * The selection after the list changed. An empty list selects nothing. Otherwise the selection
 * stays when the list holds a row with the selected row's link (the row of the new list is taken,
 * so that the selection shows the link's current values, its marks among them) or a row of the
 * playing song; failing both, the first row is selected. Then the selection follows the playing
 * song as followPlaying says.
 */
export function selectionAfterListChange(
  list: readonly MusicItem[],
  selected: MusicItem | null,
  playingId: number | null,
): MusicItem | null {
  if (list.length === 0) return null;
  const rows = musicRowsOf(list);
  let next: MusicItem | null = rows.at(0);
  if (selected) {
    const sameLink = rows.positionOfLink(selected.id_tema_ejercicio);
    if (sameLink >= 0) next = rows.at(sameLink);
    else if (playingId !== null && rows.positionOfSong(playingId) >= 0) next = selected;
  }
  return followPlaying(list, next, playingId);
}

/**
 * The list with every row of a link given new marks; the other rows are the same objects. When
 * no row has that link the list itself is answered.
 */
export function withMarks(list: readonly MusicItem[], linkId: number, colortema: number): MusicItem[] {
  const rows = musicRowsOf(list);
  const next = rows.withMarks(linkId, colortema);
  return next === rows ? (list as MusicItem[]) : next.asList();
}

/** The position of the first row of the song, or 0 when the list has none. */
export function queueIndexOf(list: readonly MusicItem[], songId: number): number {
  const index = musicRowsOf(list).positionOfSong(songId);
  return index < 0 ? 0 : index;
}
