// Which items of a session have no audio file where it is expected.
import { musicFileExists } from '../music/musicPaths';
import { fileExists } from '../platform/fileExists';
import type { SessionItem } from './data';

/**
 * The ids of the items whose file is missing: a personal item at its own path; a catalogue item
 * under the music root. Without a music root no catalogue item counts as missing.
 */
export async function findMissingItems(
  items: readonly SessionItem[],
  musicRoot: string | null | undefined,
): Promise<Set<number>> {
  const present = await Promise.all(
    items.map((item) => {
      if (item.source === 'personal') return fileExists(item.ruta_personal);
      if (!musicRoot) return Promise.resolve(true);
      return musicFileExists(musicRoot, item.ubicacion);
    }),
  );
  return new Set(items.filter((_, index) => !present[index]).map((item) => item.id));
}

/** How many of the personal items' files are missing (tested together). */
export async function countMissingPersonalFiles(items: readonly SessionItem[]): Promise<number> {
  const present = await Promise.all(
    items.map((item) => fileExists(item.source === 'personal' ? item.ruta_personal : '')),
  );
  return present.filter((found) => !found).length;
}
