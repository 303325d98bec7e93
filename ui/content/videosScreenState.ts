// What the video library screen keeps for the whole run: the folder list (read on the first
// visit), each folder's count and videos, the view, the open folder, the search and the scroll
// position of the video list.
import type { VideoFile, VideoFolder } from './videosFoldersService';

export type VideosView = 'folders' | 'videos';

export interface KeptVideosScreen {
  /** null until the first visit read the list. */
  folders: VideoFolder[] | null;
  /** By folder uuid: the number of videos, or null when the folder could not be read. Absent before a count exists. */
  counts: Record<string, number | null>;
  lists: Record<string, VideoFile[]>;
  view: VideosView;
  openUuid: string | null;
  search: string;
  scrollTop: number;
}

const initial = (): KeptVideosScreen => ({
  folders: null,
  counts: {},
  lists: {},
  view: 'folders',
  openUuid: null,
  search: '',
  scrollTop: 0,
});

let kept: KeptVideosScreen = initial();

export function keptVideosScreen(): KeptVideosScreen {
  return kept;
}

export function keepVideosScreen(values: Partial<KeptVideosScreen>): void {
  kept = { ...kept, ...values };
}

/** A folder's videos read anew: its list and count replaced. */
export function keepFolderVideos(uuid: string, list: VideoFile[]): void {
  kept = { ...kept, lists: { ...kept.lists, [uuid]: list }, counts: { ...kept.counts, [uuid]: list.length } };
}

/** A folder that could not be read: no list, and no count (shown as "—"). */
export function keepFolderUnreadable(uuid: string): void {
  const lists = { ...kept.lists };
  delete lists[uuid];
  kept = { ...kept, lists, counts: { ...kept.counts, [uuid]: null } };
}

/** A folder removed from the library: its count and list forgotten. */
export function forgetFolder(uuid: string): void {
  const lists = { ...kept.lists };
  const counts = { ...kept.counts };
  delete lists[uuid];
  delete counts[uuid];
  kept = { ...kept, lists, counts };
}

/** Back to a first visit in this run (tests). */
export function resetVideosScreenForTests(): void {
  kept = initial();
}
