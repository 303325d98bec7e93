// What the sessions screen keeps while the program runs: leaving the screen and coming back
// shows the same list, selection, items, filters, sizes and scroll positions without a reload.
// Other parts of the program reset the list and selection with clearSessionsCache.
import { create } from 'zustand';
import type { SessionItem, SessionSummary } from './data';

export type ListTextSize = 'sm' | 'md' | 'lg';

export interface ColumnWeights {
  exercise: number;
  song: number;
  performer: number;
}

export const LEFT_PANEL_DEFAULT = 240;
export const LEFT_PANEL_MIN = 160;
export const LEFT_PANEL_MAX = 400;
export const MIN_COLUMN_WEIGHT = 0.5;

export interface KeptSessionsState {
  /** The session list as last loaded; null until a load. */
  sessions: SessionSummary[] | null;
  selected: SessionSummary | null;
  /** The selected session's items; null before they are loaded. */
  items: SessionItem[] | null;
  /** The item whose instruction is shown. */
  focusedId: number | null;
  search: string;
  groupFilter: number | null;
  themeFilter: number | null;
  trashView: boolean;
  objectiveShown: boolean;
  leftWidth: number;
  textSize: ListTextSize;
  weights: ColumnWeights;
  /** Missing-file counts of imported sessions, by session id. */
  importedMissing: Record<number, number>;
  autoSelectDone: boolean;
}

export const initialKeptState = (): KeptSessionsState => ({
  sessions: null,
  selected: null,
  items: null,
  focusedId: null,
  search: '',
  groupFilter: null,
  themeFilter: null,
  trashView: false,
  objectiveShown: true,
  leftWidth: LEFT_PANEL_DEFAULT,
  textSize: 'md',
  weights: { exercise: 1, song: 1, performer: 1 },
  importedMissing: {},
  autoSelectDone: false,
});

export const useKeptSessions = create<KeptSessionsState>()(() => initialKeptState());

/**
 * The scroll positions of the session list and of the item list. They are read when a list is
 * drawn anew and written as the user scrolls, so they live outside the store: scrolling must not
 * draw the screen again.
 */
export const keptScroll = { sessions: 0, items: 0 };

/** Changes one item of the kept list (and so of the shown one), wherever the screen is. */
export function updateKeptItem(id: number, change: Partial<SessionItem>): void {
  useKeptSessions.setState((state) => ({
    items: state.items?.map((item) => (item.id === id ? ({ ...item, ...change } as SessionItem) : item)) ?? null,
  }));
}

/** Changes one session of the kept list and, when it is the selected one, the selection. */
export function updateKeptSession(id: number, change: Partial<SessionSummary>): void {
  useKeptSessions.setState((state) => ({
    sessions: state.sessions?.map((session) => (session.id === id ? { ...session, ...change } : session)) ?? null,
    selected: state.selected?.id === id ? { ...state.selected, ...change } : state.selected,
  }));
}

/**
 * Forgets the kept session list, the selection with its items and focused item, and the list's
 * scroll position, so that the next visit loads the list again and selects its first session.
 * The search text, the filters, the trash view, the sizes and the imported sessions' counts stay.
 */
export function clearSessionsCache(): void {
  useKeptSessions.setState({
    sessions: null,
    selected: null,
    items: null,
    focusedId: null,
    autoSelectDone: false,
  });
  keptScroll.sessions = 0;
}
