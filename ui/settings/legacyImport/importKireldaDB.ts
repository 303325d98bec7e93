// Import of the older desktop product's database: twelve tables of "app.db" (the catalogue's
// songs, exercises and collections and the user's sessions) are replaced with the rows of the same
// tables in the older file, the columns matched by name without regard to case. The older file is
// only read, on a read-only connection. A manual copy of "app.db" is made first; each table's
// deletion and insertions run as one transaction, so a table whose copy fails keeps its rows.
import { getDb, runLocalMigrations, withIdQueue, type ColumnInfo } from '../../db';
import { fixFiltroduplicados, refreshMusicSearchIndex } from '../../music/musicQueries';
import { clearMusicCache } from '../../music/musicScreenState';
import { Database } from '../../platform/sql';
import { clearSessionsCache } from '../../sessions/keptState';
import { createManualBackup } from '../backups';

/** The tables taken over, in this order. */
export const legacyImportTables = [
  'kir_temas',
  'kir_temasejercicios_esp',
  'kir_ejercicios_esp',
  'kir_clases',
  'kir_temasclases',
  'kir_favoritos',
  'kir_idiomas',
  'kir_interpretes',
  'kir_lineas1',
  'kir_lineas2',
  'kir_procedencias',
  'kir_tipoclases',
] as const;

export interface LegacyImportResult {
  imported: string[];
  skipped: string[];
  errors: string[];
}

export type LegacyImportProgressListener = (tableName: string, current: number, total: number) => void;

export const NO_MANUAL_COPY = 'No se pudo hacer la copia de app.db; no se importó nada.';

/**
 * The value a column without one gets, from its declared type: 0 when the upper-cased type holds
 * "INT", "REAL", "NUM" or "FLOAT" anywhere, otherwise "" (so "DOUBLE", "DECIMAL" and no type give
 * "").
 */
export function columnTypeDefault(declaredType: string | null | undefined): number | string {
  const type = (declaredType ?? '').toUpperCase();
  return ['INT', 'REAL', 'NUM', 'FLOAT'].some((part) => type.includes(part)) ? 0 : '';
}

/** A column or table name as an SQL identifier, quoted, so no name can change the statement. */
function quoted(name: string): string {
  return `"${name.replace(/"/g, '""')}"`;
}

async function columnsOf(db: Database, table: string): Promise<ColumnInfo[]> {
  return db.select<ColumnInfo>(`PRAGMA table_info(${quoted(table)})`);
}

interface TablePlan {
  /** The older file's spellings of the shared columns, for reading. */
  readNames: string[];
  /** The local shared columns, in the local order. */
  shared: ColumnInfo[];
  /** The local columns the older table lacks. */
  localOnly: ColumnInfo[];
}

function planTable(local: ColumnInfo[], older: ColumnInfo[]): TablePlan | null {
  const olderByLower = new Map(older.map((c) => [c.name.toLowerCase(), c.name]));
  const shared = local.filter((c) => olderByLower.has(c.name.toLowerCase()));
  if (shared.length === 0) return null;
  return {
    readNames: shared.map((c) => olderByLower.get(c.name.toLowerCase()) as string),
    shared,
    localOnly: local.filter((c) => !olderByLower.has(c.name.toLowerCase())),
  };
}

/** Replaces one table; answers false when it is skipped. Throws when its copy fails. */
async function importTable(db: Database, older: Database, table: string): Promise<boolean> {
  const localColumns = await columnsOf(db, table);
  if (localColumns.length === 0) return false;
  const olderColumns = await columnsOf(older, table);
  if (olderColumns.length === 0) return false;
  const plan = planTable(localColumns, olderColumns);
  if (!plan) return false;

  const rows = await older.select<Record<string, unknown>>(
    `SELECT ${plan.readNames.map(quoted).join(', ')} FROM ${quoted(table)}`,
  );
  const targets = [...plan.shared, ...plan.localOnly];
  const insert =
    `INSERT INTO ${quoted(table)} (${targets.map((c) => quoted(c.name)).join(', ')}) ` +
    `VALUES (${targets.map((_, i) => `$${i + 1}`).join(', ')})`;
  const localDefaults = plan.localOnly.map((c) => columnTypeDefault(c.type));
  const statements: Array<{ sql: string; values?: unknown[] }> = [{ sql: `DELETE FROM ${quoted(table)}` }];
  for (const row of rows) {
    const values = plan.shared.map((column, i) => {
      const value = row[plan.readNames[i]];
      if (value === undefined || value === null) return column.notnull ? columnTypeDefault(column.type) : null;
      return value;
    });
    statements.push({ sql: insert, values: [...values, ...localDefaults] });
  }
  await db.transaction(statements);
  return true;
}

/**
 * Takes the twelve tables over from the older database at `path`. Throws, with nothing changed,
 * when the shared connection or the older file cannot be opened or the manual copy of "app.db"
 * fails; otherwise answers which tables were imported, skipped and failed.
 */
export async function importKireldaDB(
  path: string,
  onProgress?: LegacyImportProgressListener,
): Promise<LegacyImportResult> {
  const db = await getDb();
  const older = await Database.loadReadOnly('sqlite:' + path);
  const result: LegacyImportResult = { imported: [], skipped: [], errors: [] };
  try {
    try {
      await createManualBackup();
    } catch (e) {
      console.error('[importKirelda] copia manual falló:', e);
      throw new Error(NO_MANUAL_COPY);
    }
    // No writer that takes "largest id + 1" may read a table while it is being replaced.
    await withIdQueue(async () => {
      const total = legacyImportTables.length;
      for (const [index, table] of legacyImportTables.entries()) {
        onProgress?.(table, index + 1, total);
        try {
          if (await importTable(db, older, table)) result.imported.push(table);
          else result.skipped.push(table);
        } catch (e) {
          console.error(`[importKirelda] Error en ${table}:`, e);
          result.errors.push(table);
        }
      }
    });
    try {
      await fixFiltroduplicados();
    } catch {
      // The import's result stands.
    }
    try {
      clearSessionsCache();
      clearMusicCache();
    } catch {
      // The screens reload when shown anyway.
    }
  } finally {
    try {
      await older.close();
    } catch (e) {
      console.error('[import] Error cerrando importDb:', e);
    }
  }
  try {
    await runLocalMigrations();
  } catch (e) {
    console.error('[import] Error en migrations:', e);
  }
  try {
    await getDb();
  } catch (e) {
    console.error('[import] Error reabriendo conexión:', e);
  }
  // The search index is checked against the imported catalogue in the background.
  void refreshMusicSearchIndex();
  return result;
}
