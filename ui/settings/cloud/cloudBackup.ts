// The server backup: "app.db" and "config.json" packed into one ZIP archive and uploaded, the
// server's backup status, and whether the automatic backup of the start-up is due.
import { apiAddress, authorizedFetch, getAuthValue, getToken, serverPaths } from '../../account/auth';
import { getDb } from '../../db';
import { removeIfPresent } from '../../db/putInPlace';
import { stat } from '../../platform/fs';
import { invoke } from '../../platform/invoke';
import { CONFIG_FILE, Store } from '../../platform/store';
import { copyDatabase } from '../backups';
import { DB_FILE, UPLOAD_ARCHIVE, UPLOAD_SNAPSHOT, dataPath } from './cloudFiles';
import {
  clearPendingUpload,
  isPendingUploadStored,
  momentOf,
  readPendingUpload,
  writePendingUpload,
  type PendingUpload,
} from './pendingUpload';

/** The server's record of the stored backup. */
export interface CloudBackupStatus {
  has_backup: boolean;
  fecha_backup?: string;
  size_mb?: number;
}

/** The status as the settings screen shows it: being asked, unreadable, or the server's record. */
export type CloudStatusView = CloudBackupStatus | 'loading' | 'failed';

/** What a successful upload answers: the stored backup's date and size. */
export interface CloudUploadResult {
  fecha_backup: string;
  size_mb?: number;
}

/**
 * The `fecha_backup` of the server backup that this data folder last sent or restored: the
 * automatic backup replaces only that one (or none).
 */
export const LAST_BACKUP_KEY = 'lastCloudBackupAt';
/** An automatic backup is due once the last one is this old (720 hours). */
export const AUTO_BACKUP_INTERVAL_MS = 720 * 60 * 60 * 1000;

export const NO_TOKEN = 'No hay sesión activa: ingresá para usar el respaldo en la nube.';
export const UPLOAD_FAILED = 'Fallo al subir el backup';
export const BAD_STATUS_ANSWER = 'respuesta inesperada del servidor';

let uploadsRunning = 0;

/** Whether an upload (from the settings screen, the start-up or any other caller) is running. */
export function isCloudUploadRunning(): boolean {
  return uploadsRunning > 0;
}

/** The stored login token; throws before anything is written when there is none. */
export async function requireToken(): Promise<string> {
  const token = await getToken();
  if (!token) throw new Error(NO_TOKEN);
  return token;
}

/** Moves every committed change into the main file; a failure is only logged. */
async function checkpoint(): Promise<void> {
  try {
    const db = await getDb();
    await db.select('PRAGMA wal_checkpoint(TRUNCATE)');
  } catch (e) {
    console.warn('[cloudBackup] wal_checkpoint falló (se sigue):', e);
  }
}

/**
 * Packs a copy of the database that SQLite made (never the live file, whose plain reading would
 * drop the program's locks on it) under the name "app.db", and the settings file when present.
 */
async function packArchive(archive: string, snapshot: string): Promise<void> {
  await copyDatabase(await dataPath(DB_FILE), snapshot);
  const sources = [{ src: snapshot, name: DB_FILE }];
  const config = await dataPath(CONFIG_FILE);
  if (await invoke<boolean>('file_exists', { path: config })) sources.push({ src: config, name: CONFIG_FILE });
  await invoke('zip_files', { sources, dst: archive });
}

async function sendArchive(archive: string): Promise<CloudUploadResult> {
  const facilitator = (await getAuthValue('numeroFacilitador')) ?? '';
  const { path, connectTimeout } = serverPaths.backupUpload;
  const response = await authorizedFetch(await apiAddress(path), {
    method: 'POST',
    connectTimeout,
    body: {
      kind: 'multipart',
      parts: [
        {
          name: 'backup',
          filePath: archive,
          filename: `dbBackup_${facilitator}_Desktop.zip`,
          contentType: 'application/zip',
        },
      ],
    },
  });
  if (!response.ok) {
    const text = await response.text().catch(() => '');
    throw new Error(`Error al subir backup: ${response.status} ${response.statusText} ${text}`);
  }
  const reply = await response.json<{ success?: unknown; error?: unknown; data?: CloudUploadResult }>();
  if (reply?.success !== true) {
    throw new Error(typeof reply?.error === 'string' && reply.error ? reply.error : UPLOAD_FAILED);
  }
  return reply.data as CloudUploadResult;
}

/**
 * Packs the database (after a checkpoint) and the settings file into an archive and uploads it.
 * Answers the stored backup's date and size, and keeps the date as `lastCloudBackupAt`: the
 * status's wording of it when the status names the same moment as the reply (what the next start
 * compares), else the reply's own; another computer's upload in that round trip is so never taken
 * for this folder's. What is sent is recorded first, so that an upload whose reply is lost stays
 * this folder's once a status shows it stored (right after the failure, or at the next start);
 * when the status read right after the failure shows it stored, the upload answers as an
 * answered one does, with the status's date and size.
 * The archive never stays behind. It replaces whatever the server holds: the automatic backup
 * asks `autoBackupHold` first, the settings screen asks the user.
 */
export async function uploadBackupToCloud(): Promise<CloudUploadResult> {
  uploadsRunning += 1;
  try {
    await requireToken();
    await checkpoint();
    const archive = await dataPath(UPLOAD_ARCHIVE);
    const snapshot = await dataPath(UPLOAD_SNAPSHOT);
    try {
      await packArchive(archive, snapshot);
      const record: PendingUpload = { startedAt: new Date().toISOString(), bytes: (await stat(archive)).size };
      try {
        await writePendingUpload(record);
      } catch (e) {
        console.warn('[cloudBackup] no se pudo anotar la subida en curso:', e);
      }
      let data: CloudUploadResult;
      try {
        data = await sendArchive(archive);
      } catch (e) {
        // The server may have stored it all the same (a reply lost on its way): its status tells,
        // and a backup stored is the success it was, told as an answered upload is.
        const status = await fetchCloudBackupStatus().catch(() => null);
        if (status === null || !(await settlePendingUploadWith(status, record)) || !status.fecha_backup) throw e;
        console.warn('[cloudBackup] la respuesta de la subida se perdió, pero el servidor la guardó:', e);
        return { fecha_backup: status.fecha_backup, size_mb: status.size_mb };
      }
      const fecha = await uploadedBackupDate(data, record);
      if (fecha !== undefined) {
        try {
          await recordCloudBackup(fecha);
        } catch (e) {
          console.warn('[cloudBackup] no se pudo guardar lastCloudBackupAt:', e);
        }
      }
      return data && fecha ? { ...data, fecha_backup: fecha } : data;
    } finally {
      await removeIfPresent(snapshot).catch(() => undefined);
      await removeIfPresent(archive).catch(() => undefined);
    }
  } finally {
    uploadsRunning -= 1;
  }
}

/**
 * The date this folder records for an upload the server answered: the status's wording when it
 * names the reply's moment, else the reply's date. A reply without a date is told by the status
 * as a lost reply is (the stored backup dated after the sending with the archive's size), or by
 * nothing (null: the next due start is held). Undefined when neither could tell, the status being
 * unreadable: the record then stays for the next status read, and nothing is recorded now.
 */
async function uploadedBackupDate(
  data: CloudUploadResult | undefined,
  record: PendingUpload,
): Promise<string | null | undefined> {
  const status = await fetchCloudBackupStatus().catch(() => null);
  const replied = typeof data?.fecha_backup === 'string' && data.fecha_backup.trim() !== '' ? data.fecha_backup : null;
  if (replied !== null) {
    await clearPendingUpload();
    return status?.has_backup && status.fecha_backup && sameBackupDate(status.fecha_backup, replied)
      ? status.fecha_backup
      : replied;
  }
  if (status === null) return undefined;
  await clearPendingUpload();
  return isPendingUploadStored(record, status) ? (status.fecha_backup ?? null) : null;
}

/**
 * Settles the record of an upload whose reply was lost, by a status just read: when the stored
 * backup is that upload, its date becomes this folder's `lastCloudBackupAt`. The record goes
 * either way (it stays for the next status read when the date could not be recorded). Answers
 * whether the stored backup is that upload. Never throws.
 */
async function settlePendingUploadWith(status: CloudBackupStatus, known?: PendingUpload): Promise<boolean> {
  let stored = false;
  try {
    const record = known ?? (await readPendingUpload());
    if (record === null) return false;
    stored = isPendingUploadStored(record, status);
    if (stored) {
      console.info('[cloudBackup] la subida sin respuesta quedó guardada en el servidor: el respaldo es de esta carpeta de datos');
      await recordCloudBackup(status.fecha_backup);
    }
    await clearPendingUpload();
  } catch (e) {
    console.warn('[cloudBackup] no se pudo resolver la subida sin respuesta:', e);
  }
  return stored;
}

/**
 * Reads the server's status when an upload whose reply was lost waits to be settled (at the start,
 * before the automatic backup decides), so that the record is settled. Nothing while an upload
 * runs, whose own reply settles it. Never throws.
 */
export async function settlePendingUpload(): Promise<void> {
  if (isCloudUploadRunning()) return;
  if ((await readPendingUpload().catch(() => null)) === null) return;
  await getCloudBackupStatus().catch(() => undefined);
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

/** The status reply's record when it has the expected shape (`has_backup` a boolean), else null. */
function statusOf(reply: unknown): CloudBackupStatus | null {
  if (!isRecord(reply) || !isRecord(reply.data) || typeof reply.data.has_backup !== 'boolean') return null;
  const { has_backup, fecha_backup, size_mb } = reply.data;
  return {
    has_backup,
    ...(typeof fecha_backup === 'string' ? { fecha_backup } : {}),
    ...(typeof size_mb === 'number' ? { size_mb } : {}),
  };
}

/**
 * The server's record of the account's backup. Throws when the server refuses, and when the answer
 * is not the expected JSON (an HTML page, a record without `has_backup`): a status that could not
 * be read is never taken for "no backup". A record of an upload whose reply was lost is settled by
 * it (unless an upload runs now).
 */
export async function getCloudBackupStatus(): Promise<CloudBackupStatus> {
  const status = await fetchCloudBackupStatus();
  if (!isCloudUploadRunning()) await settlePendingUploadWith(status);
  return status;
}

async function fetchCloudBackupStatus(): Promise<CloudBackupStatus> {
  await requireToken();
  const { path, connectTimeout } = serverPaths.backupStatus;
  const response = await authorizedFetch(await apiAddress(path), {
    method: 'GET',
    headers: { Accept: 'application/json' },
    connectTimeout,
  });
  if (!response.ok) {
    await response.cancel().catch(() => undefined);
    throw new Error(`Error al consultar estado: ${response.status}`);
  }
  const text = await response.text();
  let reply: unknown = null;
  try {
    reply = JSON.parse(text);
  } catch {
    // Not JSON: refused below.
  }
  const status = statusOf(reply);
  if (!status) throw new Error(`Error al consultar estado: ${response.status} (${BAD_STATUS_ANSWER})`);
  return status;
}

/**
 * Whether the automatic backup is due at `now`: no readable `lastCloudBackupAt`, or one 720
 * hours old or older. False when the settings file cannot be read.
 */
export async function needsAutoCloudBackup(now: number = Date.now()): Promise<boolean> {
  let last: unknown;
  try {
    last = await (await Store.load(CONFIG_FILE)).get<unknown>(LAST_BACKUP_KEY);
  } catch (e) {
    console.warn('[cloudBackup] needsAutoCloudBackup falló:', e);
    return false;
  }
  if (typeof last !== 'string' || last.trim() === '') return true;
  const at = Date.parse(last);
  if (Number.isNaN(at)) return true;
  return now - at >= AUTO_BACKUP_INTERVAL_MS;
}

/**
 * `lastCloudBackupAt` of this data folder: the date of the server backup it last sent or
 * restored, or null when it has none. Throws when the settings file cannot be read.
 */
export async function readLastCloudBackupAt(): Promise<string | null> {
  const last = await (await Store.load(CONFIG_FILE)).get<unknown>(LAST_BACKUP_KEY);
  return typeof last === 'string' && last.trim() !== '' ? last : null;
}

/**
 * Records that the data folder now holds the server backup of date `fecha` (after an upload or a
 * restore); without a date, that it holds none it knows of.
 */
export async function recordCloudBackup(fecha: string | null | undefined): Promise<void> {
  const config = await Store.load(CONFIG_FILE);
  if (typeof fecha === 'string' && fecha.trim() !== '') await config.set(LAST_BACKUP_KEY, fecha);
  else await config.delete(LAST_BACKUP_KEY);
}

/**
 * Whether two `fecha_backup` texts name the same backup: the same text, or the same moment. A
 * text to the second names its whole second, so that a server that words its status to the
 * second and its reply to the millisecond names one backup alike.
 */
export function sameBackupDate(a: string | null | undefined, b: string | null | undefined): boolean {
  if (typeof a !== 'string' || typeof b !== 'string') return false;
  const x = a.trim();
  const y = b.trim();
  if (x === '' || y === '') return false;
  if (x === y) return true;
  const mx = momentOf(x);
  const my = momentOf(y);
  if (mx === null || my === null) return false;
  return mx.start < my.start + my.length && my.start < mx.start + mx.length;
}

/**
 * Whether the server holds a backup that this data folder did not send or restore: one whose
 * date is not this folder's `lastCloudBackupAt` (`last`). Another computer sent it, or this
 * folder never sent one. False when the server holds none.
 */
export function isForeignCloudBackup(status: CloudBackupStatus, last: string | null): boolean {
  return status.has_backup && !sameBackupDate(status.fecha_backup, last);
}

/** Why the start-up's automatic backup may not send: what the server holds, or an unknown state. */
export type AutoBackupHold =
  | { reason: 'server-has-foreign-backup'; status: CloudBackupStatus }
  | { reason: 'status-unknown' };

/**
 * Whether the automatic backup may replace what the server holds: only when the server holds no
 * backup, or the one this data folder last sent or restored (`lastCloudBackupAt`). A backup there
 * that this folder did not send or restore was made elsewhere (another computer, a reinstall, the
 * computer in daily use while this one lay idle) and may be the user's newest data: it is never
 * replaced by an automatic backup. Nor may one be sent while the server's status or this folder's
 * settings cannot be read. Null when it may send. Never throws.
 */
export async function autoBackupHold(): Promise<AutoBackupHold | null> {
  // The status first: reading it may settle an upload whose reply was lost, and so this folder's
  // date.
  let status: CloudBackupStatus;
  try {
    status = await getCloudBackupStatus();
  } catch (e) {
    console.warn('[cloudBackup] no se pudo consultar el estado del respaldo:', e);
    return { reason: 'status-unknown' };
  }
  let last: string | null;
  try {
    last = await readLastCloudBackupAt();
  } catch (e) {
    console.warn('[cloudBackup] no se pudo leer lastCloudBackupAt:', e);
    return { reason: 'status-unknown' };
  }
  return isForeignCloudBackup(status, last) ? { reason: 'server-has-foreign-backup', status } : null;
}
