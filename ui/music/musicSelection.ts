// Which row of the music list is selected after the list or the playing song changes. Rows of one
// song share `id`; a row stands for one song-exercise link (`id_tema_ejercicio`).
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
  return list.find((row) => row.id === playingId) ?? selected;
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
  let next: MusicItem | null = list[0];
  if (selected) {
    const sameLink = list.find((row) => row.id_tema_ejercicio === selected.id_tema_ejercicio);
    if (sameLink) next = sameLink;
    else if (playingId !== null && list.some((row) => row.id === playingId)) next = selected;
  }
  return followPlaying(list, next, playingId);
}

/**
 * The list with every row of a link given new marks; the other rows are the same objects. When
 * no row has that link the list itself is answered.
 */
export function withMarks(list: readonly MusicItem[], linkId: number, colortema: number): MusicItem[] {
  let changed = false;
  const next = list.map((row) => {
    if (row.id_tema_ejercicio !== linkId) return row;
    changed = true;
    return { ...row, colortema };
  });
  return changed ? next : (list as MusicItem[]);
}

/** The position of the first row of the song, or 0 when the list has none. */
export function queueIndexOf(list: readonly MusicItem[], songId: number): number {
  const index = list.findIndex((row) => row.id === songId);
  return index < 0 ? 0 : index;
}
