// The identity of this application data folder: a random id, made once and kept in
// "data_folder.json" beside the data, together with the absolute path of the folder it was made
// in. Local copies carry the id in their names, so that two data folders that share one backups
// folder (two users of one computer, a music folder on a shared drive) tell their copies apart and
// never delete each other's.
//
// It lives in a file of its own, not in "config.json": the settings travel in the server backup
// and come back with a restore, possibly from another computer, whereas the id belongs to the
// folder. Nothing packs, restores or copies this file, so the id stays through every restore.
// The id is made anew, and the copies of the old one then count as another folder's (kept, never
// deleted), when the folder has no such file (a new installation), when the file names another
// folder (the data folder was copied whole to another place, user or computer), when it names no
// folder (written before the path was kept, so the folder may be such a copy), and when it cannot
// be read (cut short, a folder in its place): that file is then set aside, never read again.
import { exists, readTextFile, rename, writeTextFile } from '../../platform/fs';
import { appDataDir, join, sep } from '../../platform/path';
import { FOLDER_ID_PATTERN, backupTimestamp } from './backupNames';

export const FOLDER_ID_FILE = 'data_folder.json';

/** What "data_folder.json" says of the folder that reads it. */
export type FolderIdRecord =
  /** The id of this folder. */
  | { state: 'own'; id: string }
  /** An id made in another folder, or in one the file does not name. */
  | { state: 'elsewhere' }
  /** No id can be read from it. */
  | { state: 'unreadable' };

/** Whether two absolute paths name one folder: Windows paths alike without regard to case. */
export function sameFolderPath(a: string, b: string, separator: string): boolean {
  const trim = (p: string) => (p.length > 1 && p.endsWith(separator) ? p.slice(0, -1) : p);
  return separator === '\\' ? trim(a).toLowerCase() === trim(b).toLowerCase() : trim(a) === trim(b);
}

/** Reads the text of "data_folder.json" as the folder at `folder` finds it. */
export function readFolderIdRecord(text: string, folder: string, separator: string): FolderIdRecord {
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return { state: 'unreadable' };
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return { state: 'unreadable' };
  const { id, path } = stored as { id?: unknown; path?: unknown };
  if (typeof id !== 'string' || !FOLDER_ID_PATTERN.test(id)) return { state: 'unreadable' };
  if (typeof path !== 'string' || !sameFolderPath(path, folder, separator)) return { state: 'elsewhere' };
  return { state: 'own', id };
}

function randomId(): string {
  const bytes = new Uint8Array(6);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** Writes the file complete under another name and renames it into place. */
async function writeRecord(file: string, id: string, folder: string): Promise<void> {
  const incoming = `${file}.incoming`;
  await writeTextFile(incoming, JSON.stringify({ id, path: folder }), { sync: true });
  await rename(incoming, file);
}

async function readOrMake(): Promise<string | null> {
  try {
    const folder = await appDataDir();
    const file = await join(folder, FOLDER_ID_FILE);
    if (await exists(file)) {
      let record: FolderIdRecord;
      try {
        record = readFolderIdRecord(await readTextFile(file), folder, await sep());
      } catch {
        record = { state: 'unreadable' };
      }
      if (record.state === 'own') return record.id;
      if (record.state === 'unreadable') {
        const aside = `${file}.ilegible-${backupTimestamp()}`;
        await rename(file, aside);
        console.warn('[backupRestore] data_folder.json ilegible: se apartó como', aside, 'y se hace un id nuevo');
      } else {
        console.info('[backupRestore] data_folder.json es de otra carpeta de datos (copiada aquí): se hace un id nuevo');
      }
    }
    const made = randomId();
    await writeRecord(file, made, folder);
    return made;
  } catch (e) {
    // Without an id this folder claims no copy in a shared folder, so retention there deletes
    // nothing; the next call tries again.
    console.warn('[backupRestore] no se pudo leer ni crear el id de la carpeta de datos:', e);
    return null;
  }
}

// Two callers at once share one reading, so that a new folder never makes two ids.
let pending: Promise<string | null> | null = null;

/** This data folder's id, made on first use; null when its file cannot be read or written. */
export function dataFolderId(): Promise<string | null> {
  pending ??= readOrMake().finally(() => {
    pending = null;
  });
  return pending;
}
