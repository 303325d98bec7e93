// The video library's folders: the list kept as `videosFolders` in "config.json" (the older
// single `videosBasePath` turned into it once), the videos of a folder read from the disk each
// time, and the rename of a video file. Nothing is copied or indexed.
import { translate } from '../i18n/translate';
import { open } from '../platform/dialog';
import { askFolderGrant } from '../platform/folderGrant';
import { mayWrite, readDir } from '../platform/fs';
import { invoke } from '../platform/invoke';
import { basename, dirname, join } from '../platform/path';
import { Store } from '../platform/store';
import { folderName } from '../personal/folderScanner';

const TAG = '[videosFoldersService]';
export const VIDEOS_FOLDERS_KEY = 'videosFolders';
export const VIDEOS_BASE_PATH_KEY = 'videosBasePath';

export interface VideoFolder {
  uuid: string;
  nombre: string;
  ruta: string;
}

export interface VideoFile {
  /** The file name without its last full stop and what follows. */
  display: string;
  path: string;
}

export type AddVideoFolderResult = null | { duplicate: true } | { empty: true } | { folder: VideoFolder };

export type RenameVideoResult = { ok: true; item: VideoFile } | { ok: false; reason: 'taken' | 'error' };

export const videoExtensions: readonly string[] = ['mp4', 'm4v', 'webm', 'mov', 'wmv', 'flv', 'mkv', 'avi'];

const openConfig = () => Store.load('config.json', { autoSave: true });

/** The folder's display name: its last part, trailing separators ignored; the whole path when blank. */
export function videoFolderName(path: string): string {
  const last = folderName(path);
  return last.trim() === '' ? path : last;
}

/** The file name split at its last full stop: the base and the extension with its full stop (or ""). */
export function splitExtension(name: string): { base: string; ext: string } {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? { base: name, ext: '' } : { base: name.slice(0, dot), ext: name.slice(dot) };
}

/** Whether a file name ends in one of the video extensions (letter case ignored). */
export function isVideoName(name: string): boolean {
  const { ext } = splitExtension(name);
  return ext !== '' && videoExtensions.includes(ext.slice(1).toLowerCase());
}

function isVideoFolder(value: unknown): value is VideoFolder {
  const entry = value as Partial<VideoFolder> | null;
  return (
    typeof entry === 'object' &&
    entry !== null &&
    typeof entry.uuid === 'string' &&
    typeof entry.nombre === 'string' &&
    typeof entry.ruta === 'string'
  );
}

/** The stored folders; an older single `videosBasePath` becomes the one-entry list (once). */
export async function getVideoFolders(): Promise<VideoFolder[]> {
  const config = await openConfig();
  const stored = await config.get<unknown>(VIDEOS_FOLDERS_KEY);
  const list = Array.isArray(stored) ? stored.filter(isVideoFolder) : [];
  if (list.length > 0) return list;
  const older = await config.get<unknown>(VIDEOS_BASE_PATH_KEY);
  if (typeof older !== 'string' || older === '') return [];
  const moved: VideoFolder[] = [{ uuid: crypto.randomUUID(), nombre: videoFolderName(older), ruta: older }];
  await config.set(VIDEOS_FOLDERS_KEY, moved);
  await config.delete(VIDEOS_BASE_PATH_KEY);
  return moved;
}

export async function saveVideoFolders(list: readonly VideoFolder[]): Promise<void> {
  await (await openConfig()).set(VIDEOS_FOLDERS_KEY, list);
}

/** The videos lying directly in the folder, by display name; throws when it cannot be read. */
export async function listVideos(folder: string): Promise<VideoFile[]> {
  const entries = await readDir(folder);
  const videos: VideoFile[] = [];
  for (const entry of entries) {
    if (!entry.isFile || !isVideoName(entry.name)) continue;
    videos.push({ display: splitExtension(entry.name).base, path: await join(folder, entry.name) });
  }
  return sortVideos(videos);
}

export function sortVideos(videos: readonly VideoFile[]): VideoFile[] {
  return [...videos].sort((a, b) => a.display.localeCompare(b.display));
}

/** Asks for a folder and adds it when it is new and holds videos. */
export async function addVideoFolder(): Promise<AddVideoFolderResult> {
  const picked = await open({ directory: true, multiple: false, title: translate('videos.pick_folder', 'Elegí una carpeta de videos') });
  if (typeof picked !== 'string' || picked === '') return null;
  const folders = await getVideoFolders();
  if (folders.some((folder) => folder.ruta === picked)) return { duplicate: true };
  let videos: VideoFile[] = [];
  try {
    videos = await listVideos(picked);
  } catch {
    videos = [];
  }
  if (videos.length === 0) return { empty: true };
  const folder: VideoFolder = { uuid: crypto.randomUUID(), nombre: videoFolderName(picked), ruta: picked };
  await saveVideoFolders([...folders, folder]);
  return { folder };
}

export async function renameVideoFolder(uuid: string, nombre: string): Promise<void> {
  const folders = await getVideoFolders();
  await saveVideoFolders(folders.map((folder) => (folder.uuid === uuid ? { ...folder, nombre } : folder)));
}

/** Drops the folder from the list; no file is touched. */
export async function removeVideoFolder(uuid: string): Promise<void> {
  const folders = await getVideoFolders();
  await saveVideoFolders(folders.filter((folder) => folder.uuid !== uuid));
}

/**
 * Whether a rename to `target` would replace another file. A target that exists is taken, except
 * when it differs from the current path only in letter case and the folder lists no entry of
 * exactly the target's name: then the system matched the current file itself (a file system that
 * ignores case), and only its case changes. Where case counts, the other file is listed.
 */
export function renameReplacesAnother(
  current: string,
  target: string,
  targetExists: boolean,
  targetName: string,
  folderNames: readonly string[],
): boolean {
  if (!targetExists) return false;
  if (target.toLowerCase() !== current.toLowerCase()) return true;
  return folderNames.includes(targetName);
}

const fileExists = (path: string) => invoke<boolean>('file_exists', { path });

/** Renames a video to a new base name, its extension kept; never replaces another file. */
export async function renameVideoFile(file: VideoFile, newBase: string): Promise<RenameVideoResult> {
  try {
    const folder = await dirname(file.path);
    const { ext } = splitExtension(await basename(file.path));
    const targetName = newBase + ext;
    const target = await join(folder, targetName);
    if (target === file.path) return { ok: true, item: { display: newBase, path: target } };
    const exists = await fileExists(target);
    const names = exists ? (await readDir(folder)).map((entry) => entry.name) : [];
    if (renameReplacesAnother(file.path, target, exists, targetName, names)) return { ok: false, reason: 'taken' };
    // A video folder stored before the host kept the folders picked through its dialog (or
    // restored from a copy of the settings) is confirmed there first.
    const title = translate('common.grants.confirmar_videos', 'Confirmá la carpeta de videos');
    if ((await askFolderGrant(folder, target, title)) === null || !(await mayWrite(target)) || !(await mayWrite(file.path))) {
      console.error(`${TAG} carpeta de videos no autorizada:`, folder);
      return { ok: false, reason: 'error' };
    }
    await invoke('rename_file', { from: file.path, to: target });
    return { ok: true, item: { display: newBase, path: target } };
  } catch (error) {
    console.error(`${TAG} rename_file falló:`, error);
    return { ok: false, reason: 'error' };
  }
}

