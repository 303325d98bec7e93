// A received song's location is outside input: the program later opens, copies, mails or deletes
// the file it names. Only the catalogue's own shape is kept: relative, below a collection folder
// "P" and a number, with no drive, no leading separator and no "..".
import { splitLocation } from '../platform/path';

/** The received location when it has the catalogue's shape, else an empty text. */
export function receivedLocation(location: string | null | undefined): string {
  const loc = (location ?? '').trim();
  if (loc === '' || /^[\\/]/.test(loc) || /^[A-Za-z]:/.test(loc)) return '';
  const parts = splitLocation(loc);
  if (parts.length < 2 || !/^[Pp][0-9]+$/.test(parts[0])) return '';
  if (parts.some((part) => part === '..' || part === '.' || part.includes(':'))) return '';
  return loc;
}
