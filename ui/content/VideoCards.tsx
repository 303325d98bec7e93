// The cards of the video library: one per folder (its count, name and actions) and one per video
// (play with the system's player, rename).
import type { MouseEvent } from 'react';
import { useTranslation } from '../i18n';
import { DANGER_COLOR } from '../personal/folderDialogs';
import type { VideoFile, VideoFolder } from './videosFoldersService';

const actionClass =
  'rounded-[7px] border-[0.5px] border-solid border-border-md bg-transparent px-[8px] py-[4px] text-[12px] disabled:opacity-40';

/** The badge text: the count, "—" for a folder that could not be read, empty before a count. */
function countText(count: number | null | undefined): string {
  if (count === undefined) return '';
  return count === null ? '—' : String(count);
}

export interface VideoFolderCardProps {
  folder: VideoFolder;
  count: number | null | undefined;
  busy: boolean;
  onOpen: () => void;
  onRescan: () => void;
  onRename: () => void;
  onRemove: () => void;
}

export function VideoFolderCard({ folder, count, busy, onOpen, onRescan, onRename, onRemove }: VideoFolderCardProps) {
  const { t } = useTranslation();
  const action = (run: () => void) => (event: MouseEvent) => {
    event.stopPropagation();
    run();
  };
  return (
    <div
      data-testid="video-folder-card"
      data-uuid={folder.uuid}
      onClick={onOpen}
      className="flex min-w-0 cursor-pointer items-center gap-[10px] rounded-[10px] border-[0.5px] border-solid border-border bg-surface p-[12px] hover:bg-border"
    >
      <span
        data-testid="video-folder-count"
        className="flex h-[36px] w-[36px] shrink-0 items-center justify-center rounded-full bg-primary-dim text-[13px] font-semibold"
        style={{ color: count === null ? DANGER_COLOR : undefined }}
      >
        {countText(count)}
      </span>
      <div className="flex min-w-0 flex-1 flex-col gap-[6px]">
        <span data-testid="video-folder-nombre" className="truncate text-[14px] font-semibold text-text">
          {folder.nombre}
        </span>
        <div className="flex flex-wrap gap-[6px]">
          <button type="button" data-testid="video-folder-rescan" disabled={busy} onClick={action(onRescan)} className={`${actionClass} text-text`}>
            {t('videos.rescan')}
          </button>
          <button type="button" data-testid="video-folder-rename" disabled={busy} onClick={action(onRename)} className={`${actionClass} text-text`}>
            {t('myFolders.renombrar')}
          </button>
          <button
            type="button"
            data-testid="video-folder-remove"
            disabled={busy}
            onClick={action(onRemove)}
            className={actionClass}
            style={{ color: DANGER_COLOR }}
          >
            {t('videos.delete')}
          </button>
        </div>
      </div>
    </div>
  );
}

export interface VideoCardProps {
  video: VideoFile;
  onPlay: () => void;
  onRename: () => void;
}

export function VideoCard({ video, onPlay, onRename }: VideoCardProps) {
  const { t } = useTranslation();
  const round =
    'flex h-[30px] w-[30px] shrink-0 items-center justify-center rounded-full border-[0.5px] border-solid border-border-md bg-transparent text-text';
  return (
    <div
      data-testid="video-card"
      className="flex min-w-0 items-center gap-[8px] rounded-[10px] border-[0.5px] border-solid border-border bg-surface p-[10px]"
    >
      <button type="button" data-testid="video-play" title={t('videos.play')} onClick={onPlay} className={`${round} text-primary`}>
        <i className="ti ti-player-play-filled" aria-hidden="true" />
      </button>
      <button type="button" data-testid="video-rename" title={t('videos.rename_file')} onClick={onRename} className={round}>
        <i className="ti ti-pencil" aria-hidden="true" />
      </button>
      <span data-testid="video-display" className="min-w-0 truncate text-[13px] text-text">
        {video.display}
      </span>
    </div>
  );
}
