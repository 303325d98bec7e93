// The music screen: the catalogue's and the personal library's songs in one table, narrowed by a
// search, collections, folders and the favourite marks, with the selected row's exercise in the
// detail panel and the player bar under the list. The screen keeps its list, filters, selection,
// sizes and scroll position for the next visit in one store (musicScreenState.ts).
import { translate } from '../i18n/translate';
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { getAuthValue } from '../account/authStore';
import { AddToSessionModal } from '../catalogue/AddToSessionModal';
import { DeleteSongModal } from '../catalogue/DeleteSongModal';
import { EditSongModal } from '../catalogue/EditSongModal';
import { ExerciseInfoModal } from '../catalogue/ExerciseInfoModal';
import { PromotePersonalModal } from '../catalogue/PromotePersonalModal';
import { setLanguageByName } from '../i18n';
import { SendMusicMailModal } from '../sharing/SendMusicMailModal';
import { showSongMailResult } from '../sharing/songMailNotice';
import { fileExists } from '../platform/fileExists';
import { invoke } from '../platform/invoke';
import { PlayerBar, keptMusicRoot, musicRoot, startPlay, usePlayerStore } from '../player';
import { keepCheckedSong } from '../player/checkedSong';
import { mediaUrlOf, openForPlay } from '../player/songSource';
import { getPersonalCollections } from '../personal/personalCollections';
import { deletePersonalItem } from '../personal/personalItems';
import { convertPersonalRefsToTema, deletePersonalRefs } from '../personal/sessionPlaces';
import { useSettingsStore } from '../settings/SettingsStore';
import { ScreenToast, useScreenToast } from '../shell/screenToast';
import { useDebouncer } from '../shell/debounce';
import { followHorizontalDrag } from '../shell/drag';
import { getCollectionChoices } from './collectionChoices';
import { useColortemaChangeStore } from './colortemaChangeStore';
import {
  COLUMN_WIDTHS_SAVE_DELAY,
  draggedDetailWidth,
  readSavedSizes,
  saveColumnWidths,
  saveDetailWidth,
  type ColumnKey,
  type ColumnWidths,
} from './musicColumns';
import { MusicContextMenu, type MusicMenuAction } from './MusicContextMenu';
import { MusicDetail } from './MusicDetail';
import { MusicListOfPlayer } from './MusicList';
import { musicRowsOf } from './musicRows';
import { createLatestLoads } from './musicLoad';
import { getMusicByTemaId, getMusicPalabrasGeneradoras } from './musicQueries';
import { resolveMusicPath } from './musicPaths';
import {
  clearMusicCache,
  keptScroll,
  openMusicScreen,
  useMusicStore,
  type MusicScreenState,
  type ViewMode,
} from './musicScreenState';
import { followPlaying, queueIndexOf, selectionAfterListChange, withMarks } from './musicSelection';
import { MusicToolbar } from './MusicToolbar';
import type { CollectionChoice, MusicItem } from './types';

export { clearMusicCache } from './musicScreenState';

export const FILE_NOT_FOUND = 'Archivo no encontrado: ';
export const NO_MUSIC_ROOT = 'Configurá la carpeta de música en el sidebar';
const TOAST_DURATION = 3000;

interface MenuState {
  row: MusicItem;
  x: number;
  y: number;
}

export function MusicScreen() {
  const { t } = useTranslation();
  // Prepares the kept state as the screen opens: whether the list is read, where it scrolls to.
  const [opened] = useState(openMusicScreen);
  const list = useMusicStore((s) => s.list);
  const whole = useMusicStore((s) => s.whole);
  const star = useMusicStore((s) => s.star);
  const heart = useMusicStore((s) => s.heart);
  const collectionIds = useMusicStore((s) => s.collectionIds);
  const folderIds = useMusicStore((s) => s.folderIds);
  const selected = useMusicStore((s) => s.selected);
  const columnWidths = useMusicStore((s) => s.columnWidths);
  const detailWidth = useMusicStore((s) => s.detailWidth);
  const [rowsVersion, setRowsVersion] = useState(0);
  const [collectionChoices, setCollectionChoices] = useState<CollectionChoice[]>([]);
  const [folderChoices, setFolderChoices] = useState<CollectionChoice[]>([]);
  const [loading, setLoading] = useState(false);
  const [words, setWords] = useState<string[]>([]);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [editRow, setEditRow] = useState<MusicItem | null>(null);
  const [infoRow, setInfoRow] = useState<MusicItem | null>(null);
  const [mailRow, setMailRow] = useState<MusicItem | null>(null);
  const [addRow, setAddRow] = useState<MusicItem | null>(null);
  const [deleteRow, setDeleteRow] = useState<MusicItem | null>(null);
  const [promoteRow, setPromoteRow] = useState<MusicItem | null>(null);
  // Bumped when the theory dialog changed a theory, so that the words strip is read again.
  const [wordsVersion, setWordsVersion] = useState(0);
  const { toast, show: showToast } = useScreenToast(TOAST_DURATION);

  // The player's queue when a row was played from the head of a list: the whole list replaces it
  // when it arrives.
  const queueFromHead = useRef<readonly MusicItem[] | null>(null);
  const mounted = useRef(false);
  // A load is running: the rows shown may not match the filters on view yet.
  const loadRunning = useRef(false);
  // Loads started since the screen opened (the opening's own reads come before its load).
  const loadsStarted = useRef(0);
  const [loads] = useState(() => createLatestLoads());

  // ---- Loading ---------------------------------------------------------------------------------

  /** Loads the list for the search text, view and filters that the store holds. */
  const loadMusicList = useCallback(() => {
    const state = useMusicStore.getState();
    const clearings = state.clearings;
    loadsStarted.current += 1;
    setLoading(true);
    loadRunning.current = true;
    // A head played from belongs to the load that this one replaces: its whole list never comes.
    queueFromHead.current = null;
    return loads.start(
      {
        view: state.viewMode,
        search: state.searchText,
        collectionIds: state.collectionIds,
        star: state.star,
        heart: state.heart,
        folderIds: state.folderIds,
      },
      (outcome) => {
        if (!mounted.current || outcome.rows === null) return;
        const rows = outcome.rows;
        if (outcome.partial) {
          // The head of the whole list shows while its rest is read; it is not kept as the list.
          setLoading(false);
          useMusicStore.setState({ list: rows, whole: false, partial: true });
        } else {
          loadRunning.current = false;
          // A list read before the kept one was marked out of date does not make it fresh.
          useMusicStore.setState((s) => ({
            list: rows,
            whole: true,
            partial: false,
            stale: s.clearings === clearings ? false : s.stale,
          }));
          queueWholeList(rows);
        }
        // The whole list after its head keeps the scroll position: its first rows are the same.
        if (!outcome.afterPage) setRowsVersion((v) => v + 1);
      },
      () => {
        if (mounted.current) setLoading(false);
      },
    );
  }, [loads]);

  /** Sets filters in the store and loads the list they give. */
  const loadWith = useCallback(
    (change: Partial<MusicScreenState>) => {
      useMusicStore.setState(change);
      return loadMusicList();
    },
    [loadMusicList],
  );

  // ---- Opening ---------------------------------------------------------------------------------

  useEffect(() => {
    mounted.current = true;
    let alive = true;
    void (async () => {
      try {
        await useSettingsStore.getState().loadSettings();
      } catch {
        // The screen works with the default settings.
      }
      try {
        const text = await getAuthValue('userData');
        if (text) {
          const data: unknown = JSON.parse(text);
          const language = (data as { idioma?: unknown } | null)?.idioma;
          if (typeof language === 'string' && language !== '') await setLanguageByName(language);
        }
      } catch {
        // Without the account's language the interface stays in its own.
      }
      try {
        const sizes = await readSavedSizes();
        if (alive) useMusicStore.setState({ columnWidths: sizes.columnWidths, detailWidth: sizes.detailWidth });
      } catch {
        // The kept or default sizes stay.
      }
      try {
        const choices = await getCollectionChoices();
        if (alive) setCollectionChoices(choices);
      } catch (error) {
        console.error('[MusicScreen] Error cargando colecciones:', error);
      }
      try {
        const folders = (await getPersonalCollections())
          .map((c) => ({ id: c.id, nombre: c.nombre ?? '' }))
          .sort((a, b) => a.nombre.localeCompare(b.nombre));
        if (alive) setFolderChoices(folders);
      } catch (error) {
        console.error('[MusicScreen] Error cargando carpetas:', error);
      }
      // No list kept (the first visit, or the cache was cleared): load one. The search text and
      // the chosen collections and folders that the toolbar shows are the ones used, so that the
      // list always matches the filters on view; the favourite filters are off at this point. A
      // toolbar action taken while the reads above ran has loaded the list for the filters on view
      // already: loading it again would only put the rows shown back behind "Cargando...".
      if (alive && opened.load && loadsStarted.current === 0) await loadMusicList();
    })();
    return () => {
      alive = false;
      mounted.current = false;
      // Left while a load ran: the rows kept may not match the filters kept, so the next opening
      // reads the list again.
      if (loadRunning.current) useMusicStore.setState({ whole: false });
      loadRunning.current = false;
      // The rows the table drew were read for it only: the kept list stays by columns (the
      // selected row stays the same object, so that coming back does not select it anew).
      const kept = useMusicStore.getState();
      musicRowsOf(kept.list).forgetRead(kept.selected);
    };
    // Once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberate, as said above
  }, []);

  const onScroll = useCallback((scrollTop: number) => {
    keptScroll.top = scrollTop;
  }, []);

  // ---- Selection -------------------------------------------------------------------------------

  const setSelected = (row: MusicItem | null) => useMusicStore.setState({ selected: row });

  // The rule runs on whole lists only: the head of a list may lack the selected row that the
  // whole list holds, so it never changes the selection, and no list yet keeps it too.
  useEffect(() => {
    const s = useMusicStore.getState();
    if (!s.whole) return;
    const next = selectionAfterListChange(s.list, s.selected, usePlayerStore.getState().currentItem?.id ?? null);
    if (next !== s.selected) setSelected(next);
  }, [list, whole]);

  // The selection follows the playing song. Watched outside the screen's drawing: a change of the
  // playing song draws only the table's rows that change (MusicList), not the whole screen.
  useEffect(() => {
    const follow = (playingId: number | null) => {
      const s = useMusicStore.getState();
      const next = followPlaying(s.list, s.selected, playingId);
      if (next !== s.selected) setSelected(next);
    };
    follow(usePlayerStore.getState().currentItem?.id ?? null);
    return usePlayerStore.subscribe((state, before) => {
      const playingId = state.currentItem?.id ?? null;
      if (playingId !== (before.currentItem?.id ?? null)) follow(playingId);
    });
  }, []);

  const selectRow = useCallback((row: MusicItem) => {
    setSelected(row);
    usePlayerStore.getState().setSelectedItem(row);
  }, []);

  // The generative words of the selected row's theory; an answer after the selection moved on is
  // dropped.
  const theoryId = selected?.id_teoria ?? null;
  useEffect(() => {
    setWords([]);
    if (!theoryId) return;
    let live = true;
    getMusicPalabrasGeneradoras(theoryId)
      .then((found) => {
        if (live) setWords(found);
      })
      .catch(() => {
        if (live) setWords([]);
      });
    return () => {
      live = false;
    };
  }, [theoryId, selected?.id_tema_ejercicio, wordsVersion]);

  // ---- Marks announced by the detail panel -----------------------------------------------------

  useEffect(() => {
    const apply = () => {
      const store = useColortemaChangeStore.getState();
      const change = store.lastChange;
      if (!change) return;
      store.clearChange();
      const s = useMusicStore.getState();
      if (s.star || s.heart) {
        // The row may have left (or joined) the favourites: the list is read again.
        void loadMusicList();
        return;
      }
      const marks = Number.parseInt(change.colortema, 10);
      if (Number.isNaN(marks)) return;
      // In place: the same rows, the selection and the scroll position stay.
      useMusicStore.setState((state) => ({ list: withMarks(state.list, change.id_tema_ejercicio, marks) }));
    };
    apply();
    // Each announcement as it comes: two in a row are both applied.
    return useColortemaChangeStore.subscribe(apply);
  }, [loadMusicList]);

  // ---- Toolbar ---------------------------------------------------------------------------------

  // The toolbar has put the text into the store.
  const onSearch = useCallback((text: string) => void loadWith({ searchText: text }), [loadWith]);

  const toggled = (ids: number[], id: number) => (ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id]);
  const onToggleStar = () => void loadWith({ star: !star });
  const onToggleHeart = () => void loadWith({ heart: !heart });
  const onToggleCollection = (id: number) => void loadWith({ collectionIds: toggled(collectionIds, id) });
  const onToggleFolder = (id: number) => void loadWith({ folderIds: toggled(folderIds, id) });
  const onClearFilters = () =>
    void loadWith({ searchText: '', star: false, heart: false, collectionIds: [], folderIds: [], selected: null });
  const onChangeView = (mode: ViewMode) => void loadWith({ viewMode: mode });

  // ---- Sizes -----------------------------------------------------------------------------------

  const widthsWait = useDebouncer(COLUMN_WIDTHS_SAVE_DELAY);
  const onColumnResize = useCallback((key: ColumnKey, width: number) => {
    const next: ColumnWidths = { ...useMusicStore.getState().columnWidths, [key]: width };
    useMusicStore.setState({ columnWidths: next });
    // The whole object, 500 ms after the last change. The write goes ahead after the screen was
    // left, so a drag just before leaving is not lost.
    widthsWait.schedule(() => {
      saveColumnWidths(next).catch((error) => console.warn('[MusicScreen] Error guardando anchos:', error));
    });
  }, [widthsWait]);

  const startDetailDrag = (event: ReactMouseEvent) => {
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = detailWidth;
    let width = startWidth;
    followHorizontalDrag(
      startX,
      (dx) => {
        // The panel is on the right: dragging its edge to the left widens it.
        width = draggedDetailWidth(startWidth, -dx);
        useMusicStore.setState({ detailWidth: width });
      },
      () => {
        saveDetailWidth(width).catch((error) => console.warn('[MusicScreen] Error guardando ancho:', error));
      },
    );
  };

  // ---- Playing ---------------------------------------------------------------------------------

  // A row played while only the head of the list showed queued that head: the whole list takes
  // its place, at the same position (the head is the whole list's beginning), unless the player
  // was given another queue meanwhile.
  function queueWholeList(rows: MusicItem[]) {
    const fromHead = queueFromHead.current;
    queueFromHead.current = null;
    if (!fromHead) return;
    const player = usePlayerStore.getState();
    if (player.queue !== fromHead) return;
    const index = player.currentIndex;
    player.setQueue(rows);
    player.setCurrentIndex(index);
  }

  const handlePlay = useCallback(
    async (row: MusicItem) => {
      // Stop or another play while the file is checked (a large song takes a while) wins. The row
      // is drawn selected once the song's load has begun.
      const started = await startPlay({
        item: row,
        check: async (stillWanted) => {
          if (row.source === 'personal') {
            const path = row.ruta_personal ?? '';
            // The host opens it (its file URL kept for the load); one it cannot open but that
            // exists is tried all the same, and its load reports what fails.
            if ((await openForPlay(path, stillWanted)) || (await fileExists(path))) return true;
            showToast(translate('music.archivo_no_encontrado', 'Archivo no encontrado: {{path}}', { path }), 'error');
            return false;
          }
          const root = keptMusicRoot() ?? (await musicRoot().catch(() => null));
          if (!root) {
            showToast(translate('music.sin_carpeta_musica', NO_MUSIC_ROOT), 'error');
            return false;
          }
          const path = resolveMusicPath(root, row.ubicacion);
          try {
            // A location that would lead outside the music root has no path: not found.
            if (path === null) throw new Error(`ubicación fuera de la carpeta de música: ${row.ubicacion ?? ''}`);
            // The host opens the file, so a file that exists but cannot be read fails too. A song
            // under the granted folders is then played where it lies, with nothing read into the
            // page; another is read whole, and the player plays these same bytes.
            const url = await mediaUrlOf(path);
            if (url !== null) {
              if (stillWanted()) keepCheckedSong(path, { url, bytes: null });
              return true;
            }
            const bytes = await invoke<Uint8Array>('read_file_bytes', { path, binary: true });
            if (stillWanted()) keepCheckedSong(path, { url: null, bytes });
            return true;
          } catch (error) {
            console.error('[MusicScreen.handlePlay] read_file_bytes error:', error);
            showToast(translate('music.archivo_no_encontrado', 'Archivo no encontrado: {{path}}', { path: path ?? row.ubicacion ?? '' }), 'error');
            return false;
          }
        },
        queue: () => {
          const list = useMusicStore.getState().list;
          return { list, index: queueIndexOf(list, row.id) };
        },
        drawn: () => setSelected(row),
      });
      if (started) queueFromHead.current = useMusicStore.getState().partial ? usePlayerStore.getState().queue : null;
    },
    [showToast],
  );

  const onPlay = useCallback((row: MusicItem) => void handlePlay(row), [handlePlay]);

  // ---- Context menu ----------------------------------------------------------------------------

  const onMenu = useCallback((row: MusicItem, x: number, y: number) => setMenu({ row, x, y }), []);

  const onMenuAction = (action: MusicMenuAction, row: MusicItem) => {
    if (action === 'editSong') setEditRow(row);
    if (action === 'exerciseInfo') setInfoRow(row);
    if (action === 'sendMail') setMailRow(row);
    if (action === 'addToSession') setAddRow(row);
    if (action === 'deleteSong') setDeleteRow(row);
    if (action === 'promote') setPromoteRow(row);
    if (action === 'filterByPerformer') {
      void loadWith({ searchText: row.interprete ?? '' });
    }
  };

  // After a song was edited: the list is read anew and, when that song is playing, the player
  // shows its new values (it is not played again).
  const afterSongEdit = async (songId: number) => {
    clearMusicCache();
    await loadMusicList();
    if (usePlayerStore.getState().currentItem?.id === songId) {
      try {
        const [first] = await getMusicByTemaId(songId);
        if (first) usePlayerStore.getState().setCurrentItem(first);
      } catch (error) {
        console.error('[MusicScreen] Error releyendo la canción:', error);
      }
    }
    showToast(t('editSong.actualizada', 'Canción actualizada'));
  };

  // After a song was deleted: the list is read anew (not waited for).
  const afterSongDelete = () => {
    clearMusicCache();
    void loadMusicList();
    showToast(t('music.cancion_eliminada', 'Canción eliminada'));
  };

  // After a personal song became a catalogue song: its places in sessions go to the new song and
  // the personal item goes; the first failing step stops the others.
  const afterPromotion = async (row: MusicItem, songId: number) => {
    let cleaned = true;
    const itemId = row.personal_item_id;
    if (itemId != null) {
      try {
        await convertPersonalRefsToTema(itemId, songId);
        await deletePersonalRefs(itemId);
        await deletePersonalItem(itemId);
      } catch (error) {
        console.error('[MusicScreen] Post-promoción:', error);
        cleaned = false;
      }
    }
    clearMusicCache();
    await loadMusicList();
    if (cleaned) showToast(t('promote.exito', 'Tema pasado a Colecciones'));
    else showToast(t('promote.error_post', 'El tema se promovió, pero falló la limpieza'), 'error');
  };

  // ---- Layout ----------------------------------------------------------------------------------

  return (
    <div data-testid="music-screen" className="flex h-full min-h-0 w-full flex-col overflow-hidden">
      <MusicToolbar
        collectionChoices={collectionChoices}
        folderChoices={folderChoices}
        star={star}
        heart={heart}
        collectionIds={collectionIds}
        folderIds={folderIds}
        onSearch={onSearch}
        onToggleStar={onToggleStar}
        onToggleHeart={onToggleHeart}
        onToggleCollection={onToggleCollection}
        onToggleFolder={onToggleFolder}
        onClearFilters={onClearFilters}
        onChangeView={onChangeView}
      />
      <div className="flex min-h-0 flex-1">
        <div className="flex min-w-0 flex-1 flex-col">
          <MusicListOfPlayer
            rows={list}
            rowsVersion={rowsVersion}
            selectedId={selected?.id ?? null}
            columnWidths={columnWidths}
            loading={loading}
            complete={whole}
            words={words}
            initialScrollTop={opened.scrollTop}
            onSelect={selectRow}
            onPlay={onPlay}
            onColumnResize={onColumnResize}
            onScroll={onScroll}
            onMenu={onMenu}
          />
          <PlayerBar />
        </div>
        <div
          data-testid="detail-resize"
          title={t('music.resize_panel', 'Arrastrar para redimensionar')}
          onMouseDown={startDetailDrag}
          className="w-[4px] shrink-0 cursor-col-resize bg-border"
        />
        <div
          data-testid="music-detail-panel"
          className="shrink-0 border-0 border-l-[0.5px] border-solid border-border bg-surface"
          style={{ width: detailWidth }}
        >
          <MusicDetail row={selected} onTheoryUpdated={() => setWordsVersion((v) => v + 1)} />
        </div>
      </div>
      {menu && (
        <MusicContextMenu row={menu.row} x={menu.x} y={menu.y} onAction={onMenuAction} onClose={() => setMenu(null)} />
      )}
      <SendMusicMailModal
        isOpen={mailRow !== null}
        onClose={() => setMailRow(null)}
        temaId={mailRow?.id ?? null}
        nombreTema={mailRow?.nombre ?? ''}
        source={mailRow?.source === 'personal' ? 'personal' : 'catalogo'}
        ruta_personal={mailRow?.ruta_personal ?? ''}
        ubicacion={mailRow?.ubicacion ?? ''}
        onSendResult={showSongMailResult}
      />
      <AddToSessionModal
        isOpen={addRow !== null}
        musicItem={addRow}
        onClose={() => setAddRow(null)}
        onSuccess={(message) => showToast(message)}
      />
      <DeleteSongModal
        isOpen={deleteRow !== null}
        musicItem={deleteRow}
        onClose={() => setDeleteRow(null)}
        onSuccess={afterSongDelete}
      />
      <PromotePersonalModal
        isOpen={promoteRow !== null}
        item={promoteRow}
        onClose={() => setPromoteRow(null)}
        onPromoted={(songId) => (promoteRow ? afterPromotion(promoteRow, songId) : undefined)}
      />
      <EditSongModal isOpen={editRow !== null} item={editRow} onClose={() => setEditRow(null)} onSaved={afterSongEdit} />
      <ExerciseInfoModal
        isOpen={infoRow !== null}
        onClose={() => setInfoRow(null)}
        scheduleItem={
          infoRow && {
            id_teoria: infoRow.id_teoria,
            id_temaejercicio_bridge: infoRow.id_tema_ejercicio,
            name: infoRow.ejercicio,
            nombre: infoRow.nombre,
          }
        }
        consignaText=""
        onConsignaUpdate={() => undefined}
        showConsignaButton={false}
      />
      <ScreenToast toast={toast} testId="music-toast" />
    </div>
  );
}
