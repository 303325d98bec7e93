// What the music screen keeps between visits: written whenever the screen's values change and
// read when it opens, so that leaving the screen and coming back shows the same list, filters,
// selection, sizes and scroll position without reading the database again.
import { defaultColumnWidths, DETAIL_WIDTH_DEFAULT, type ColumnWidths } from './musicColumns';
import type { MusicItem } from './types';

export interface KeptMusicScreen {
  /** The list shown; null until a list was loaded (or after clearMusicCache). */
  list: MusicItem[] | null;
  star: boolean;
  heart: boolean;
  /** Chosen catalogue collections (`id_nuevo` values). */
  collectionIds: number[];
  /** Chosen personal folders (`personal_collections` ids). */
  folderIds: number[];
  selected: MusicItem | null;
  scrollTop: number;
  columnWidths: ColumnWidths;
  detailWidth: number;
}

const initialKept = (): KeptMusicScreen => ({
  list: null,
  star: false,
  heart: false,
  collectionIds: [],
  folderIds: [],
  selected: null,
  scrollTop: 0,
  columnWidths: defaultColumnWidths(),
  detailWidth: DETAIL_WIDTH_DEFAULT,
});

let kept: KeptMusicScreen = initialKept();

export function keptMusicScreen(): KeptMusicScreen {
  return kept;
}

export function keepMusicScreen(values: Partial<KeptMusicScreen>): void {
  kept = { ...kept, ...values };
}

/**
 * Forgets the kept list, the star and heart filters and the scroll position, so that the next
 * opening loads the list anew. The search text, the chosen collections and folders, the selected
 * row and the sizes stay. Called after a catalogue download, an import of an older database, and
 * after a song was edited, deleted or promoted.
 */
export function clearMusicCache(): void {
  kept = { ...kept, list: null, star: false, heart: false, scrollTop: 0 };
}

/** Back to a first opening in this run (tests). */
export function resetMusicScreenForTests(): void {
  kept = initialKept();
}
