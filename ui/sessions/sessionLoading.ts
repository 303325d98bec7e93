// The sessions screen's reads: the session list for the kept search text, filters and trash view,
// the selected session's items with their missing files, and the four classification lists.
//
// Loads of the list and of the items may overlap (typing, quick clicks): only the answer of the
// latest load of each kind is shown.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getMusicBasePath } from '../music/musicPaths';
import { isSyncRequired } from '../music/musicQueries';
import {
  getAllGroups,
  getAllThematics,
  getSessionItems,
  getSessions,
  getUsedGroups,
  getUsedThematics,
  type SessionGroup,
  type SessionItem,
  type SessionListOptions,
  type SessionSummary,
  type SessionThematic,
} from './data';
import { useKeptSessions } from './keptState';
import { findMissingItems } from './missingItems';

const TAG = '[SessionsScreen]';
const kept = useKeptSessions;

let listLoads = 0;
let itemLoads = 0;

/** The session list for the kept search text, filters and trash view; [] without a catalogue. */
export async function fetchSessionList(): Promise<SessionSummary[]> {
  const state = kept.getState();
  const options: SessionListOptions = { papelera: state.trashView ? 1 : 0 };
  if (state.groupFilter !== null) options.groupId = state.groupFilter;
  if (state.themeFilter !== null) options.tematicaId = state.themeFilter;
  try {
    return await getSessions(state.search, options);
  } catch (reason) {
    if (isSyncRequired(reason)) return [];
    throw reason;
  }
}

export interface Classifications {
  usedGroups: SessionGroup[];
  usedThemes: SessionThematic[];
  allGroups: SessionGroup[];
  allThemes: SessionThematic[];
}

const noClassifications: Classifications = { usedGroups: [], usedThemes: [], allGroups: [], allThemes: [] };

async function fetchClassifications(): Promise<Classifications> {
  const [usedGroups, allGroups, usedThemes, allThemes] = await Promise.all([
    getUsedGroups(),
    getAllGroups(),
    getUsedThematics(),
    getAllThematics(),
  ]);
  return { usedGroups, usedThemes, allGroups, allThemes };
}

export interface SessionLoading {
  /** False once the screen went away: answers that arrive later change only the kept state. */
  mounted: { readonly current: boolean };
  loadingList: boolean;
  /** The ids of the shown items whose audio file is missing. */
  missing: ReadonlySet<number>;
  setMissing: (update: (current: ReadonlySet<number>) => ReadonlySet<number>) => void;
  classifications: Classifications;
  /** Reloads the session list; a failure is logged and keeps the shown list. */
  loadSessionList: () => Promise<void>;
  /** Reloads a session's items and then marks their missing files in the background. */
  loadItems: (sessionId: number) => Promise<void>;
  /** Marks the missing files of the items the screen already shows. */
  markShownMissing: () => void;
  /** Reloads the four classification lists; a failure is logged and keeps the previous ones. */
  loadClassifications: () => Promise<void>;
  /** The same, rejecting when a list cannot be read. */
  reloadClassificationsStrict: () => Promise<void>;
}

export function useSessionLoading(): SessionLoading {
  const set = kept.setState;
  const mounted = useRef(true);
  const [loadingList, setLoadingList] = useState(false);
  const [missing, setMissingState] = useState<ReadonlySet<number>>(new Set());
  const [classifications, setClassifications] = useState<Classifications>(noClassifications);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const setMissing = useCallback((update: (current: ReadonlySet<number>) => ReadonlySet<number>) => {
    if (mounted.current) setMissingState(update);
  }, []);

  const loadSessionList = useCallback(async () => {
    const load = ++listLoads;
    setLoadingList(true);
    try {
      const list = await fetchSessionList();
      if (load === listLoads) set({ sessions: list });
    } catch (reason) {
      console.error(`${TAG} Error cargando sesiones:`, reason);
    } finally {
      if (load === listLoads && mounted.current) setLoadingList(false);
    }
  }, [set]);

  const markMissing = useCallback(async (items: readonly SessionItem[], load: number) => {
    const root = await getMusicBasePath().catch(() => null);
    const found = await findMissingItems(items, root);
    if (load === itemLoads && mounted.current) setMissingState(found);
  }, []);

  const loadItems = useCallback(
    async (sessionId: number) => {
      const load = ++itemLoads;
      try {
        const items = await getSessionItems(sessionId);
        if (load !== itemLoads) return;
        set({ items });
        if (mounted.current) setMissingState(new Set());
        void markMissing(items, load);
      } catch (reason) {
        console.error(`${TAG} Error cargando temas:`, reason);
        if (load === itemLoads) set({ items: [] });
      }
    },
    [set, markMissing],
  );

  const markShownMissing = useCallback(() => {
    const items = kept.getState().items;
    if (items && items.length > 0) void markMissing(items, itemLoads);
  }, [markMissing]);

  const reloadClassificationsStrict = useCallback(async () => {
    const lists = await fetchClassifications();
    if (mounted.current) setClassifications(lists);
  }, []);

  const loadClassifications = useCallback(async () => {
    try {
      await reloadClassificationsStrict();
    } catch (reason) {
      console.error(`${TAG} Error cargando catálogos:`, reason);
    }
  }, [reloadClassificationsStrict]);

  return {
    mounted,
    loadingList,
    missing,
    setMissing,
    classifications,
    loadSessionList,
    loadItems,
    markShownMissing,
    loadClassifications,
    reloadClassificationsStrict,
  };
}
