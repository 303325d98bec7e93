// The sessions screen: the list of sessions with the selected one's objective on the left, its
// items in play order with the focused item's instruction on the right, and the player bar at the
// bottom. Playing an item hands the whole shown list to the player as its queue.
//
// The list, the selection, the items, the filters, the sizes and the scroll positions are kept at
// module level (keptState.ts) and survive leaving the screen; the rest belongs to one visit. The
// item rows are memoised: the handlers given to them keep their identity, so a click or a
// keystroke draws again only the rows whose data changed.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { useNotifications } from '../content/notificationsStore';
import { musicFileExists, resolveMusicPath } from '../music/musicPaths';
import { PlayerBar } from '../player/PlayerBar';
import { keptMusicRoot, musicRoot, startPlay } from '../player';
import { openForPlay } from '../player/songSource';
import { usePlayerStore } from '../player/playerStore';
import { fileExists } from '../platform/fileExists';
import { useTranslation } from '../i18n';
import { useDebouncer } from '../shell/debounce';
import { showToast } from '../shell/toast';
import { listFontSizes, rowHeightFor } from '../styles/theme';
import { useThemeStore } from '../styles/themeStore';
import { markSessionAsViewed, type SessionItem, type SessionSummary } from './data';
import { FileCheckModal, type MissingFileEntry } from './FileCheckModal';
import { moveItem, saveItemOrder, withPositions } from './itemReorder';
import { itemMenuEntries } from './itemMenu';
import { keptScroll, updateKeptSession, useKeptSessions } from './keptState';
import { useLatestCallback } from './latestCallback';
import { MissingFileModal } from './MissingFileModal';
import { MultiSelectionBar } from './MultiSelectionBar';
import { useAccountIdentity } from './accountIdentity';
import { InstructionPanel, ObjectivePanel } from './NotePanels';
import { NoteEditors, type NoteEditorTarget } from './NoteEditors';
import { saveInstruction, saveObjective } from './noteWrites';
import { PopupMenu } from './PopupMenu';
import { RenameItemDialog } from './RenameItemDialog';
import { ScheduleSongModal } from './ScheduleSongModal';
import { SessionHeader } from './SessionHeader';
import { SessionItemList } from './SessionItemList';
import { SessionList } from './SessionList';
import { useSessionLoading } from './sessionLoading';
import { sessionMenuEntries } from './sessionMenu';
import { SessionsToolbar } from './SessionsToolbar';
import { useExerciseInfo } from './useExerciseInfo';
import { useImportDialogs } from './useImportDialogs';
import { useImportedMissing } from './useImportedMissing';
import { useItemSelection } from './useItemSelection';
import { useLeftPanelWidth } from './useLeftPanelWidth';
import { useSessionActions } from './useSessionActions';
import { useSessionExport } from './useSessionExport';
import { useSessionFormFlow } from './useSessionFormFlow';
import { useSessionSharing } from './useSessionSharing';
import { isPlayingItem, sessionItemToPlayerItem } from './sessionPlayback';
import {
  formatTotalDuration,
  isPersonalEntry,
  isReceivedSession,
  itemsTotalSeconds,
  shownSessions,
  type SessionTypeFilter,
} from './sessionView';

export { clearSessionsCache } from './keptState';
export { findMissingItems } from './missingItems';
export { sessionItemToPlayerItem } from './sessionPlayback';

const TAG = '[SessionsScreen]';
const SEARCH_DELAY_MS = 300;

const kept = useKeptSessions;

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
  const { selection, focusPlain, onItemClick, selectOnly, dropItem, clear: clearItemSelection } = useItemSelection();
  const loading = useSessionLoading();
  const { missing, setMissing, classifications, loadSessionList, loadItems, loadClassifications, markShownMissing } = loading;
  // The account's user name (`identity.userName`, the sender's name of a shared session) and
  // its own number.
  const identity = useAccountIdentity();
  const ownNumber = identity.ownNumber;
  const [noteEditor, setNoteEditor] = useState<NoteEditorTarget | null>(null);
  const [sessionMenu, setSessionMenu] = useState<MenuState<SessionSummary> | null>(null);
  const [itemMenu, setItemMenu] = useState<MenuState<SessionItem> | null>(null);
  const [scheduleItem, setScheduleItem] = useState<SessionItem | null>(null);
  const [missingItem, setMissingItem] = useState<SessionItem | null>(null);
  const [renameItem, setRenameItem] = useState<SessionItem | null>(null);
  const [fileCheck, setFileCheck] = useState<readonly MissingFileEntry[] | null>(null);
  const searchWait = useDebouncer(SEARCH_DELAY_MS);
  const startSplitter = useLeftPanelWidth();

  // ---- Mount ---------------------------------------------------------------------------------

  useEffect(() => {
    void loadClassifications();
    if (kept.getState().sessions === null) void loadSessionList();
    markShownMissing();
    return () => {
      // A search typed just before leaving still loads, so the kept list matches the kept text.
      searchWait.flush();
    };
  }, [loadClassifications, loadSessionList, markShownMissing, searchWait]);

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
      clearItemSelection();
      setMissing(() => new Set());
      void loadItems(session.id);
      if (markViewed && isReceivedSession(session, ownNumber) && session.vista_local === 0) {
        updateKeptSession(session.id, { vista_local: 1 });
        markSessionAsViewed(session.id).catch((reason: unknown) =>
          console.error(`${TAG} markSessionAsViewed falló:`, reason),
        );
      }
    },
    [set, loadItems, ownNumber, setMissing, clearItemSelection],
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

  // The focus follows the player through the queue.
  const playingId = items.find((item) => isPlayingItem(item, currentPlayerItem))?.id ?? null;
  const seenPlayingId = useRef(playingId);
  useEffect(() => {
    if (seenPlayingId.current === playingId) return;
    seenPlayingId.current = playingId;
    if (playingId !== null && playingId !== kept.getState().focusedId) focusPlain(playingId);
  }, [playingId, focusPlain]);

  useImportedMissing(typeFilter, state.sessions);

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
    clearItemSelection();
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
    const addMissing = () => setMissing((current) => new Set(current).add(item.id));
    // Stop or another play while the file is checked (a slow drive takes a while) wins. The item
    // is drawn focused once the song's load has begun.
    await startPlay({
      item: sessionItemToPlayerItem(item),
      // The host opens the song (its file URL kept for the load); a file it cannot open but that
      // exists is tried all the same, and its load reports what fails.
      check: async (stillWanted) => {
        if (item.source === 'personal') {
          if ((await openForPlay(item.ruta_personal, stillWanted)) || (await fileExists(item.ruta_personal))) return true;
          addMissing();
          showToast(t('sessions.archivo_no_encontrado_ruta', 'Archivo no encontrado: {{path}}', { path: item.ruta_personal }), 'error');
          return false;
        }
        const root = keptMusicRoot() ?? (await musicRoot().catch(() => null));
        if (!root) {
          showToast(t('sessions.configurar_carpeta_musica', 'Configurá la carpeta de música en el sidebar'), 'error');
          return false;
        }
        const location = item.ubicacion ?? '';
        const path = location.trim() === '' ? null : resolveMusicPath(root, location);
        if (path !== null && (await openForPlay(path, stillWanted))) return true;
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
      drawn: () => focusPlain(item.id),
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

  // ---- Dialogs and actions -------------------------------------------------------------------

  const forms = useSessionFormFlow(loading, selectSession);
  const actions = useSessionActions({
    loading,
    selection,
    clearItemSelection,
    dropItem,
    clearSession: clearSelection,
    showFileCheck: setFileCheck,
  });
  const exerciseInfo = useExerciseInfo(loading.mounted, items, selectOnly);
  // After an import: the imported sessions, counted afresh, in a reloaded list behind the dialog.
  const imports = useImportDialogs(() => {
    set({ importedMissing: {} });
    setTypeFilter('importadas');
    void loadSessionList();
  });

  // The player bar follows the player's own store: the screen's renders (a click, a keystroke)
  // leave it as it is.
  const playerBar = useMemo(() => <PlayerBar />, []);

  const closeSessionMenu = useCallback(() => setSessionMenu(null), []);
  const closeItemMenu = useCallback(() => setItemMenu(null), []);

  // The rows' handlers, the same on every render.
  const onRowPlay = useLatestCallback((item: SessionItem) => void playItem(item));
  const onRowMenu = useCallback(
    (item: SessionItem, event: MouseEvent) => setItemMenu({ x: event.clientX, y: event.clientY, target: item }),
    [],
  );

  // ---- Drawing -------------------------------------------------------------------------------

  const otherSessions = (state.sessions ?? []).filter((session) => session.id !== state.selected?.id);
  const shown = shownSessions(state.sessions ?? [], typeFilter, receivedOnly, ownNumber);
  const selected = state.selected;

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
        onNewSession={() => forms.openNew()}
        onCheckFiles={() => void actions.checkFiles()}
        onImportItunes={imports.importItunes}
        onImportWinamp={() => void imports.importWinamp()}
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
            onExpand={() => selected && setNoteEditor({ kind: 'objective', session: selected })}
          />
        </div>
        <div
          title={t('sessions.arrastrar_redimensionar', 'Arrastrar para redimensionar')}
          onMouseDown={startSplitter}
          className="w-[4px] shrink-0 cursor-col-resize bg-border hover:bg-primary-mid"
        />
        <div className="flex min-h-0 min-w-0 flex-1 flex-col">
          <SessionHeader session={selected} />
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
              onPlay={onRowPlay}
              onMenu={onRowMenu}
              onDragEnd={(activeId, overId) => void onDragEnd(activeId, overId)}
            />
          )}
          {selection.ids.size >= 2 && (
            <MultiSelectionBar
              count={selection.ids.size}
              targets={otherSessions}
              onCreateSession={() => forms.openNew({ items: actions.selectedItems(), fromSelection: true })}
              onAddTo={(target) => void actions.addSelectionTo(target)}
              onClear={clearItemSelection}
            />
          )}
          <InstructionPanel
            item={focusedItem}
            fontSize={listFontSize}
            onSave={saveInstruction}
            onExpand={() => focusedItem && !isPersonalEntry(focusedItem) && setNoteEditor({ kind: 'instruction', item: focusedItem })}
          />
        </div>
      </div>
      {playerBar}

      {sharing.dialogs}
      {sessionMenu && (
        <PopupMenu
          x={sessionMenu.x}
          y={sessionMenu.y}
          entries={sessionMenuEntries(sessionMenu.target, state.trashView, {
            edit: (session) => void forms.openEdit(session),
            duplicate: (session) => void actions.duplicate(session),
            share: (session) => void sharing.shareSession(session),
            mail: (session) => void sharing.mailSession(session),
            word: (session) => void exporting.saveRtf(session),
            folder: (session) => void exporting.saveFolder(session),
            trash: (session) => void actions.toggleTrash(session),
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
            notYet: actions.notYet,
            info: (item) => void exerciseInfo.open(item),
            rename: setRenameItem,
            schedule: setScheduleItem,
            addToNewSession: (item) => forms.openNew({ items: [item], fromSelection: false }),
            addToSession: (item, target) => void actions.addItemTo(item, target),
            remove: (item) => void actions.removeItem(item),
          })}
          onClose={closeItemMenu}
          testId="item-menu-popup"
        />
      )}
      {forms.dialog}
      <ScheduleSongModal
        isOpen={scheduleItem !== null}
        item={scheduleItem}
        onClose={() => setScheduleItem(null)}
        onSuccess={() => {
          const current = kept.getState().selected;
          if (current) void loadItems(current.id);
        }}
      />
      <NoteEditors target={noteEditor} fontSize={listFontSize} onClose={() => setNoteEditor(null)} />
      {exerciseInfo.dialog}
      {renameItem && <RenameItemDialog item={renameItem} onClose={() => setRenameItem(null)} />}
      {fileCheck && <FileCheckModal missing={fileCheck} onClose={() => setFileCheck(null)} />}
      {imports.dialogs}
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
