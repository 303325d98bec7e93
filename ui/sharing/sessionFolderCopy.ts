// The folder copy of a session: which of its audio files are on this computer, and their copy
// into the session's folder under the names of exportNames.ts, one file after another.
import { getMusicBasePath, musicPathInsideRoot } from '../music/musicPaths';
import { invoke } from '../platform/invoke';
import { join } from '../platform/path';
import type { SessionItem } from '../sessions/data/types';
import { sessionCopyFileName } from './exportNames';

export interface FoundSessionFile {
  item: SessionItem;
  sourcePath: string;
}

export interface MissingSessionFile {
  item: SessionItem;
  /** Where the file was looked for; empty when the item names no usable path. */
  expectedPath: string;
}

export interface SessionFileCheck {
  found: FoundSessionFile[];
  missing: MissingSessionFile[];
}

export interface SessionCopyResult {
  copiados: number;
  saltados: number;
}

/**
 * The path of an item's audio file: a personal item's own path; for a catalogue item its location
 * below the music root, and only there (a location that would lead outside the root, or no root
 * at all, gives ""), so that no stored location makes the copy read a file elsewhere.
 */
export function resolveSessionItemPath(item: SessionItem, musicRoot: string | null): string {
  if (item.source === 'personal') return item.ruta_personal ?? '';
  return musicPathInsideRoot(musicRoot, item.ubicacion) ?? '';
}

async function readMusicRoot(): Promise<string | null> {
  try {
    return await getMusicBasePath();
  } catch {
    return null;
  }
}

async function fileExists(path: string): Promise<boolean> {
  try {
    return (await invoke<boolean>('file_exists', { path })) === true;
  } catch {
    return false;
  }
}

/**
 * Sorts the items, in their order, into those whose file exists and those whose file is missing
 * (an empty or unreadable path counts as missing). Never fails.
 */
export async function checkSessionFiles(items: SessionItem[]): Promise<SessionFileCheck> {
  const root = await readMusicRoot();
  const found: FoundSessionFile[] = [];
  const missing: MissingSessionFile[] = [];
  for (const item of items) {
    const path = resolveSessionItemPath(item, root);
    if (path.trim() !== '' && (await fileExists(path))) found.push({ item, sourcePath: path });
    else missing.push({ item, expectedPath: path });
  }
  return { found, missing };
}

/**
 * Copies each found file into `targetFolder` under its copy name, in order; a file already there
 * with that name is replaced. A failed copy is logged and counted as skipped, and the copy goes
 * on. Never fails.
 */
export async function copySessionFiles(found: FoundSessionFile[], targetFolder: string): Promise<SessionCopyResult> {
  let copiados = 0;
  let saltados = 0;
  for (const { item, sourcePath } of found) {
    try {
      const target = await join(targetFolder, sessionCopyFileName(item));
      await invoke('copy_file', { src: sourcePath, dst: target });
      copiados += 1;
    } catch (error) {
      console.error('[guardarEnCarpeta] copy_file falló:', item.id, error);
      saltados += 1;
    }
  }
  return { copiados, saltados };
}
