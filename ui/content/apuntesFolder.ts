// The notes folder: where the files of library items are looked up by name ("apuntesBasePath"
// in "config.json", chosen by the user).
import { translate } from '../i18n/translate';
import { open } from '../platform/dialog';
import { openConfig } from '../platform/store';

export const APUNTES_KEY = 'apuntesBasePath';


export async function getApuntesBasePath(): Promise<string | null> {
  const value = await (await openConfig()).get<unknown>(APUNTES_KEY);
  return typeof value === 'string' && value !== '' ? value : null;
}

export async function setApuntesBasePath(folder: string): Promise<void> {
  await (await openConfig()).set(APUNTES_KEY, folder);
}

/** Asks for the folder with the host's folder dialog and stores it; null when cancelled. */
export async function pickApuntesBasePath(): Promise<string | null> {
  const picked = await open({ directory: true, multiple: false, title: translate('biblioteca.elegir_carpeta_apuntes', 'Seleccioná la carpeta de tus apuntes') });
  if (typeof picked !== 'string' || picked === '') return null;
  await setApuntesBasePath(picked);
  return picked;
}
