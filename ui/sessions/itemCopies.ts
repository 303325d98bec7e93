// Copying items of one session into another: a catalogue item as its song with its exercise, a
// personal item as the same personal song (never as a catalogue row without a song).
import { addPersonalItemToSession } from '../personal/sessionPlaces';
import { addSongToSession, type SessionItem } from './data';

/**
 * Appends the item's song to the session, after its items. Answers false for a personal song the
 * session already holds (it is placed once per session); a failed write rejects.
 */
export async function copyItemToSession(sessionId: number, item: SessionItem): Promise<boolean> {
  if (item.source === 'personal') {
    const placed = await addPersonalItemToSession(sessionId, {
      nombre: item.song ?? '',
      interprete: item.artist ?? '',
      duracion: item.duracion ?? item.time ?? '',
      ruta_personal: item.ruta_personal,
      personal_item_id: item.personal_item_id,
    });
    return placed.ok;
  }
  await addSongToSession(sessionId, item.id_tema ?? 0, item.id_ejercicio_clases ?? 0);
  return true;
}

/**
 * Copies the items in the order given and answers how many were added. Stops at the first failed
 * write, rejecting; the items copied before it stay.
 */
export async function copyItemsToSession(sessionId: number, items: readonly SessionItem[]): Promise<number> {
  let added = 0;
  for (const item of items) {
    if (await copyItemToSession(sessionId, item)) added += 1;
  }
  return added;
}
