// The identity of this application data folder: a random id, made once and kept in
// "data_folder.json" beside the data, together with the absolute path of the folder it was made
// in and the computer it was made on (the host's digest of the system's machine id, "" where the
// system gives none). Local copies carry the id in their names, so that two data folders that
// share one backups folder (two users of one computer, a music folder on a shared drive or synced
// between computers) tell their copies apart and never delete each other's.
//
// It lives in a file of its own, not in "config.json": the settings travel in the server backup
// and come back with a restore, possibly from another computer, whereas the id belongs to the
// folder. Nothing packs, restores or copies this file, so the id stays through every restore.
// The id is made anew, and the copies of the old one then count as another folder's (kept, never
// deleted), when the folder has no such file (a new installation), when the file names another
// folder or another computer (the data folder was copied whole to another place, user or
// computer, also to the same path on another computer), when it names no folder (written before
// the path was kept, so the folder may be such a copy), and when it cannot be read (cut short, a
// folder in its place): that file is then set aside, never read again. A file that names this
// folder and no computer (written before the computer was kept) is this folder's, and gets the
// computer added.
import { exists, readTextFile, rename, writeTextFile } from '../../platform/fs';
import { appDataDir, join, sep } from '../../platform/path';
import { hostConfig } from '../../platform/transport';
import { FOLDER_ID_PATTERN, backupTimestamp } from './backupNames';

export const FOLDER_ID_FILE = 'data_folder.json';

/** The data folder that reads "data_folder.json": its path, the path separator and its computer. */
export interface FolderPlace {
  folder: string;
  separator: string;
  /** The host's identity of this computer; "" when it has none. */
  machine: string;
}

/** What "data_folder.json" says of the folder that reads it. */
export type FolderIdRecord =
  /** The id of this folder; `machineKept` is false for a file that names no computer yet. */
  | { state: 'own'; id: string; machineKept: boolean }
  /** An id made in another folder or on another computer, or in one the file does not name. */
  | { state: 'elsewhere' }
  /** No id can be read from it. */
  | { state: 'unreadable' };

/** Whether two absolute paths name one folder: Windows paths alike without regard to case. */
export function sameFolderPath(a: string, b: string, separator: string): boolean {
  const trim = (p: string) => (p.length > 1 && p.endsWith(separator) ? p.slice(0, -1) : p);
  return separator === '\\' ? trim(a).toLowerCase() === trim(b).toLowerCase() : trim(a) === trim(b);
}

/**
 * Reads the text of "data_folder.json" as the folder at `here` finds it. Two computers without an
 * identity compare alike, so that a computer that has none still keeps its folder's id.
 */
export function readFolderIdRecord(text: string, here: FolderPlace): FolderIdRecord {
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return { state: 'unreadable' };
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return { state: 'unreadable' };
  const { id, path, machine } = stored as { id?: unknown; path?: unknown; machine?: unknown };
  if (typeof id !== 'string' || !FOLDER_ID_PATTERN.test(id)) return { state: 'unreadable' };
  if (machine !== undefined && typeof machine !== 'string') return { state: 'unreadable' };
  if (typeof path !== 'string' || !sameFolderPath(path, here.folder, here.separator)) return { state: 'elsewhere' };
  if (machine === undefined) return { state: 'own', id, machineKept: false };
  return machine === here.machine ? { state: 'own', id, machineKept: true } : { state: 'elsewhere' };
}

/** This computer as the host names it; "" when it has none (or is a host that predates it). */
async function thisMachine(): Promise<string> {
  const { machineId } = await hostConfig();
  return typeof machineId === 'string' ? machineId : '';
}

function randomId(): string {
  const bytes = new Uint8Array(6);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** Writes the file complete under another name and renames it into place. */
async function writeRecord(file: string, id: string, here: FolderPlace): Promise<void> {
  const incoming = `${file}.incoming`;
  await writeTextFile(incoming, JSON.stringify({ id, path: here.folder, machine: here.machine }), { sync: true });
  await rename(incoming, file);
}

/**
 * Adds this computer to a file that names this folder and none (written before the computer was
 * kept), so that a copy of the folder on another computer is told apart from then on. A failure
 * keeps the id: the next start tries again.
 */
async function keepMachine(file: string, id: string, here: FolderPlace): Promise<void> {
  try {
    await writeRecord(file, id, here);
  } catch (e) {
    console.warn('[backupRestore] no se pudo anotar la computadora en data_folder.json:', e);
  }
}

async function readOrMake(): Promise<string | null> {
  try {
    const here: FolderPlace = { folder: await appDataDir(), separator: await sep(), machine: await thisMachine() };
    const file = await join(here.folder, FOLDER_ID_FILE);
    if (await exists(file)) {
      let record: FolderIdRecord;
      try {
        record = readFolderIdRecord(await readTextFile(file), here);
      } catch {
        record = { state: 'unreadable' };
      }
      if (record.state === 'own') {
        if (!record.machineKept) await keepMachine(file, record.id, here);
        return record.id;
      }
      if (record.state === 'unreadable') {
        const aside = `${file}.ilegible-${backupTimestamp()}`;
        await rename(file, aside);
        console.warn('[backupRestore] data_folder.json ilegible: se apartó como', aside, 'y se hace un id nuevo');
      } else {
        console.info(
          '[backupRestore] data_folder.json es de otra carpeta de datos o de otra computadora (copiada aquí): se hace un id nuevo',
        );
      }
    }
    const made = randomId();
    await writeRecord(file, made, here);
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
