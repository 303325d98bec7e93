// The total length shown on a collection's card.
import { folderItemDuration } from './folderScanner';

/** Seconds as HH:MM:SS from an hour on, else MM:SS; a missing or empty total reads "00:00". */
export function formatCollectionLength(seconds: number | null | undefined): string {
  const whole = Math.max(0, Math.trunc(Number(seconds ?? 0)) || 0);
  const full = folderItemDuration(whole);
  return whole >= 3600 ? full : full.slice(3);
}
