// The video library: the user's folders of videos as cards with their counts, and one folder's
// videos with a search, played with the system's player and renamed in place. Folders, counts,
// lists, the view, the search and the scroll position are kept for the whole run.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n';
import { DANGER_COLOR } from '../personal/folderDialogs';
import { RenameModal } from '../personal/RenameModal';
import { ask } from '../platform/dialog';
import { openPath } from '../platform/opener';
import { ScreenToast, useScreenToast } from '../shell/screenToast';
import { useExclusive } from '../shell/useExclusive';
import { RenameVideoModal } from './RenameVideoModal';
import { VideoCard, VideoFolderCard } from './VideoCards';
import {
  addVideoFolder,
  getVideoFolders,
  listVideos,
  removeVideoFolder,
  renameVideoFile,
  renameVideoFolder,
  sortVideos,
  splitExtension,
  type VideoFile,
  type VideoFolder,
} from './videosFoldersService';
import {
  forgetFolder,
  keepFolderUnreadable,
  keepFolderVideos,
  keepVideosScreen,
  keptVideosScreen,
  type KeptVideosScreen,
} from './videosScreenState';

const TAG = '[VideosScreen]';
export const VIDEOS_TOAST_MS = 3000;

const headerButton =
  'flex h-[28px] items-center gap-[6px] rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[10px] text-[12px] text-text disabled:opacity-40';

/** Reads a folder's videos into the kept state; false when it cannot be read. */
async function readFolder(folder: VideoFolder): Promise<boolean> {
  try {
    keepFolderVideos(folder.uuid, await listVideos(folder.ruta));
    return true;
  } catch (error) {
    console.error(`${TAG} Error leyendo carpeta:`, folder.ruta, error);
    keepFolderUnreadable(folder.uuid);
    return false;
  }
}

export function VideosScreen() {
  const { t } = useTranslation();
  const [kept, setKept] = useState<KeptVideosScreen>(keptVideosScreen);
  const { busy, busyRef, exclusive } = useExclusive();
  const [reading, setReading] = useState(false);
  const [renamingFolder, setRenamingFolder] = useState<VideoFolder | null>(null);
  const [renamingVideo, setRenamingVideo] = useState<VideoFile | null>(null);
  const { toast, show } = useScreenToast(VIDEOS_TOAST_MS);
  const live = useRef(true);
  const scroller = useRef<HTMLDivElement>(null);

  /** Shows what the kept state holds now. */
  const refresh = useCallback(() => {
    if (live.current) setKept(keptVideosScreen());
  }, []);
  const keep = useCallback(
    (values: Partial<KeptVideosScreen>) => {
      keepVideosScreen(values);
      refresh();
    },
    [refresh],
  );
  /** Reads the stored folders and counts those without a count yet. */
  const loadFolders = useCallback(async () => {
    let folders: VideoFolder[] = [];
    try {
      folders = await getVideoFolders();
    } catch (error) {
      console.error(`${TAG} Error cargando carpetas:`, error);
    }
    keep({ folders });
    for (const folder of folders) {
      if (keptVideosScreen().counts[folder.uuid] !== undefined) continue;
      await readFolder(folder);
      refresh();
    }
  }, [keep, refresh]);

  useEffect(() => {
    live.current = true;
    const first = keptVideosScreen();
    if (first.folders === null) void loadFolders();
    else if (first.view === 'videos' && first.openUuid !== null && !first.lists[first.openUuid]) {
      const folder = first.folders.find((f) => f.uuid === first.openUuid);
      if (folder) void readFolder(folder).then(refresh);
    }
    return () => {
      live.current = false;
    };
  }, [loadFolders, refresh]);

  // Back in the videos view: the list scrolled to where it was left.
  useLayoutEffect(() => {
    if (keptVideosScreen().view === 'videos' && scroller.current) scroller.current.scrollTop = keptVideosScreen().scrollTop;
    // Once per showing of the screen.
  }, []);

  const folders = kept.folders ?? [];
  const openFolder = folders.find((f) => f.uuid === kept.openUuid) ?? null;

  const add = () =>
    exclusive(async () => {
      try {
        const result = await addVideoFolder();
        if (result === null) return;
        if ('duplicate' in result) show(t('videos.duplicate'));
        else if ('empty' in result) show(t('videos.folder_empty_add'));
        else {
          const list = await getVideoFolders();
          keep({ folders: list });
          await readFolder(result.folder);
          refresh();
        }
      } catch (error) {
        console.error(`${TAG} Error agregando carpeta:`, error);
      }
    });

  const rescan = (folder: VideoFolder) =>
    exclusive(async () => {
      const ok = await readFolder(folder);
      refresh();
      if (!ok) show(t('videos.folder_not_found'), 'error');
    });

  const confirmRenameFolder = (folder: VideoFolder, nombre: string) =>
    exclusive(async () => {
      try {
        await renameVideoFolder(folder.uuid, nombre);
        keep({ folders: await getVideoFolders() });
        if (live.current) setRenamingFolder(null);
      } catch (error) {
        console.error(`${TAG} Error renombrando carpeta:`, error);
      }
    });

  const remove = (folder: VideoFolder) =>
    exclusive(async () => {
      try {
        const yes = await ask(t('videos.delete_confirm'), { title: folder.nombre, kind: 'warning' });
        if (!yes) return;
        await removeVideoFolder(folder.uuid);
        forgetFolder(folder.uuid);
        if (keptVideosScreen().openUuid === folder.uuid) keepVideosScreen({ view: 'folders', openUuid: null });
        keep({ folders: await getVideoFolders() });
      } catch (error) {
        console.error(`${TAG} Error quitando carpeta:`, error);
      }
    });

  const open = async (folder: VideoFolder) => {
    keep({ view: 'videos', openUuid: folder.uuid, search: '', scrollTop: 0 });
    if (scroller.current) scroller.current.scrollTop = 0;
    if (keptVideosScreen().lists[folder.uuid]) return;
    setReading(true);
    await readFolder(folder);
    if (live.current) setReading(false);
    refresh();
  };

  const backToFolders = () => keep({ view: 'folders', openUuid: null });

  const play = async (video: VideoFile) => {
    try {
      await openPath(video.path);
    } catch (error) {
      console.error(`${TAG} Error abriendo video:`, error);
    }
  };

  const confirmRenameVideo = (folder: VideoFolder, video: VideoFile, nombre: string) =>
    exclusive(async () => {
      const result = await renameVideoFile(video, nombre);
      if (!result.ok) {
        if (result.reason === 'taken') {
          show(t('videos.name_taken'), 'error');
          return;
        }
        show(t('videos.rename_error'), 'error');
        if (live.current) setRenamingVideo(null);
        return;
      }
      const list = keptVideosScreen().lists[folder.uuid] ?? [];
      keepFolderVideos(folder.uuid, sortVideos(list.map((v) => (v.path === video.path ? result.item : v))));
      refresh();
      if (live.current) setRenamingVideo(null);
      show(t('videos.renamed_ok'));
    });

  if (kept.view === 'videos' && openFolder) {
    const list = kept.lists[openFolder.uuid] ?? [];
    const failed = !reading && kept.counts[openFolder.uuid] === null;
    const needle = kept.search.trim().toLowerCase();
    const shown = needle === '' ? list : list.filter((v) => v.display.toLowerCase().includes(needle));
    return (
      <div data-testid="videos-screen" data-view="videos" className="flex h-full min-h-0 w-full flex-col overflow-hidden">
        <div className="flex shrink-0 items-center gap-[8px] border-0 border-b-[0.5px] border-solid border-border px-[16px] py-[10px]">
          <button type="button" data-testid="videos-back" onClick={backToFolders} className={headerButton}>
            <i className="ti ti-arrow-left" aria-hidden="true" />
            {t('videos.back_to_folders')}
          </button>
          <span data-testid="videos-folder-nombre" className="min-w-0 truncate text-[15px] font-semibold text-text">
            {openFolder.nombre}
          </span>
          <input
            data-testid="videos-search"
            value={kept.search}
            placeholder={t('videos.search_placeholder')}
            onChange={(event) => keep({ search: event.currentTarget.value })}
            className="ml-auto w-[200px] rounded-[7px] border-[0.5px] border-solid border-border-md bg-bg px-[8px] py-[5px] text-[12px] text-text"
          />
          <button type="button" data-testid="videos-rescan" disabled={busy} onClick={() => void rescan(openFolder)} className={headerButton}>
            <i className="ti ti-refresh" aria-hidden="true" />
            {t('videos.rescan')}
          </button>
        </div>
        <div
          ref={scroller}
          data-testid="videos-list"
          onScroll={(event) => keepVideosScreen({ scrollTop: event.currentTarget.scrollTop })}
          className="min-h-0 flex-1 overflow-y-auto p-[16px]"
        >
          {failed ? (
            <div data-testid="videos-error" className="flex flex-col items-center gap-[10px] py-[20px] text-[13px] text-text-muted">
              {t('videos.folder_not_found')}
              <button type="button" disabled={busy} onClick={() => void remove(openFolder)} className={headerButton} style={{ color: DANGER_COLOR }}>
                {t('videos.delete')}
              </button>
            </div>
          ) : shown.length === 0 ? (
            reading ? null : (
              <div data-testid="videos-nothing" className="py-[20px] text-center text-[13px] text-text-muted">
                {list.length === 0 ? t('videos.empty') : t('common.noResults', 'Sin resultados')}
              </div>
            )
          ) : (
            <div className="grid grid-cols-2 gap-[10px]">
              {shown.map((video) => (
                <VideoCard key={video.path} video={video} onPlay={() => void play(video)} onRename={() => setRenamingVideo(video)} />
              ))}
            </div>
          )}
        </div>
        <RenameVideoModal
          isOpen={renamingVideo !== null}
          nombreActual={renamingVideo?.display ?? ''}
          ext={splitExtension(renamingVideo?.path ?? '').ext}
          busy={busy}
          onConfirm={(nombre) => renamingVideo && void confirmRenameVideo(openFolder, renamingVideo, nombre)}
          onClose={() => !busyRef.current && setRenamingVideo(null)}
        />
        <ScreenToast toast={toast} testId="videos-toast" />
      </div>
    );
  }

  return (
    <div data-testid="videos-screen" data-view="folders" className="flex h-full min-h-0 w-full flex-col overflow-hidden">
      <div className="flex shrink-0 items-center gap-[8px] border-0 border-b-[0.5px] border-solid border-border px-[16px] py-[10px]">
        <span className="text-[15px] font-semibold text-text">{t('videos.title')}</span>
        <button type="button" data-testid="videos-add" disabled={busy} onClick={() => void add()} className={`ml-auto ${headerButton}`}>
          <i className="ti ti-folder-plus" aria-hidden="true" />
          {t('videos.add_folder')}
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-[16px]">
        {kept.folders !== null && folders.length === 0 ? (
          <div data-testid="videos-no-folders" className="py-[20px] text-center text-[13px] text-text-muted">
            {t('videos.no_folders')}
          </div>
        ) : (
          <div className="grid grid-cols-2 gap-[10px]">
            {folders.map((folder) => (
              <VideoFolderCard
                key={folder.uuid}
                folder={folder}
                count={kept.counts[folder.uuid]}
                busy={busy}
                onOpen={() => void open(folder)}
                onRescan={() => void rescan(folder)}
                onRename={() => setRenamingFolder(folder)}
                onRemove={() => void remove(folder)}
              />
            ))}
          </div>
        )}
      </div>
      <RenameModal
        isOpen={renamingFolder !== null}
        nombreActual={renamingFolder?.nombre ?? ''}
        busy={busy}
        onConfirm={(nombre) => renamingFolder && void confirmRenameFolder(renamingFolder, nombre)}
        onClose={() => !busyRef.current && setRenamingFolder(null)}
      />
      <ScreenToast toast={toast} testId="videos-toast" />
    </div>
  );
}
