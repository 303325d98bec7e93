// The sessions screen: the list of sessions with the selected one's objective on the left, its
// items in play order with the focused item's instruction on the right, and the player bar at the
// bottom. Playing an item hands the whole shown list to the player as its queue.
//
// The list, the selection, the items, the filters, the sizes and the scroll positions are kept at
// module level (keptState.ts) and survive leaving the screen; the rest belongs to one visit.
import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { ExerciseInfoModal } from '../catalogue/ExerciseInfoModal';
import { useNotifications } from '../content/notificationsStore';
import { getMusicBasePath, musicFileExists } from '../music/musicPaths';
import { isSyncRequired } from '../music/musicQueries';
import { PlayerBar } from '../player/PlayerBar';
import { usePlayerStore } from '../player/playerStore';
import { fileExists } from '../platform/fileExists';
import { openConfig } from '../platform/store';
import { useDebouncer } from '../shell/debounce';
import { followHorizontalDrag } from '../shell/drag';
import { showToast } from '../shell/toast';
import { listFontSizes, rowHeightFor } from '../styles/theme';
import { useThemeStore } from '../styles/themeStore';
import {
  getAllGroups,
  getAllThematics,
  getPersonalSessionItems,
  getSessionItems,
  getSessions,
  getUsedGroups,
  getUsedThematics,
  markSessionAsViewed,
  todayDate,
  updateItemConsigna,
  updateSessionObjective,
  type SessionGroup,
  type SessionItem,
  type SessionListOptions,
  type SessionSummary,
  type SessionThematic,
} from './data';
import { moveItem, saveItemOrder, withPositions } from './itemReorder';
import {
  LEFT_PANEL_MAX,
  LEFT_PANEL_MIN,
  keptScroll,
  updateKeptItem,
  updateKeptSession,
  useKeptSessions,
} from './keptState';
import { MissingFileModal } from './MissingFileModal';
import { countMissingPersonalFiles, findMissingItems } from './missingItems';
import { useAccountIdentity } from './accountIdentity';
import { LargeNoteEditor } from './LargeNoteEditor';
import { InstructionPanel, ObjectivePanel } from './NotePanels';
import { draftKey, shownNote, useNoteDrafts, type NoteKind } from './noteDrafts';
import { PopupMenu, type PopupMenuEntry } from './PopupMenu';
import { ScheduleSongModal } from './ScheduleSongModal';
import { SessionFormModal, emptySessionFormValues, type SessionFormMode, type SessionFormValues } from './SessionFormModal';
import { SessionItemList } from './SessionItemList';
import { SessionList } from './SessionList';
import { SessionsToolbar } from './SessionsToolbar';
import { useSessionSharing } from './useSessionSharing';
import { isPlayingItem, sessionItemToPlayerItem } from './sessionPlayback';
import {
  formatSessionDate,
  formatTotalDuration,
  isPersonalEntry,
  isReceivedSession,
  itemExerciseLabel,
  itemsTotalSeconds,
  selectionAfterClick,
  shownSessions,
  type ItemSelection,
  type SessionTypeFilter,
} from './sessionView';

export { clearSessionsCache } from './keptState';
export { findMissingItems } from './missingItems';
export { sessionItemToPlayerItem } from './sessionPlayback';

const TAG = '[SessionsScreen]';
const LEFT_WIDTH_KEY = 'sessionLeftPanelWidth';
const SEARCH_DELAY_MS = 300;

const kept = useKeptSessions;
const emptySelection: ItemSelection = { ids: new Set(), anchor: null };

// Loads of the list and of the items may overlap (typing, quick clicks): only the answer of the
// latest load of each kind is shown.
let listLoads = 0;
let itemLoads = 0;

/** The session list for the kept search text, filters and trash view; [] without a catalogue. */
async function fetchSessionList(): Promise<SessionSummary[]> {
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

// The text writes of the two panels. They may finish after the screen was left (a text is
// stored when its field goes away), so they change the kept state, never a visit's.
async function saveObjective(sessionId: number, text: string): Promise<void> {
  try {
    await updateSessionObjective(sessionId, text);
    updateKeptSession(sessionId, { comentario: text });
  } catch (reason) {
    console.error(`${TAG} Error guardando objetivo:`, reason);
    showToast('Error guardando el objetivo', 'error');
    throw reason;
  }
}

// The instruction writes in flight, so that a reader of the stored text can wait for them (the
// panel stores what was typed when its field is left).
let instructionWrites: Promise<unknown> = Promise.resolve();

function saveInstruction(itemId: number, text: string): Promise<void> {
  const write = storeInstruction(itemId, text);
  instructionWrites = Promise.all([instructionWrites, write.catch(() => undefined)]);
  return write;
}

async function storeInstruction(itemId: number, text: string): Promise<void> {
  try {
    await updateItemConsigna(itemId, text);
    updateKeptItem(itemId, { comentario: text });
  } catch (reason) {
    console.error(`${TAG} Error guardando consigna:`, reason);
    showToast('Error guardando la consigna', 'error');
    throw reason;
  }
}

interface Classifications {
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

interface FormState {
  mode: SessionFormMode;
  sessionId: number | null;
  initialValues: SessionFormValues;
  /** A new number for each opening. */
  opening: number;
}

interface MenuState<T> {
  x: number;
  y: number;
  target: T;
}

export function SessionsScreen() {
  const state = useKeptSessions();
  const set = kept.setState;
  const themeFontSize = useThemeStore((s) => s.theme.fontSize);
  const rowHeight = rowHeightFor(themeFontSize) ?? 40;
  const listFontSize = parseInt(listFontSizes[state.textSize], 10);
  const refreshKey = useNotifications((s) => s.sessionsRefreshKey);
  const currentPlayerItem = usePlayerStore((s) => s.currentItem);
  const pauseRemaining = usePlayerStore((s) => s.repeatPauseRemaining);

  const [typeFilter, setTypeFilter] = useState<SessionTypeFilter>('creadas');
  const [receivedOnly, setReceivedOnly] = useState(false);
  const [selection, setSelection] = useState<ItemSelection>(emptySelection);
  const [missing, setMissing] = useState<ReadonlySet<number>>(new Set());
  const [loadingList, setLoadingList] = useState(false);
  const [classifications, setClassifications] = useState<Classifications>(noClassifications);
  // The account's user name (`identity.userName`, the sender's name of a shared session) and
  // its own number.
  const identity = useAccountIdentity();
  const ownNumber = identity.ownNumber;
  const [noteEditor, setNoteEditor] = useState<NoteKind | null>(null);
  const [sessionMenu, setSessionMenu] = useState<MenuState<SessionSummary> | null>(null);
  const [itemMenu, setItemMenu] = useState<MenuState<SessionItem> | null>(null);
  const [form, setForm] = useState<FormState | null>(null);
  const [scheduleItem, setScheduleItem] = useState<SessionItem | null>(null);
  const [missingItem, setMissingItem] = useState<SessionItem | null>(null);
  const [infoItemId, setInfoItemId] = useState<number | null>(null);
  const searchWait = useDebouncer(SEARCH_DELAY_MS);
  const formOpenings = useRef(0);
  const mounted = useRef(true);

  // ---- Loading -------------------------------------------------------------------------------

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
    if (load === itemLoads && mounted.current) setMissing(found);
  }, []);

  const loadItems = useCallback(
    async (sessionId: number) => {
      const load = ++itemLoads;
      try {
        const items = await getSessionItems(sessionId);
        if (load !== itemLoads) return;
        set({ items });
        if (mounted.current) setMissing(new Set());
        void markMissing(items, load);
      } catch (reason) {
        console.error(`${TAG} Error cargando temas:`, reason);
        if (load === itemLoads) set({ items: [] });
      }
    },
    [set, markMissing],
  );

  const loadClassifications = useCallback(async () => {
    try {
      const lists = await fetchClassifications();
      if (mounted.current) setClassifications(lists);
    } catch (reason) {
      console.error(`${TAG} Error cargando catálogos:`, reason);
    }
  }, []);

  // ---- Mount ---------------------------------------------------------------------------------

  useEffect(() => {
    mounted.current = true;
    openConfig()
      .then((store) => store.get<unknown>(LEFT_WIDTH_KEY))
      .then((width) => {
        if (typeof width === 'number' && width >= LEFT_PANEL_MIN && width <= LEFT_PANEL_MAX) {
          set({ leftWidth: width });
        }
      })
      .catch((reason: unknown) => console.error(`${TAG} load leftPanelWidth failed:`, reason));
    void loadClassifications();
    const { sessions, items } = kept.getState();
    if (sessions === null) void loadSessionList();
    if (items && items.length > 0) void markMissing(items, itemLoads);
    return () => {
      mounted.current = false;
      // A search typed just before leaving still loads, so the kept list matches the kept text.
      searchWait.flush();
    };
  }, [set, loadClassifications, loadSessionList, markMissing, searchWait]);

  // Another part of the program changed the sessions (a song added elsewhere, sessions received).
  const seenRefreshKey = useRef(refreshKey);
  useEffect(() => {
    if (seenRefreshKey.current === refreshKey) return;
    seenRefreshKey.current = refreshKey;
    void loadSessionList();
  }, [refreshKey, loadSessionList]);

  // ---- Selecting -----------------------------------------------------------------------------

  const selectSession = useCallback(
    (session: SessionSummary, markViewed = true) => {
      set({ selected: session, focusedId: null, items: null });
      keptScroll.items = 0;
      setSelection(emptySelection);
      setMissing(new Set());
      void loadItems(session.id);
      if (markViewed && isReceivedSession(session, ownNumber) && session.vista_local === 0) {
        updateKeptSession(session.id, { vista_local: 1 });
        markSessionAsViewed(session.id).catch((reason: unknown) =>
          console.error(`${TAG} markSessionAsViewed falló:`, reason),
        );
      }
    },
    [set, loadItems, ownNumber],
  );

  // The first session of the loaded list is selected once, until clearSessionsCache; it is not
  // marked as viewed, since the user has not opened it.
  useEffect(() => {
    if (state.autoSelectDone) return;
    if (state.selected !== null) {
      set({ autoSelectDone: true });
    } else if (!state.trashView && state.sessions && state.sessions.length > 0) {
      set({ autoSelectDone: true });
      selectSession(state.sessions[0], false);
    }
  }, [state.autoSelectDone, state.selected, state.trashView, state.sessions, set, selectSession]);

  const items = state.items ?? [];
  const sharing = useSessionSharing({ identity, selected: state.selected, shownItems: items, showToast });
  const focusedItem = items.find((item) => item.id === state.focusedId) ?? null;

  const focusPlain = useCallback(
    (id: number) => {
      const list = kept.getState().items ?? [];
      const index = list.findIndex((item) => item.id === id);
      set({ focusedId: id });
      setSelection({ ids: new Set([id]), anchor: index >= 0 ? index : null });
    },
    [set],
  );

  const onItemClick = (index: number, event: MouseEvent) => {
    const item = items[index];
    if (!item) return;
    setSelection(
      selectionAfterClick(items, selection, index, {
        toggle: event.ctrlKey || event.metaKey,
        range: event.shiftKey,
      }),
    );
    set({ focusedId: item.id });
  };

  // The focus follows the player through the queue.
  const playingId = items.find((item) => isPlayingItem(item, currentPlayerItem))?.id ?? null;
  const seenPlayingId = useRef(playingId);
  useEffect(() => {
    if (seenPlayingId.current === playingId) return;
    seenPlayingId.current = playingId;
    if (playingId !== null && playingId !== kept.getState().focusedId) focusPlain(playingId);
  }, [playingId, focusPlain]);

  // ---- Imported sessions' missing files ------------------------------------------------------

  useEffect(() => {
    const sessions = state.sessions;
    if (typeFilter === 'creadas' || sessions === null) return;
    let stopped = false;
    void (async () => {
      for (const session of sessions) {
        if (stopped) return;
        if (session.es_itunes !== 1 || kept.getState().importedMissing[session.id] !== undefined) continue;
        let count = 0;
        try {
          count = await countMissingPersonalFiles(await getPersonalSessionItems(session.id));
        } catch {
          count = 0;
        }
        set((s) => ({ importedMissing: { ...s.importedMissing, [session.id]: count } }));
      }
    })();
    return () => {
      stopped = true;
    };
  }, [typeFilter, state.sessions, set]);

  // ---- Toolbar -------------------------------------------------------------------------------

  const onSearch = (text: string) => {
    set({ search: text });
    searchWait.schedule(() => void loadSessionList());
  };

  const onSearchClear = () => {
    searchWait.cancel();
    set({ search: '' });
    void loadSessionList();
  };

  const clearSelection = () => {
    set({ selected: null, focusedId: null, items: null });
    setSelection(emptySelection);
    setMissing(new Set());
  };

  const onToggleTrash = () => {
    set({ trashView: !kept.getState().trashView });
    clearSelection();
    void loadSessionList();
  };

  const chooseFilter = (which: 'groupFilter' | 'themeFilter', id: number) => {
    set({ [which]: kept.getState()[which] === id ? null : id });
    void loadSessionList();
  };

  // ---- Playing -------------------------------------------------------------------------------

  const playItem = async (item: SessionItem) => {
    focusPlain(item.id);
    const addMissing = () => setMissing((current) => new Set(current).add(item.id));
    if (item.source === 'personal') {
      if (!(await fileExists(item.ruta_personal))) {
        addMissing();
        showToast(`Archivo no encontrado: ${item.ruta_personal}`, 'error');
        return;
      }
    } else {
      const root = await getMusicBasePath().catch(() => null);
      if (!root) {
        showToast('Configurá la carpeta de música en el sidebar', 'error');
        return;
      }
      if (!(await musicFileExists(root, item.ubicacion))) {
        addMissing();
        setMissingItem(item);
        return;
      }
    }
    const shown = kept.getState().items ?? [];
    const player = usePlayerStore.getState();
    player.requestPlay(sessionItemToPlayerItem(item));
    player.setQueue(shown.map(sessionItemToPlayerItem));
    const index = shown.findIndex((entry) => entry.id === item.id);
    player.setCurrentIndex(index >= 0 ? index : 0);
  };

  // ---- Reordering ----------------------------------------------------------------------------

  const onDragEnd = async (activeId: number, overId: number | null) => {
    const { selected, items: current } = kept.getState();
    if (selected === null || current === null) return;
    const moved = moveItem(current, activeId, overId);
    if (moved === null) return;
    const numbered = withPositions(moved);
    set({ items: numbered });
    try {
      await saveItemOrder(selected.id, numbered);
    } catch (reason) {
      console.error(`${TAG} Error guardando orden:`, reason);
      showToast('Error guardando el nuevo orden', 'error');
      void loadItems(selected.id);
    }
  };

  // ---- The session form ----------------------------------------------------------------------

  const openForm = (mode: SessionFormMode, sessionId: number | null, initialValues: SessionFormValues) => {
    formOpenings.current += 1;
    setForm({ mode, sessionId, initialValues, opening: formOpenings.current });
  };

  const openNewSession = () => openForm('new', null, emptySessionFormValues());

  const openEditSession = (session: SessionSummary) =>
    openForm('edit', session.id, {
      nombre: session.name ?? '',
      fecha: session.date ? session.date.slice(0, 10) : todayDate(),
      grupoId: session.groupId ?? 0,
      tematicaId: session.tematicaId ?? 0,
      objetivo: session.comentario ?? '',
    });

  const reloadClassificationsStrict = async () => {
    const lists = await fetchClassifications();
    if (mounted.current) setClassifications(lists);
  };

  const afterSave = async (mode: SessionFormMode, id: number) => {
    try {
      const list = await fetchSessionList();
      set({ sessions: list });
      if (mode === 'new') {
        // A new session may fall outside the search or the trash view: it is found unfiltered.
        const row =
          list.find((session) => session.id === id) ??
          (await getSessions('', {})).find((session) => session.id === id);
        if (row) selectSession(row);
        showToast('Sesión creada');
      } else {
        const row = list.find((session) => session.id === id);
        if (row && kept.getState().selected?.id === id) set({ selected: row });
        showToast('Sesión actualizada');
      }
      await reloadClassificationsStrict();
      setForm(null);
    } catch (reason) {
      console.error(`${TAG} Error tras guardar sesión:`, reason);
      showToast('Error guardando la sesión', 'error');
      throw reason;
    }
  };

  // ---- Menus ---------------------------------------------------------------------------------

  const sessionMenuEntries = (session: SessionSummary): PopupMenuEntry[] => [
    { key: 'edit', label: 'Editar', icon: 'ti-edit', onSelect: () => openEditSession(session) },
    { key: 'share', label: 'Compartir', icon: 'ti-share', onSelect: () => void sharing.shareSession(session) },
    { key: 'mail', label: 'Enviar por mail', icon: 'ti-mail', onSelect: () => void sharing.mailSession(session) },
  ];

  const itemMenuEntries = (item: SessionItem): PopupMenuEntry[] => {
    const entries: PopupMenuEntry[] = [
      {
        key: 'play',
        label: 'Reproducir',
        icon: 'ti-player-play',
        color: 'var(--color-primary)',
        onSelect: () => void playItem(item),
      },
      { key: 'send', label: 'Enviar música', icon: 'ti-share', onSelect: () => sharing.sendItemSong(item) },
    ];
    entries.push({
      key: 'info',
      label: 'Info del ejercicio',
      icon: 'ti-info-circle',
      onSelect: () => void openExerciseInfo(item),
    });
    if (item.source !== 'personal') {
      entries.push({
        key: 'schedule',
        label: 'Programar canción',
        icon: 'ti-clock',
        color: '#A855F7',
        onSelect: () => setScheduleItem(item),
      });
    }
    return entries;
  };

  // "Info del ejercicio": the item becomes the focused and only selected one (the anchor stays),
  // and the dialog opens once the instruction writes under way (the panel stores its text when
  // it is left) have ended, so that its own write of the instruction comes after them. It
  // appends to the text the panel shows.
  const openExerciseInfo = async (item: SessionItem) => {
    set({ focusedId: item.id });
    setSelection((current) => ({ ids: new Set([item.id]), anchor: current.anchor }));
    await instructionWrites;
    if (mounted.current) setInfoItemId(item.id);
  };

  const infoItem = infoItemId === null ? null : (items.find((item) => item.id === infoItemId) ?? null);

  const onInfoConsignaUpdate = async (text: string) => {
    const itemId = infoItemId ?? kept.getState().focusedId;
    if (itemId === null) return;
    try {
      await updateItemConsigna(itemId, text);
    } catch (reason) {
      console.error(`${TAG} Error guardando consigna (info):`, reason);
      showToast('Error guardando la consigna', 'error');
      throw reason;
    }
    // The panel and the list show the stored text, which holds what was being typed.
    updateKeptItem(itemId, { comentario: text });
    useNoteDrafts.getState().dropDraft(draftKey('instruction', itemId));
  };

  const closeSessionMenu = useCallback(() => setSessionMenu(null), []);
  const closeItemMenu = useCallback(() => setItemMenu(null), []);

  // ---- Splitter ------------------------------------------------------------------------------

  const startSplitter = (event: MouseEvent) => {
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = kept.getState().leftWidth;
    const clamp = (width: number) => Math.min(LEFT_PANEL_MAX, Math.max(LEFT_PANEL_MIN, width));
    followHorizontalDrag(
      startX,
      (dx) => set({ leftWidth: clamp(startWidth + dx) }),
      () => {
        const width = kept.getState().leftWidth;
        openConfig()
          .then((store) => store.set(LEFT_WIDTH_KEY, width))
          .catch((reason: unknown) => console.error(`${TAG} persist leftPanelWidth failed:`, reason));
      },
    );
  };

  // ---- Drawing -------------------------------------------------------------------------------

  const shown = shownSessions(state.sessions ?? [], typeFilter, receivedOnly, ownNumber);
  const selected = state.selected;
  const headerParts = selected
    ? [
        formatSessionDate(selected.date) === '—' ? '' : formatSessionDate(selected.date),
        selected.groupName ?? '',
        selected.thematicName ?? '',
      ].filter((part) => part !== '')
    : [];

  return (
    <div className="flex h-full min-h-0 w-full flex-col" data-testid="sessions-screen">
      <SessionsToolbar
        search={state.search}
        onSearch={onSearch}
        onSearchClear={onSearchClear}
        groups={classifications.usedGroups}
        groupFilter={state.groupFilter}
        onGroup={(id) => chooseFilter('groupFilter', id)}
        themes={classifications.usedThemes}
        themeFilter={state.themeFilter}
        onTheme={(id) => chooseFilter('themeFilter', id)}
        trashView={state.trashView}
        onToggleTrash={onToggleTrash}
        typeFilter={typeFilter}
        onTypeFilter={setTypeFilter}
        receivedOnly={receivedOnly}
        onToggleReceived={() => setReceivedOnly(!receivedOnly)}
        textSize={state.textSize}
        onTextSize={(textSize) => set({ textSize })}
        onNewSession={openNewSession}
        hasSelection={state.selected !== null}
        onMailSession={() => state.selected && void sharing.mailSession(state.selected)}
        onShareSession={() => state.selected && void sharing.shareSession(state.selected)}
        pendingCount={sharing.pendingCount}
        onReceivedSessions={() => void sharing.openReceived()}
      />
      <div className="flex min-h-0 flex-1">
        <div className="flex min-h-0 shrink-0 flex-col" style={{ width: state.leftWidth }}>
          <div className="border-b-[0.5px] border-border px-[10px] py-[6px] text-[11px] text-text-muted" data-testid="sessions-total">
            Total: {formatTotalDuration(itemsTotalSeconds(items))}
          </div>
          <SessionList
            sessions={shown}
            selectedId={selected?.id ?? null}
            loading={loadingList}
            trashView={state.trashView}
            rowHeight={rowHeight}
            fontSize={listFontSize}
            ownNumber={ownNumber}
            importedMissing={state.importedMissing}
            initialScroll={keptScroll.sessions}
            onScroll={(top) => {
              keptScroll.sessions = top;
            }}
            onSelect={(session) => selectSession(session)}
            onMenu={(session, event) => setSessionMenu({ x: event.clientX, y: event.clientY, target: session })}
          />
          <ObjectivePanel
            session={selected}
            shown={state.objectiveShown}
            onToggleShown={() => set({ objectiveShown: !state.objectiveShown })}
            fontSize={listFontSize}
            onSave={saveObjective}
            onExpand={() => setNoteEditor('objective')}
          />
        </div>
        <div
          title="Arrastrar para redimensionar"
          onMouseDown={startSplitter}
          className="w-[4px] shrink-0 cursor-col-resize bg-border hover:bg-primary-mid"
        />
        <div className="flex min-h-0 min-w-0 flex-1 flex-col">
          <div className="truncate border-b-[0.5px] border-border px-[10px] py-[6px] text-[12px]" data-testid="session-header">
            <span className="font-semibold text-text">{selected ? (selected.name ?? '').trim() : 'Seleccioná una sesión'}</span>
            {headerParts.map((part) => (
              <span key={part} className="text-text-muted">
                {' · '}
                {part}
              </span>
            ))}
          </div>
          {selected === null ? (
            <div className="flex flex-1 flex-col items-center justify-center gap-[8px] text-text-hint">
              <i className="ti ti-playlist text-[32px]" aria-hidden="true" />
              <span className="text-[12px]">Seleccioná una sesión</span>
            </div>
          ) : state.items === null ? (
            <div className="flex-1" />
          ) : (
            <SessionItemList
              items={items}
              rowHeight={rowHeight}
              fontSize={listFontSize}
              weights={state.weights}
              onWeightsChange={(weights) => set({ weights })}
              playingId={playingId}
              selection={selection}
              missing={missing}
              pauseRemaining={pauseRemaining}
              initialScroll={keptScroll.items}
              onScroll={(top) => {
                keptScroll.items = top;
              }}
              onItemClick={onItemClick}
              onPlay={(item) => void playItem(item)}
              onMenu={(item, event) => setItemMenu({ x: event.clientX, y: event.clientY, target: item })}
              onDragEnd={(activeId, overId) => void onDragEnd(activeId, overId)}
            />
          )}
          <InstructionPanel
            item={focusedItem}
            fontSize={listFontSize}
            onSave={saveInstruction}
            onExpand={() => setNoteEditor('instruction')}
          />
        </div>
      </div>
      <PlayerBar />

      {sharing.dialogs}
      {sessionMenu && (
        <PopupMenu
          x={sessionMenu.x}
          y={sessionMenu.y}
          entries={sessionMenuEntries(sessionMenu.target)}
          onClose={closeSessionMenu}
          testId="session-menu-popup"
        />
      )}
      {itemMenu && (
        <PopupMenu
          x={itemMenu.x}
          y={itemMenu.y}
          entries={itemMenuEntries(itemMenu.target)}
          onClose={closeItemMenu}
          testId="item-menu-popup"
        />
      )}
      {form && (
        <SessionFormModal
          key={form.opening}
          isOpen
          onClose={() => setForm(null)}
          mode={form.mode}
          sessionId={form.sessionId}
          initialValues={form.initialValues}
          allTipoClases={classifications.allGroups}
          allTematicas={classifications.allThemes}
          onTipoClasesChanged={loadClassifications}
          onTematicasChanged={loadClassifications}
          onSaved={(id) => afterSave(form.mode, id)}
        />
      )}
      <ScheduleSongModal
        isOpen={scheduleItem !== null}
        item={scheduleItem}
        onClose={() => setScheduleItem(null)}
        onSuccess={() => {
          const current = kept.getState().selected;
          if (current) void loadItems(current.id);
        }}
      />
      {noteEditor === 'objective' && selected && (
        <LargeNoteEditor
          title={`Objetivo — ${selected.name ?? ''}`}
          initialText={shownNote('objective', selected.id, selected.comentario)}
          width={700}
          height={500}
          minTextHeight={320}
          fontSize={listFontSize}
          resizable
          testId="objective-editor"
          onCancel={() => setNoteEditor(null)}
          onSave={async (text) => {
            await saveObjective(selected.id, text);
            useNoteDrafts.getState().dropDraft(draftKey('objective', selected.id));
            setNoteEditor(null);
            showToast('Objetivo guardado');
          }}
        />
      )}
      {noteEditor === 'instruction' && focusedItem && !isPersonalEntry(focusedItem) && (
        <LargeNoteEditor
          title={itemExerciseLabel(focusedItem) === '—' ? 'Consigna' : itemExerciseLabel(focusedItem)}
          initialText={shownNote('instruction', focusedItem.id, focusedItem.comentario)}
          width={600}
          height={440}
          minTextHeight={280}
          fontSize={listFontSize}
          resizable={false}
          testId="instruction-editor"
          onCancel={() => setNoteEditor(null)}
          onSave={async (text) => {
            await saveInstruction(focusedItem.id, text);
            useNoteDrafts.getState().dropDraft(draftKey('instruction', focusedItem.id));
            setNoteEditor(null);
            showToast('Consigna guardada');
          }}
        />
      )}
      <ExerciseInfoModal
        isOpen={infoItem !== null}
        onClose={() => setInfoItemId(null)}
        scheduleItem={infoItem}
        consignaText={infoItem ? shownNote('instruction', infoItem.id, infoItem.comentario) : ''}
        onConsignaUpdate={onInfoConsignaUpdate}
        showConsignaButton={infoItem !== null && !isPersonalEntry(infoItem)}
      />
      <MissingFileModal
        isOpen={missingItem !== null}
        item={missingItem}
        onClose={() => setMissingItem(null)}
        onSuccess={() => {
          showToast('Archivo agregado correctamente');
          const current = kept.getState().selected;
          if (current) void loadItems(current.id);
        }}
      />
    </div>
  );
}

export default SessionsScreen;
