// The music screen's search box text and its view, kept for the whole run so that both are as
// the user left them when the screen is opened again.
import { create } from 'zustand';

/** "all": catalogue and personal rows; "collections": catalogue only; "personal": personal only. */
export type ViewMode = 'all' | 'collections' | 'personal';

export interface MusicSearchState {
  searchText: string;
  viewMode: ViewMode;
  setSearchText: (text: string) => void;
  setViewMode: (mode: ViewMode) => void;
}

export const useMusicStore = create<MusicSearchState>()((set) => ({
  searchText: '',
  viewMode: 'all',
  setSearchText: (searchText) => set({ searchText }),
  setViewMode: (viewMode) => set({ viewMode }),
}));
