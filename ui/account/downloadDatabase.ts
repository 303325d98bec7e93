// The catalogue download: the server exports the account's whole catalogue as one SQLite file,
// which replaces "app.db". The new file is checked before anything on disk changes: first its
// header, then (written as "app_tmp.db") its key tables on a connection of its own. Only a file
// that passed both takes the place of "app.db", after a backup of the old one, with the shared
// connection closed and no new one opened meanwhile, by a rename of a complete file. Progress is
// reported line by line; the outcome is always a result record, never a failure.
import { closeDb, connectionString, getDb, runLocalMigrations } from '../db';
import { DB_IN_USE, hasSqliteHeader, putDatabaseInPlace, removeIfPresent, SIDE_SUFFIXES } from '../db/putInPlace';
import { fixFiltroduplicados, refreshMusicSearchIndex } from '../music/musicQueries';
import { fillPlaceholders, translate } from '../i18n/translate';
import { exists, writeFile } from '../platform/fs';
import { appDataDir, join } from '../platform/path';
import { Database } from '../platform/sql';
import { createAutoBackup } from '../settings/backups';
import { apiAddress, authorizedFetch, getToken, serverPaths } from './auth';

/** Outcome of the table check of a database file. */
export interface ValidationResult {
  /** True when `kir_temas` holds at least one row and the three counts could be read. */
  success: boolean;
  kirTemas: number;
  kirLineas1: number;
  kirIdiomas: number;
  /** The reason, only when `success` is false. */
  error?: string;
}

/** Outcome of a catalogue download. */
export interface DownloadResult {
  /** True when the new file is in place, validated and reopened. */
  success: boolean;
  /** The reason, only when `success` is false. */
  error?: string;
  /** Size of the downloaded file in kilobytes; on success and on a failed table check. */
  fileSizeKB?: number;
  /** The table check; on success and on a failed table check. */
  validation?: ValidationResult;
}

export type ProgressListener = (line: string) => void;

/** One step of the download: its key, its Spanish text and the values of its placeholders. */
type ProgressStep = (key: string, spanish: string, values?: Record<string, string | number>) => void;

export { DB_IN_USE, hasSqliteHeader } from '../db/putInPlace';
export const DB_FILE = 'app.db';
export const DOWNLOAD_FILE = 'app_tmp.db';
export const NO_SESSION = 'No hay sesión activa. Ingresá primero.';
export const NOT_SQLITE = 'El archivo descargado no es una base de datos SQLite válida.';
export const TABLES_FAILED = 'Error validando tablas críticas';
export const EMPTY_TEMAS = 'La tabla kir_temas está vacía';
export const OPEN_FAILED = 'Error al abrir la base de datos';
export const UNKNOWN_FAILURE = 'Error desconocido durante la sincronización';
export const NO_BACKUP =
  'No se pudo crear la copia de seguridad de la base actual; no se reemplazó app.db.';

/** The fixed failure texts of the download, each with its translation key. */
const failureKeys: Readonly<Record<string, string>> = {
  [NO_SESSION]: 'desktop.sync.no_session',
  [NOT_SQLITE]: 'desktop.sync.not_sqlite',
  [TABLES_FAILED]: 'desktop.sync.tables_failed',
  [EMPTY_TEMAS]: 'desktop.sync.empty_temas',
  [OPEN_FAILED]: 'desktop.sync.open_failed',
  [UNKNOWN_FAILURE]: 'desktop.sync.unknown_failure',
  [NO_BACKUP]: 'desktop.sync.no_backup',
  [DB_IN_USE]: 'desktop.sync.db_in_use',
};

/** A failure text as the user reads it: the fixed ones translated, others (the engine's) as they are. */
function shownFailure(error: string): string {
  const key = failureKeys[error];
  return key ? translate(key, error) : error;
}

/** The byte count in kilobytes, rounded to the nearest whole number (halves up). */
export function fileSizeKB(byteCount: number): number {
  return Math.round(byteCount / 1024);
}

/** The message of a failure: an Error's message or the host's plain text; "" when it has none. */
function messageOf(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  return '';
}

const failedValidation = (error: string): ValidationResult => ({
  success: false,
  kirTemas: 0,
  kirLineas1: 0,
  kirIdiomas: 0,
  error,
});

async function countRows(db: Database, table: string): Promise<number> {
  const [row] = await db.select<{ count: number }>(`SELECT COUNT(*) as count FROM ${table}`);
  return Number(row?.count ?? 0);
}

/**
 * The table check of the database at a connection string, on a connection of its own that is
 * closed afterwards. Never fails.
 */
async function checkTables(conn: string): Promise<ValidationResult> {
  let db: Database | null = null;
  try {
    db = await Database.load(conn);
    const kirTemas = await countRows(db, 'kir_temas');
    const kirLineas1 = await countRows(db, 'kir_lineas1');
    const kirIdiomas = await countRows(db, 'kir_idiomas');
    if (kirTemas === 0) return failedValidation(EMPTY_TEMAS);
    return { success: true, kirTemas, kirLineas1, kirIdiomas };
  } catch (e) {
    console.error('Error validando base de datos:', e);
    return failedValidation(messageOf(e) || OPEN_FAILED);
  } finally {
    if (db) {
      try {
        await db.close();
      } catch {
        // The check's answer stands.
      }
    }
  }
}

/**
 * The table check of "app.db": `kir_temas` must hold rows, `kir_lineas1` and `kir_idiomas` must
 * exist. The shared connection is closed afterwards, so that the next getDb opens the file anew.
 * Never fails.
 */
export async function validateDatabase(): Promise<ValidationResult> {
  try {
    return await checkTables(await connectionString());
  } finally {
    await closeDb();
  }
}

/**
 * Writes the bytes as a fresh file: a connection the bridge may still hold on it is closed and
 * side files of an earlier database at that path are removed first, so that SQLite reads the new
 * file alone.
 */
async function writeFreshDatabase(path: string, bytes: Uint8Array): Promise<void> {
  await new Database('sqlite:' + path).close();
  for (const suffix of SIDE_SUFFIXES) await removeIfPresent(path + suffix);
  await writeFile(path, bytes);
}

/**
 * Backs up the current "app.db" before it is replaced. The shared connection is closed first, so
 * that the main file holds every committed change. When "app.db" exists and no backup could be
 * made, nothing may replace it.
 */
async function backUpCurrent(target: string, progress: ProgressStep): Promise<void> {
  await closeDb();
  const backup = await createAutoBackup();
  if (backup) progress('desktop.sync.backup_created', 'Backup creado: {{path}}', { path: backup });
  else if (await exists(target)) throw new Error(NO_BACKUP);
}

/**
 * Downloads the account's catalogue and installs it as "app.db". Reports progress line by line
 * (also to the console) and answers a result record; never fails.
 */
export async function downloadDatabase(onProgress?: ProgressListener): Promise<DownloadResult> {
  // Each step is logged in Spanish and reported in the user's language.
  const progress: ProgressStep = (key, spanish, values) => {
    console.log(fillPlaceholders(spanish, values));
    onProgress?.(translate(key, spanish, values));
  };

  try {
    const token = await getToken();
    if (!token) return { success: false, error: shownFailure(NO_SESSION) };

    const { path, connectTimeout } = serverPaths.exportDatabase;
    const address = await apiAddress(path);
    progress('desktop.sync.downloading_from', 'Descargando desde: {{address}}', { address });
    const response = await authorizedFetch(address, {
      method: 'GET',
      headers: { Accept: '*/*' },
      connectTimeout,
    });
    if (response.status < 200 || response.status > 299) {
      await response.cancel().catch(() => undefined);
      return {
        success: false,
        error: translate('desktop.sync.server_error', 'Error del servidor: {{status}} {{text}}', {
          status: response.status,
          text: response.statusText,
        }),
      };
    }

    progress('desktop.sync.downloaded', 'Descarga completa. Validando archivo...');
    const bytes = await response.bytes();
    const sizeKB = fileSizeKB(bytes.length);
    progress('desktop.sync.size', 'Tamaño: {{size}} KB', { size: sizeKB });
    if (!hasSqliteHeader(bytes)) return { success: false, error: shownFailure(NOT_SQLITE) };
    progress('desktop.sync.valid_file', 'Archivo SQLite válido. Guardando en disco...');

    // The downloaded file is checked where it was written, on its own connection; "app.db" and
    // the shared connection stay as they are until it has passed.
    const folder = await appDataDir();
    const downloaded = await join(folder, DOWNLOAD_FILE);
    await writeFreshDatabase(downloaded, bytes);
    progress('desktop.sync.saved', 'Archivo guardado. Validando tablas...');
    const validation = await checkTables('sqlite:' + downloaded);
    if (!validation.success) {
      return { success: false, error: shownFailure(validation.error || TABLES_FAILED), fileSizeKB: sizeKB, validation };
    }

    // The backup runs before the hold: it may need the shared connection to fold an unfinished
    // log into the copy.
    await backUpCurrent(await join(folder, DB_FILE), progress);
    // The file that passed the checks is the one put in place (copied by the host, not sent again).
    await putDatabaseInPlace({ path: downloaded });

    try {
      const marked = await fixFiltroduplicados();
      console.log(`[Sync] fixFiltroduplicados: ${marked} registros marcados`);
    } catch (e) {
      console.error('[Sync] Error en fixFiltroduplicados:', e);
    }

    try {
      await runLocalMigrations();
      progress('desktop.sync.migrations', 'Migraciones locales aplicadas');
    } catch (e) {
      console.error('[Sync] Error en migrations:', e);
    }

    await getDb();
    // The search index is checked against the new catalogue in the background.
    void refreshMusicSearchIndex();
    progress('desktop.sync.complete', '✓ Sincronización completa');
    return { success: true, fileSizeKB: sizeKB, validation };
  } catch (e) {
    console.error('Error en downloadDatabase:', e);
    return { success: false, error: shownFailure(messageOf(e) || UNKNOWN_FAILURE) };
  }
}
