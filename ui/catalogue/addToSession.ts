// Putting a song of the music list into a session: a personal song as a personal item, a
// catalogue song as a catalogue item with its exercise. Either goes after every item the session
// holds; the sessions screen is told to read its list again.
import { useNotifications } from '../content/notificationsStore';
import type { MusicItem } from '../music/types';
import { addPersonalItemToSession } from '../personal/sessionPlaces';
import { addSongToSession, isSongInSession } from '../sessions/data';
import { clearSessionsCache } from '../sessions/keptState';

export type AddToSessionOutcome = 'added' | 'already';

/**
 * Adds the song to the session. With `refuseRepeat`, a song the session already holds (a
 * catalogue song under any exercise, or the same personal item) is refused and nothing is
 * written. The personal item is never placed twice.
 */
export async function addMusicItemToSession(
  sessionId: number,
  item: MusicItem,
  refuseRepeat = true,
): Promise<AddToSessionOutcome> {
  if (item.source === 'personal') {
    const placed = await addPersonalItemToSession(sessionId, item);
    return placed.ok ? 'added' : 'already';
  }
  if (refuseRepeat && (await isSongInSession(sessionId, item.id))) return 'already';
  await addSongToSession(sessionId, item.id, item.id_ejercicio ?? 0);
  return 'added';
}

/** Makes the sessions screen read its list anew, now if it is shown and at its next opening. */
export function refreshSessionsScreen(): void {
  clearSessionsCache();
  useNotifications.getState().bumpSessionsRefresh();
}
