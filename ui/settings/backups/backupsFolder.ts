// The folder that holds the local copies of "app.db": "Backup" under the music root while that
// folder is reachable, otherwise "backups" in the application data folder. Decided anew at every
// call, so the copies follow the music root when it is set, changed or becomes unreachable. A root
// that the host does not let the page write (one not picked through its folder dialog) counts as
// unreachable: the settings' folder dialog grants it.
import { translate } from '../../i18n/translate';
import { fileExists } from '../../platform/fileExists';
import { askFolderGrant } from '../../platform/folderGrant';
import { mayWrite } from '../../platform/fs';
import { appDataDir, join } from '../../platform/path';
import { getMusicBasePath, setMusicBasePath } from '../../music/musicPaths';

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

/**
 * Whether `folder` is the data folder's own "backups" (the folder used without a music root),
 * which no other data folder writes into.
 */
export async function isDataFolderBackups(folder: string): Promise<boolean> {
  try {
    return folder === (await join(await appDataDir(), APP_DATA_SUBFOLDER));
  } catch {
    return false;
  }
}

/**
 * Before a copy the user asked for: when the music root is set and reachable but the host does not
 * let the page write its "Backup" folder (a root stored before the host kept the folders picked
 * through its dialog, or restored from a copy of the settings), the folder dialog asks for the
 * root; another folder chosen there becomes the root. Cancelling leaves the copies in the data
 * folder. Never fails.
 */
export async function grantBackupsFolder(): Promise<void> {
  try {
    const root = await getMusicBasePath();
    if (root === null || root.trim() === '' || !(await fileExists(root))) return;
    const folder = await join(root, MUSIC_SUBFOLDER);
    const title = translate('common.grants.confirmar_backups', 'Confirmá la carpeta de música para los backups');
    const chosen = await askFolderGrant(root, folder, title);
    if (chosen !== null && chosen !== root) await setMusicBasePath(chosen);
  } catch (error) {
    console.warn('[backupRestore] no se pudo confirmar la carpeta de música:', error);
  }
}
