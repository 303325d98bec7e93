// What the music screen shows and keeps for the whole run: the list, the search text, the view,
// the filters, the selection and the sizes live in one store, so that leaving the screen and
// coming back shows them as they were without reading the database again. Other parts of the
// program mark the kept list as out of date with clearMusicCache.
import { create } from 'zustand';
import { defaultColumnWidths, DETAIL_WIDTH_DEFAULT, type ColumnWidths } from './musicColumns';
import type { MusicItem } from './types';

/** "all": catalogue and personal rows; "collections": catalogue only; "personal": personal only. */
export type ViewMode = 'all' | 'collections' | 'personal';

export interface MusicScreenState {
  /** The rows shown: a whole list, the head of one still being read, or none yet. */
  list: MusicItem[];
  /** The rows are a whole list for the filters on view (not a head, not a list still loading). */
  whole: boolean;
  /** The rows are the head of a whole list that is still being read. */
  partial: boolean;
  /** The kept list is out of date: the next opening reads it anew (see clearMusicCache). */
  stale: boolean;
  /** Counts the clearings, so that a load started before one does not count as fresh. */
  clearings: number;
  searchText: string;
  viewMode: ViewMode;
  star: boolean;
  heart: boolean;
  /** Chosen catalogue collections (`id_nuevo` values). */
  collectionIds: number[];
  /** Chosen personal folders (`personal_collections` ids). */
  folderIds: number[];
  selected: MusicItem | null;
  columnWidths: ColumnWidths;
  detailWidth: number;
  setSearchText: (text: string) => void;
  setViewMode: (mode: ViewMode) => void;
}

type KeptValues = Omit<MusicScreenState, 'setSearchText' | 'setViewMode'>;

const initialValues = (): KeptValues => ({
  list: [],
  whole: false,
  partial: false,
  stale: false,
  clearings: 0,
  searchText: '',
  viewMode: 'all',
  star: false,
  heart: false,
  collectionIds: [],
  folderIds: [],
  selected: null,
  columnWidths: defaultColumnWidths(),
  detailWidth: DETAIL_WIDTH_DEFAULT,
});

export const useMusicStore = create<MusicScreenState>()((set) => ({
  ...initialValues(),
  setSearchText: (searchText) => set({ searchText }),
  setViewMode: (viewMode) => set({ viewMode }),
}));

/**
 * The list's scroll position. It is read when the list is drawn anew and written as the user
 * scrolls, so it lives outside the store: scrolling must not draw the screen again.
 */
export const keptScroll = { top: 0 };

/**
 * Marks the kept list as out of date: the next opening reads the list anew, with the star and
 * heart filters off and the scroll position at the top. The search text, the chosen collections
 * and folders, the selected row and the sizes stay. While the screen is open nothing it shows
 * changes; a whole list loaded after this call is fresh again. Called after a catalogue download,
 * an import of an older database, a change of the personal folders, and after a song was edited,
 * deleted or promoted.
 */
export function clearMusicCache(): void {
  useMusicStore.setState((state) => ({ stale: true, clearings: state.clearings + 1 }));
}

/**
 * Prepares the store as the screen opens and says whether the list must be read. A list that is
 * out of date or was not whole when the screen was left is not shown again.
 */
export function openMusicScreen(): { load: boolean; scrollTop: number } {
  const state = useMusicStore.getState();
  if (state.stale) {
    useMusicStore.setState({ list: [], whole: false, partial: false, stale: false, star: false, heart: false });
    keptScroll.top = 0;
    return { load: true, scrollTop: 0 };
  }
  if (!state.whole) {
    useMusicStore.setState({ list: [], partial: false });
    return { load: true, scrollTop: 0 };
  }
  return { load: false, scrollTop: keptScroll.top };
}

/** Back to a first opening in this run (tests). */
export function resetMusicScreenForTests(): void {
  useMusicStore.setState(initialValues());
  keptScroll.top = 0;
}
