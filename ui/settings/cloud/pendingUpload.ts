// The record of an upload on its way. The server may store an upload whose reply never arrives
// (the connection drops, the program ends between sending and recording): without a record the
// data folder would keep its older `lastCloudBackupAt`, take its own backup for another
// computer's, and hold every automatic backup from then on. So what is sent (its start and its
// size) is written down before sending; the next status read (right after a failed reply, or at
// the next start) tells whether the stored backup is that one, and the record goes either way.
// A working file of the data folder, like the archive itself: never packed, never restored.
import { exists, readTextFile, remove, writeTextFile } from '../../platform/fs';
import { UPLOAD_RECORD, dataPath } from './cloudFiles';

export interface PendingUpload {
  /** When the sending began, as ISO 8601 UTC text (this computer's clock). */
  startedAt: string;
  /** The archive's size in bytes. */
  bytes: number;
}

/** The server's record of its backup, as far as the match needs it. */
export interface StoredBackup {
  has_backup: boolean;
  fecha_backup?: string;
  size_mb?: number;
}

/** Writes the record of an archive about to be sent. Throws when it cannot be written. */
export async function writePendingUpload(record: PendingUpload): Promise<void> {
  await writeTextFile(await dataPath(UPLOAD_RECORD), JSON.stringify(record), { sync: true });
}

/** The record of an upload on its way; null when there is none or it does not read as one. */
export async function readPendingUpload(): Promise<PendingUpload | null> {
  const file = await dataPath(UPLOAD_RECORD);
  if (!(await exists(file).catch(() => false))) return null;
  try {
    const record = JSON.parse(await readTextFile(file)) as Partial<PendingUpload> | null;
    if (
      record &&
      typeof record.startedAt === 'string' &&
      !Number.isNaN(Date.parse(record.startedAt)) &&
      typeof record.bytes === 'number' &&
      Number.isFinite(record.bytes) &&
      record.bytes > 0
    ) {
      return { startedAt: record.startedAt, bytes: record.bytes };
    }
  } catch {
    // Cut short or damaged: there is nothing to tell from it.
  }
  return null;
}

/** Removes the record; a failure is only logged. */
export async function clearPendingUpload(): Promise<void> {
  try {
    const file = await dataPath(UPLOAD_RECORD);
    if (await exists(file)) await remove(file);
  } catch (e) {
    console.warn('[cloudBackup] no se pudo borrar el registro de la subida:', e);
  }
}

/** Whether a date text gives a fraction of a second (else it names a whole second). */
function hasFraction(text: string): boolean {
  return /:\d{2}[.,]\d+/.test(text);
}

/**
 * The moment a date text names, in milliseconds, and how long that moment lasts: a text to the
 * second names the whole second. Null when it does not read as a date.
 */
export function momentOf(text: string): { start: number; length: number } | null {
  const at = Date.parse(text);
  if (Number.isNaN(at)) return null;
  return hasFraction(text) ? { start: at, length: 1 } : { start: Math.floor(at / 1000) * 1000, length: 1000 };
}

// The server gives the size in megabytes of 1,048,576 bytes, to two decimals: one archive's size
// and the stored one's differ by less than a hundredth.
const SIZE_MB_TOLERANCE = 0.01;

/**
 * Whether the server's backup is the upload of the record: dated at or after the sending began
 * (a date to the second counts from the start of its second), with the archive's size. A status
 * without a date or a size tells nothing, and is not taken for it.
 */
export function isPendingUploadStored(record: PendingUpload, status: StoredBackup): boolean {
  if (!status.has_backup || typeof status.fecha_backup !== 'string' || typeof status.size_mb !== 'number') return false;
  const stored = momentOf(status.fecha_backup);
  const started = Date.parse(record.startedAt);
  if (stored === null || Number.isNaN(started)) return false;
  if (stored.start + stored.length <= started) return false;
  return Math.abs(status.size_mb - record.bytes / 1_048_576) < SIZE_MB_TOLERANCE;
}
