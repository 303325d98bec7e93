// Opens a library attachment: the file of that name (case ignored) in the top level of the notes
// folder, with the system's handler. The path is built from the folder and the entry's own name.
import { translate } from '../i18n/translate';
import { message } from '../platform/dialog';
import { readDir } from '../platform/fs';
import { openPath } from '../platform/opener';
import { join } from '../platform/path';
import { getApuntesBasePath } from './apuntesFolder';
import { findAttachment } from './bibliotecaView';

export const NO_APUNTES_FOLDER = 'Configurá la carpeta de Apuntes en Ajustes';
export const NOT_IN_APUNTES = 'Archivo no encontrado en la carpeta de Apuntes';

/** The alerts' translation keys. */
const alertKeys: Readonly<Record<string, string>> = {
  [NO_APUNTES_FOLDER]: 'biblioteca.sin_carpeta_apuntes',
  [NOT_IN_APUNTES]: 'biblioteca.adjunto_no_encontrado',
};

/** The path of the attachment in the notes folder, or the alert that says why there is none. */
export async function locateApunte(name: string): Promise<{ path: string } | { alert: string }> {
  const folder = await getApuntesBasePath();
  if (!folder) return { alert: NO_APUNTES_FOLDER };
  const entry = findAttachment(await readDir(folder), name);
  if (!entry) return { alert: NOT_IN_APUNTES };
  return { path: await join(folder, entry.name) };
}

export async function openApunte(name: string): Promise<void> {
  try {
    const found = await locateApunte(name);
    if ('alert' in found) await message(translate(alertKeys[found.alert] ?? found.alert, found.alert));
    else await openPath(found.path);
  } catch (error) {
    console.error('[BibliotecaScreen] Error abriendo adjunto:', error);
  }
}
