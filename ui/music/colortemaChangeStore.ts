// The announcement of a change of favourite marks: the detail panel writes the marks of a link
// and announces them here; the music screen applies them to its list and clears the announcement.
import { create } from 'zustand';

export interface ColortemaChange {
  id_tema_ejercicio: number;
  /** The new marks as text ("0" to "3"). */
  colortema: string;
}

export interface ColortemaChangeState {
  lastChange: ColortemaChange | null;
  notifyChange: (linkId: number, colortema: string) => void;
  clearChange: () => void;
}

export const useColortemaChangeStore = create<ColortemaChangeState>()((set) => ({
  lastChange: null,
  notifyChange: (linkId, colortema) =>
    set({ lastChange: { id_tema_ejercicio: linkId, colortema } }),
  clearChange: () => set({ lastChange: null }),
}));
