// The identity of this application data folder: a random id, made once and kept in
// "data_folder.json" beside the data. Local copies carry it in their names, so that two data
// folders that share one backups folder (two users of one computer, a music folder on a shared
// drive) tell their copies apart and never delete each other's.
//
// It lives in a file of its own, not in "config.json": the settings travel in the server backup
// and come back with a restore, possibly from another computer, whereas the id belongs to the
// folder. Nothing packs, restores or copies this file, so the id stays through every restore.
// A new installation (or a data folder that lost the file) makes a new id: the copies of the old
// one then count as another folder's, which keeps them rather than deleting them.
import { Store } from '../../platform/store';
import { FOLDER_ID_PATTERN } from './backupNames';

export const FOLDER_ID_FILE = 'data_folder.json';
const ID_KEY = 'id';

function randomId(): string {
  const bytes = new Uint8Array(6);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

async function readOrMake(): Promise<string | null> {
  try {
    const store = await Store.load(FOLDER_ID_FILE);
    const stored = await store.get<unknown>(ID_KEY);
    if (typeof stored === 'string' && FOLDER_ID_PATTERN.test(stored)) return stored;
    const made = randomId();
    await store.set(ID_KEY, made);
    return made;
  } catch (e) {
    // An unreadable file is left as it is: without an id this folder claims no copy in a shared
    // folder, so retention there deletes nothing.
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
