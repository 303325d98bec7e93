// Asking the user for a stored folder the host does not let the page write. The host lets the page
// write only inside folders picked through its own dialogs (recorded by the host); a folder stored
// before those answers were kept, or restored from a copy of the settings, is confirmed once
// through the same folder dialog, opened on it.
import { open } from './dialog';
import { mayWrite } from './fs';

/**
 * Whether the page may write `target`, a path below the stored `folder`; when it may not, the
 * folder dialog opens on `folder` with `title`. Answers the folder to use: `folder` itself when
 * the write is allowed or the user confirmed it, another folder the user chose there, or null when
 * the dialog was cancelled.
 */
export async function askFolderGrant(folder: string, target: string, title: string): Promise<string | null> {
  if (await mayWrite(target)) return folder;
  const chosen: unknown = await open({ title, directory: true, multiple: false, defaultPath: folder });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}
