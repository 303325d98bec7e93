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
import {
  ItunesImportModal,
  WINAMP_RUTA,
  WinampImportModal,
  WinampRescanModal,
  getCollectionByRuta,
} from '../personal';
import { PlayerBar } from '../player/PlayerBar';
import { musicRoot, startPlay } from '../player';
import { usePlayerStore } from '../player/playerStore';
import { fileExists } from '../platform/fileExists';
import { openConfig } from '../platform/store';
import { useTranslation } from '../i18n';
import { useDebouncer } from '../shell/debounce';
import { followHorizontalDrag } from '../shell/drag';
import { showToast } from '../shell/toast';
import { listFontSizes, rowHeightFor } from '../styles/theme';
import { useThemeStore } from '../styles/themeStore';
import {
  duplicateSession,
  getPersonalSessionItems,
  getSessions,
  markSessionAsViewed,
  removeItemFromSession,
  removePersonalItemFromSession,
  setSessionTrash,
  todayDate,
  updateItemConsigna,
  type SessionItem,
  type SessionSummary,
} from './data';
import { FileCheckModal, checkItemFiles, type MissingFileEntry } from './FileCheckModal';
import { copyItemToSession, copyItemsToSession } from './itemCopies';
import { moveItem, saveItemOrder, withPositions } from './itemReorder';
import { itemMenuEntries } from './itemMenu';
import {
  LEFT_PANEL_MAX,
  LEFT_PANEL_MIN,
  keptScroll,
  updateKeptItem,
  updateKeptSession,
  useKeptSessions,
} from './keptState';
import { MissingFileModal } from './MissingFileModal';
import { MultiSelectionBar } from './MultiSelectionBar';
import { countMissingPersonalFiles } from './missingItems';
import { useAccountIdentity } from './accountIdentity';
import { InstructionPanel, ObjectivePanel } from './NotePanels';
import { NoteEditors } from './NoteEditors';
import { draftKey, shownNote, useNoteDrafts, type NoteKind } from './noteDrafts';
import { instructionWritesDone, saveInstruction, saveObjective } from './noteWrites';
import { PopupMenu } from './PopupMenu';
import { RenameItemDialog } from './RenameItemDialog';
import { ScheduleSongModal } from './ScheduleSongModal';
import { SessionFormModal, emptySessionFormValues, type SessionFormMode, type SessionFormValues } from './SessionFormModal';
import { SessionItemList } from './SessionItemList';
import { SessionList } from './SessionList';
import { fetchSessionList, useSessionLoading } from './sessionLoading';
import { sessionMenuEntries } from './sessionMenu';
import { SessionsToolbar } from './SessionsToolbar';
import { useSessionExport } from './useSessionExport';
import { useSessionSharing } from './useSessionSharing';
import { isPlayingItem, sessionItemToPlayerItem } from './sessionPlayback';
import {
  formatSessionDate,
  formatTotalDuration,
  isPersonalEntry,
  isReceivedSession,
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

/** Items to copy into the session a new-session form creates. */
interface PendingItems {
  items: readonly SessionItem[];
  /** They are the multi-selection (else the one item of an item menu). */
  fromSelection: boolean;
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
  const { t } = useTranslation();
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
  const loading = useSessionLoading();
  const { mounted, missing, setMissing, classifications, loadSessionList, loadItems, loadClassifications, markShownMissing } =
    loading;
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
  const [importDialog, setImportDialog] = useState<'itunes' | 'winamp' | 'winampRescan' | null>(null);
  const [renameItem, setRenameItem] = useState<SessionItem | null>(null);
  const [fileCheck, setFileCheck] = useState<readonly MissingFileEntry[] | null>(null);
  const searchWait = useDebouncer(SEARCH_DELAY_MS);
  const formOpenings = useRef(0);
  // The items the open new-session form is to receive. Taken once: a form whose later steps
  // failed and that saves again does not add them a second time.
  const pendingAdds = useRef<PendingItems | null>(null);

  // ---- Mount ---------------------------------------------------------------------------------

  useEffect(() => {
    openConfig()
      .then((store) => store.get<unknown>(LEFT_WIDTH_KEY))
      .then((width) => {
        if (typeof width === 'number' && width >= LEFT_PANEL_MIN && width <= LEFT_PANEL_MAX) {
          set({ leftWidth: width });
        }
      })
      .catch((reason: unknown) => console.error(`${TAG} load leftPanelWidth failed:`, reason));
    void loadClassifications();
    if (kept.getState().sessions === null) void loadSessionList();
    markShownMissing();
    return () => {
      // A search typed just before leaving still loads, so the kept list matches the kept text.
      searchWait.flush();
    };
  }, [set, loadClassifications, loadSessionList, markShownMissing, searchWait]);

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
      setMissing(() => new Set());
      void loadItems(session.id);
      if (markViewed && isReceivedSession(session, ownNumber) && session.vista_local === 0) {
        updateKeptSession(session.id, { vista_local: 1 });
        markSessionAsViewed(session.id).catch((reason: unknown) =>
          console.error(`${TAG} markSessionAsViewed falló:`, reason),
        );
      }
    },
    [set, loadItems, ownNumber, setMissing],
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
  const exporting = useSessionExport({ selected: state.selected, shownItems: items, showToast });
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
    setMissing(() => new Set());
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
    // Stop or another play while the file is checked (a slow drive takes a while) wins.
    await startPlay({
      item: sessionItemToPlayerItem(item),
      check: async () => {
        if (item.source === 'personal') {
          if (await fileExists(item.ruta_personal)) return true;
          addMissing();
          showToast(t('sessions.archivo_no_encontrado_ruta', 'Archivo no encontrado: {{path}}', { path: item.ruta_personal }), 'error');
          return false;
        }
        const root = await musicRoot().catch(() => null);
        if (!root) {
          showToast(t('sessions.configurar_carpeta_musica', 'Configurá la carpeta de música en el sidebar'), 'error');
          return false;
        }
        if (await musicFileExists(root, item.ubicacion)) return true;
        addMissing();
        setMissingItem(item);
        return false;
      },
      queue: () => {
        const shown = kept.getState().items ?? [];
        const index = shown.findIndex((entry) => entry.id === item.id);
        return { list: shown.map(sessionItemToPlayerItem), index: index >= 0 ? index : 0 };
      },
    });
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
      showToast(t('sessions.error_guardando_orden', 'Error guardando el nuevo orden'), 'error');
      void loadItems(selected.id);
    }
  };

  // ---- The session form ----------------------------------------------------------------------

  const openForm = (
    mode: SessionFormMode,
    sessionId: number | null,
    initialValues: SessionFormValues,
    pending: PendingItems | null = null,
  ) => {
    formOpenings.current += 1;
    pendingAdds.current = pending;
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

  const afterSave = async (mode: SessionFormMode, id: number) => {
    try {
      const fromSelection = pendingAdds.current?.fromSelection === true;
      const added = mode === 'new' ? await addPendingItems(id) : 0;
      const list = await fetchSessionList();
      set({ sessions: list });
      if (mode === 'new') {
        // A new session may fall outside the search or the trash view: it is found unfiltered.
        const row =
          list.find((session) => session.id === id) ??
          (await getSessions('', {})).find((session) => session.id === id);
        if (row) selectSession(row);
        if (added === null) showToast(t('sessions.multiseleccion.toast_creada_sin_temas', 'Sesión creada, pero no se pudieron agregar los temas'), 'error');
        else if (fromSelection) showToast(t('sessions.multiseleccion.toast_creada_nueva', 'Sesión nueva creada con {{count}} temas', { count: added }));
        else showToast(t('sessions.sesion_creada', 'Sesión creada'));
      } else {
        const row = list.find((session) => session.id === id);
        if (row && kept.getState().selected?.id === id) set({ selected: row });
        showToast(t('sessions.sesion_actualizada', 'Sesión actualizada'));
      }
      await loading.reloadClassificationsStrict();
      setForm(null);
    } catch (reason) {
      console.error(`${TAG} Error tras guardar sesión:`, reason);
      showToast(t('sessions.error_guardando_sesion', 'Error guardando la sesión'), 'error');
      throw reason;
    }
  };

  // Copies the pending items into the new session: how many were added, or null when a write
  // failed. The session stays created either way, so this never makes the form's save fail.
  const addPendingItems = async (sessionId: number): Promise<number | null> => {
    const pending = pendingAdds.current;
    pendingAdds.current = null;
    if (pending === null) return 0;
    try {
      return await copyItemsToSession(sessionId, pending.items);
    } catch (reason) {
      console.error(`${TAG} Error agregando temas a la sesión nueva:`, reason);
      return null;
    }
  };

  // ---- Session actions -----------------------------------------------------------------------

  const duplicate = async (session: SessionSummary) => {
    try {
      await duplicateSession(session.id);
    } catch (reason) {
      console.error(`${TAG} Error duplicando la sesión:`, reason);
      showToast(t('sessions.error_duplicando_sesion', 'Error duplicando la sesión'), 'error');
      return;
    }
    await loadSessionList();
    showToast(t('sessions.sesion_duplicada', 'Sesión duplicada'));
  };

  // In the trash view the session comes back; otherwise it goes to the trash.
  const toggleTrash = async (session: SessionSummary) => {
    const restoring = kept.getState().trashView;
    try {
      await setSessionTrash(session.id, restoring ? 0 : 1);
    } catch (reason) {
      console.error(`${TAG} Error actualizando la sesión:`, reason);
      showToast(t('sessions.error_actualizando_sesion', 'Error actualizando la sesión'), 'error');
      return;
    }
    if (kept.getState().selected?.id === session.id) clearSelection();
    await loadSessionList();
    showToast(
      restoring
        ? t('sessions.sesion_restaurada', 'Sesión restaurada')
        : t('sessions.sesion_a_papelera', 'Sesión enviada a la papelera'),
    );
  };

  // ---- Item actions --------------------------------------------------------------------------

  const notYet = () => showToast(t('sessions.proximamente', 'Próximamente'));

  const addItemTo = async (item: SessionItem, target: SessionSummary) => {
    try {
      await copyItemToSession(target.id, item);
    } catch (reason) {
      console.error(`${TAG} Error agregando el tema:`, reason);
      showToast(t('sessions.error_agregando_tema', 'Error agregando el tema'), 'error');
      return;
    }
    await loadSessionList();
    showToast(t('sessions.agregado_a', 'Agregado a "{{nombre}}"', { nombre: target.name ?? '' }));
  };

  const selectedItems = (): SessionItem[] => (kept.getState().items ?? []).filter((item) => selection.ids.has(item.id));

  const addSelectionTo = async (target: SessionSummary) => {
    let added: number;
    try {
      added = await copyItemsToSession(target.id, selectedItems());
    } catch (reason) {
      console.error(`${TAG} Error agregando los temas:`, reason);
      showToast(t('sessions.multiseleccion.toast_error_agregar', 'Error agregando los temas'), 'error');
      // The songs added before the failure stay: the counts show them.
      void loadSessionList();
      return;
    }
    await loadSessionList();
    showToast(
      `${t('sessions.multiseleccion.toast_agregados', '{{count}} temas agregados a', { count: added })} "${target.name ?? ''}"`,
    );
    setSelection(emptySelection);
  };

  const removeItem = async (item: SessionItem) => {
    try {
      if (item.source === 'personal') await removePersonalItemFromSession(-item.id);
      else await removeItemFromSession(item.id);
    } catch (reason) {
      console.error(`${TAG} Error quitando el tema:`, reason);
      showToast(t('sessions.error_quitando_tema', 'Error quitando el tema'), 'error');
      return;
    }
    setSelection((current) => {
      const ids = new Set(current.ids);
      ids.delete(item.id);
      return { ids, anchor: current.anchor };
    });
    if (kept.getState().focusedId === item.id) set({ focusedId: null });
    const current = kept.getState().selected;
    if (current) await loadItems(current.id);
    await loadSessionList();
    showToast(t('sessions.tema_quitado', 'Tema quitado de la sesión'));
  };

  const checkFiles = async () => {
    const current = kept.getState().selected;
    if (current === null) {
      showToast(t('sessions.seleccionar_sesion_primero', 'Seleccioná una sesión primero'), 'error');
      return;
    }
    const root = await getMusicBasePath().catch(() => null);
    if (!root) {
      showToast(t('sessions.carpeta_no_configurada', 'Carpeta de música no configurada'), 'error');
      return;
    }
    setFileCheck(await checkItemFiles(kept.getState().items ?? [], root));
  };

  // ---- Playlist imports ----------------------------------------------------------------------

  const onImportItunes = () => setImportDialog('itunes');

  // A Winamp library imported before is imported again from scratch; otherwise a first import.
  const onImportWinamp = async () => {
    let earlier = null;
    try {
      earlier = await getCollectionByRuta(WINAMP_RUTA);
    } catch (reason) {
      console.error(`${TAG} Error buscando la colección de Winamp:`, reason);
    }
    setImportDialog(earlier ? 'winampRescan' : 'winamp');
  };

  // After an import: the imported sessions, counted afresh, in a reloaded list behind the dialog.
  const showImported = () => {
    set({ importedMissing: {} });
    setTypeFilter('importadas');
    void loadSessionList();
  };

  // ---- Menus ---------------------------------------------------------------------------------

  // "Info del ejercicio": the item becomes the focused and only selected one (the anchor stays),
  // and the dialog opens once the instruction writes under way (the panel stores its text when
  // it is left) have ended, so that its own write of the instruction comes after them. It
  // appends to the text the panel shows.
  const openExerciseInfo = async (item: SessionItem) => {
    set({ focusedId: item.id });
    setSelection((current) => ({ ids: new Set([item.id]), anchor: current.anchor }));
    await instructionWritesDone();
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
      showToast(t('sessions.error_guardando_consigna', 'Error guardando la consigna'), 'error');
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

  const otherSessions = (state.sessions ?? []).filter((session) => session.id !== state.selected?.id);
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
        onCheckFiles={() => void checkFiles()}
        onImportItunes={onImportItunes}
        onImportWinamp={() => void onImportWinamp()}
        hasSelection={state.selected !== null}
        onMailSession={() => state.selected && void sharing.mailSession(state.selected)}
        onShareSession={() => state.selected && void sharing.shareSession(state.selected)}
        pendingCount={sharing.pendingCount}
        onReceivedSessions={() => void sharing.openReceived()}
      />
      <div className="flex min-h-0 flex-1">
        <div className="flex min-h-0 shrink-0 flex-col" style={{ width: state.leftWidth }}>
          <div className="border-b-[0.5px] border-border px-[10px] py-[6px] text-[11px] text-text-muted" data-testid="sessions-total">
            {t('sessions.total', 'Total: ')}
            {formatTotalDuration(itemsTotalSeconds(items))}
          </div>
          <SessionList
            sessions={shown}
            selectedId={selected?.id ?? null}
            loading={loading.loadingList}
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
          title={t('sessions.arrastrar_redimensionar', 'Arrastrar para redimensionar')}
          onMouseDown={startSplitter}
          className="w-[4px] shrink-0 cursor-col-resize bg-border hover:bg-primary-mid"
        />
        <div className="flex min-h-0 min-w-0 flex-1 flex-col">
          <div className="truncate border-b-[0.5px] border-border px-[10px] py-[6px] text-[12px]" data-testid="session-header">
            <span className="font-semibold text-text">{selected ? (selected.name ?? '').trim() : t('sessions.seleccionar_sesion', 'Seleccioná una sesión')}</span>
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
              <span className="text-[12px]">{t('sessions.seleccionar_sesion', 'Seleccioná una sesión')}</span>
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
          {selection.ids.size >= 2 && (
            <MultiSelectionBar
              count={selection.ids.size}
              targets={otherSessions}
              onCreateSession={() =>
                openForm('new', null, emptySessionFormValues(), { items: selectedItems(), fromSelection: true })
              }
              onAddTo={(target) => void addSelectionTo(target)}
              onClear={() => setSelection(emptySelection)}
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
          entries={sessionMenuEntries(sessionMenu.target, state.trashView, {
            edit: openEditSession,
            duplicate: (session) => void duplicate(session),
            share: (session) => void sharing.shareSession(session),
            mail: (session) => void sharing.mailSession(session),
            word: (session) => void exporting.saveRtf(session),
            folder: (session) => void exporting.saveFolder(session),
            trash: (session) => void toggleTrash(session),
          })}
          onClose={closeSessionMenu}
          testId="session-menu-popup"
        />
      )}
      {itemMenu && (
        <PopupMenu
          x={itemMenu.x}
          y={itemMenu.y}
          entries={itemMenuEntries(itemMenu.target, otherSessions, {
            play: (item) => void playItem(item),
            send: sharing.sendItemSong,
            notYet,
            info: (item) => void openExerciseInfo(item),
            rename: setRenameItem,
            schedule: setScheduleItem,
            addToNewSession: (item) => openForm('new', null, emptySessionFormValues(), { items: [item], fromSelection: false }),
            addToSession: (item, target) => void addItemTo(item, target),
            remove: (item) => void removeItem(item),
          })}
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
      <NoteEditors
        open={noteEditor}
        session={selected}
        focusedItem={focusedItem}
        fontSize={listFontSize}
        onClose={() => setNoteEditor(null)}
      />
      <ExerciseInfoModal
        isOpen={infoItem !== null}
        onClose={() => setInfoItemId(null)}
        scheduleItem={infoItem}
        consignaText={infoItem ? shownNote('instruction', infoItem.id, infoItem.comentario) : ''}
        onConsignaUpdate={onInfoConsignaUpdate}
        showConsignaButton={infoItem !== null && !isPersonalEntry(infoItem)}
      />
      {renameItem && <RenameItemDialog item={renameItem} onClose={() => setRenameItem(null)} />}
      {fileCheck && <FileCheckModal missing={fileCheck} onClose={() => setFileCheck(null)} />}
      <ItunesImportModal isOpen={importDialog === 'itunes'} onClose={() => setImportDialog(null)} onImported={showImported} />
      <WinampImportModal isOpen={importDialog === 'winamp'} onClose={() => setImportDialog(null)} onImported={showImported} />
      <WinampRescanModal
        isOpen={importDialog === 'winampRescan'}
        onClose={() => setImportDialog(null)}
        onDone={() => {
          showImported();
          setImportDialog(null);
        }}
      />
      {exporting.dialogs}
      <MissingFileModal
        isOpen={missingItem !== null}
        item={missingItem}
        onClose={() => setMissingItem(null)}
        onSuccess={() => {
          showToast(t('sessions.archivo_agregado', 'Archivo agregado correctamente'));
          const current = kept.getState().selected;
          if (current) void loadItems(current.id);
        }}
      />
    </div>
  );
}

export default SessionsScreen;
