// The folder that holds the local copies of "app.db": "Backup" under the music root while that
// folder is reachable, otherwise "backups" in the application data folder. Decided anew at every
// call, so the copies follow the music root when it is set, changed or becomes unreachable. A root
// that the host does not let the page write (one not picked through its folder dialog) counts as
// unreachable: the settings' folder dialog grants it.
import { fileExists } from '../../platform/fileExists';
import { mayWrite } from '../../platform/fs';
import { appDataDir, join } from '../../platform/path';
import { getMusicBasePath } from '../../music/musicPaths';

const MUSIC_SUBFOLDER = 'Backup';
const APP_DATA_SUBFOLDER = 'backups';

/** The backups folder. Never fails; nothing is created here. */
export async function getBackupsFolder(): Promise<string> {
  let root: string | null = null;
  try {
    root = await getMusicBasePath();
  } catch {
    // An unreadable settings file counts as no music root.
  }
  // A root of blanks counts as not set; a real one is used as stored, not trimmed. An
  // unreachable root is treated like a missing one.
  if (root !== null && root.trim() !== '' && (await fileExists(root))) {
    try {
      const folder = await join(root, MUSIC_SUBFOLDER);
      if (await mayWrite(folder)) return folder;
      console.warn('[backupRestore] carpeta de música no autorizada (elegila en Ajustes):', root);
    } catch {
      // Then the data folder's.
    }
  }
  console.warn('[backupRestore] carpeta de música no disponible → fallback appData/backups');
  return join(await appDataDir(), APP_DATA_SUBFOLDER);
}
