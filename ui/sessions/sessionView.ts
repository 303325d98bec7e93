// How the sessions screen shows its sessions and items: dates, totals, labels, marks, the type
// filters and the selection rules of the item list.
import { durationToSeconds } from '../player/durationToSeconds';
import { isAbsoluteLocation } from '../platform/path';
import type { SessionItem, SessionSummary } from './data';

const pad2 = (n: number): string => String(n).padStart(2, '0');

/** A stored session date as DD/MM/YY; a text that is not a day is shown as it is, none as "—". */
export function formatSessionDate(date: string | null | undefined): string {
  if (date == null || date === '') return '—';
  const parts = date.slice(0, 10).split('-');
  if (parts.length !== 3) return date;
  const [year, month, day] = parts;
  return `${day}/${month}/${year.slice(-2)}`;
}

/** Seconds as HH:MM:SS. */
export function formatTotalDuration(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return `${pad2(Math.floor(whole / 3600))}:${pad2(Math.floor((whole % 3600) / 60))}:${pad2(whole % 60)}`;
}

/** The summed length of the items' whole songs (ranges are not counted); unreadable ones add 0. */
export function itemsTotalSeconds(items: readonly SessionItem[]): number {
  return items.reduce((sum, item) => {
    const seconds = durationToSeconds(item.time || item.duracion);
    return sum + (Number.isFinite(seconds) ? seconds : 0);
  }, 0);
}

export const isPersonalEntry = (item: SessionItem): boolean => item.source === 'personal';

/** The exercise shown for an item: its alias, else its exercise name, else "—". */
export function itemExerciseLabel(item: Pick<SessionItem, 'aliasejercicio' | 'name'>): string {
  return item.aliasejercicio?.trim() || item.name?.trim() || '—';
}

/** Whether the item plays differently from a plain whole play: a range, repeats or a slow start. */
export function hasPlaySchedule(item: Pick<SessionItem, 'opttotal' | 'repite' | 'inicio_lento'>): boolean {
  return item.opttotal === 0 || (item.repite ?? 0) > 0 || item.inicio_lento === 1;
}

/** Whether the item's song lies outside the music root: a personal file or an absolute location. */
export function isOutsideRoot(item: SessionItem, separator = '/'): boolean {
  return isPersonalEntry(item) || isAbsoluteLocation(item.ubicacion ?? '', separator);
}

/** A session sent by a colleague: a sender's number that is not the account's own. */
export function isReceivedSession(session: Pick<SessionSummary, 'id_origen'>, ownNumber: number): boolean {
  const origin = session.id_origen ?? 0;
  return origin > 0 && origin !== ownNumber;
}

export type SessionTypeFilter = 'creadas' | 'importadas' | 'todas';

/** The loaded sessions the view shows: by type (made here or imported) and, if asked, received only. */
export function shownSessions(
  sessions: readonly SessionSummary[],
  type: SessionTypeFilter,
  receivedOnly: boolean,
  ownNumber: number,
): SessionSummary[] {
  return sessions.filter((session) => {
    if (type === 'creadas' && session.es_itunes !== 0) return false;
    if (type === 'importadas' && session.es_itunes !== 1) return false;
    return !receivedOnly || isReceivedSession(session, ownNumber);
  });
}

export interface ItemSelection {
  ids: ReadonlySet<number>;
  /**
   * The id of the item a Shift-click ranges from. It is the item's id, not its position, so it
   * follows its item when items are removed or reordered; when its item is gone there is none.
   */
  anchorId: number | null;
}

export const emptySelection: ItemSelection = { ids: new Set(), anchorId: null };

/**
 * The selection after a click on the item at `index`: alone with a plain click; toggled with
 * Ctrl or the command key (which moves the anchor there); the range from the anchor with Shift.
 * A Shift-click without an anchor in the list is a plain click.
 */
export function selectionAfterClick(
  items: readonly SessionItem[],
  selection: ItemSelection,
  index: number,
  keys: { toggle: boolean; range: boolean },
): ItemSelection {
  const id = items[index].id;
  const anchorIndex = selection.anchorId === null ? -1 : items.findIndex((item) => item.id === selection.anchorId);
  if (keys.range && anchorIndex >= 0) {
    const from = Math.min(anchorIndex, index);
    const to = Math.max(anchorIndex, index);
    const ids = new Set(items.slice(from, to + 1).map((item) => item.id));
    return { ids, anchorId: selection.anchorId };
  }
  if (keys.toggle) {
    const ids = new Set(selection.ids);
    if (ids.has(id)) ids.delete(id);
    else ids.add(id);
    return { ids, anchorId: id };
  }
  return { ids: new Set([id]), anchorId: id };
}

/** The selection once an item is gone: without it, and without an anchor if it was the anchor. */
export function selectionWithout(selection: ItemSelection, id: number): ItemSelection {
  if (!selection.ids.has(id) && selection.anchorId !== id) return selection;
  const ids = new Set(selection.ids);
  ids.delete(id);
  return { ids, anchorId: selection.anchorId === id ? null : selection.anchorId };
}
