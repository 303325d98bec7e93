// The length shown beside a session item: the length of its range when it plays only part of the
// song, else the song's whole length.
import { durationToSeconds } from '../../player/durationToSeconds';
import type { SessionItem } from './types';

const pad2 = (n: number): string => String(n).padStart(2, '0');

const isSet = (value: string | null | undefined): value is string =>
  value != null && value !== '';

/**
 * Seconds as "MM:SS", minutes not folded into hours (3,725 seconds give "62:05"); "—" for 0, a
 * negative or an unreadable length.
 */
export function formatItemDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '—';
  const whole = Math.floor(seconds);
  return `${pad2(Math.floor(whole / 60))}:${pad2(whole % 60)}`;
}

/** The length shown for an item: its range (end minus start, never below 0) or its song. */
export function itemShownDuration(
  item: Pick<SessionItem, 'opttotal' | 'posicioninicial' | 'posicionfinal' | 'time' | 'duracion'>,
): string {
  if (item.opttotal === 0 && isSet(item.posicioninicial) && isSet(item.posicionfinal)) {
    const range = durationToSeconds(item.posicionfinal) - durationToSeconds(item.posicioninicial);
    return formatItemDuration(Math.max(0, range));
  }
  return formatItemDuration(durationToSeconds(item.time || item.duracion));
}
