// Names of the local copies of "app.db": a prefix that tells the kind, a UTC time stamp, the id
// of the data folder that made the copy, and ".db" (app.db.auto-2025-01-31T09-05-07-042Z.
// 3f9a0c1b2d4e.db). The kind is read by the prefix alone, so that copies named before the id was
// written (without it) are still listed and restored. Pure functions, so that the rules can be
// checked without a host.

export type BackupKind = 'auto' | 'manual' | 'pre-restore' | 'legacy';

export const AUTO_PREFIX = 'app.db.auto-';
export const MANUAL_PREFIX = 'app.db.manual-';
export const PRE_RESTORE_PREFIX = 'app.db.pre-restore-';
/** Copies left by earlier versions: listed, restorable, deletable and subject to retention. */
export const LEGACY_PREFIX = 'app.db.backup-';
export const BACKUP_EXTENSION = '.db';

// The order in which a name is tested: the first prefix that starts it gives the kind.
const KINDS: ReadonlyArray<readonly [prefix: string, kind: BackupKind]> = [
  [MANUAL_PREFIX, 'manual'],
  [PRE_RESTORE_PREFIX, 'pre-restore'],
  [AUTO_PREFIX, 'auto'],
  [LEGACY_PREFIX, 'legacy'],
];

/**
 * The current time in UTC as ISO 8601 with milliseconds and "Z", with every colon and full stop
 * turned into a hyphen, so that it can be part of a file name: 2025-01-31T09-05-07-042Z.
 */
export function backupTimestamp(now: Date = new Date()): string {
  return now.toISOString().replace(/[:.]/g, '-');
}

/** A data folder's id as it stands in a copy's name: twelve lowercase hexadecimal digits. */
export const FOLDER_ID_PATTERN = /^[0-9a-f]{12}$/;

/**
 * The file name of a new copy: prefix, time stamp, the id of the data folder that makes it (when
 * known, after a full stop) and ".db".
 */
export function backupFileName(prefix: string, now: Date = new Date(), folderId?: string | null): string {
  const owner = folderId && FOLDER_ID_PATTERN.test(folderId) ? `.${folderId}` : '';
  return prefix + backupTimestamp(now) + owner + BACKUP_EXTENSION;
}

/** The kind of a copy by its name, or null for a name that starts with none of the prefixes. */
export function backupKindOf(name: string): BackupKind | null {
  for (const [prefix, kind] of KINDS) {
    if (name.startsWith(prefix)) return kind;
  }
  return null;
}

/** The prefix of a kind. */
export function prefixOf(kind: BackupKind): string {
  for (const [prefix, k] of KINDS) if (k === kind) return prefix;
  throw new Error(`tipo de copia desconocido: ${String(kind)}`);
}

/**
 * Whether a name can be a copy in the backups folder: one plain file name (no separator, not "."
 * or ".."), with a known prefix and ending in ".db".
 */
export function isBackupFileName(name: string): boolean {
  if (name === '' || name === '.' || name === '..') return false;
  if (name.includes('/') || name.includes('\\') || name.includes('\0')) return false;
  return name.endsWith(BACKUP_EXTENSION) && backupKindOf(name) !== null;
}

// The part between the prefix and ".db": a time stamp, then the maker's id when there is one.
const STAMP = /^(\d{4})-(\d{2})-(\d{2})T(\d{2})-(\d{2})-(\d{2})-(\d{3})Z(?:\.([0-9a-f]{12}))?$/;

function stampOf(name: string): RegExpExecArray | null {
  const kind = backupKindOf(name);
  if (kind === null || !name.endsWith(BACKUP_EXTENSION)) return null;
  return STAMP.exec(name.slice(prefixOf(kind).length, name.length - BACKUP_EXTENSION.length));
}

/**
 * The id of the data folder that made the copy, as its name says; null for a name without one
 * (copies named before the id was written, or by earlier versions).
 */
export function backupFolderIdOf(name: string): string | null {
  return stampOf(name)?.[8] ?? null;
}

/**
 * The moment written in a copy's name, in milliseconds since the epoch; null when the name has no
 * time stamp of the form backupTimestamp writes (or an impossible one, such as month 13).
 */
export function backupTimeOf(name: string): number | null {
  const m = stampOf(name);
  if (!m) return null;
  const [year, month, day, hour, minute, second, ms] = m.slice(1, 8).map(Number);
  const time = Date.UTC(year, month - 1, day, hour, minute, second, ms);
  // Date.UTC rolls impossible fields over (31 February becomes 3 March): refuse those.
  const back = new Date(time);
  if (
    back.getUTCFullYear() !== year ||
    back.getUTCMonth() !== month - 1 ||
    back.getUTCDate() !== day ||
    back.getUTCHours() !== hour ||
    back.getUTCMinutes() !== minute ||
    back.getUTCSeconds() !== second
  ) {
    return null;
  }
  return time;
}
