// Small table helpers shared by every part of the interface that reads or writes "app.db".
import { getDb } from './connection';
import { assertColumnDefinition, assertIdentifier } from './identifiers';

/** One row of "PRAGMA table_info". */
export interface ColumnInfo {
  cid: number;
  name: string;
  type: string;
  notnull: number;
  dflt_value: unknown;
  pk: number;
}

/**
 * True when a table (not a view or an index) of that name exists; false on any failure. Known per
 * connection (see Database.hasTable), so repeated checks cost no request.
 */
export async function tableExists(name: string): Promise<boolean> {
  try {
    const db = await getDb();
    return await db.hasTable(name);
  } catch {
    return false;
  }
}

// These two tables carry no language suffix in Spanish.
const UNSUFFIXED_IN_SPANISH = new Set(['kir_archivonotas', 'kir_autores_local']);

/** The table of a language: base + "_" + code ("teo_contenidos", "esp" → "teo_contenidos_esp"). */
export function tableName(base: string, lang: string): string {
  if (lang === 'esp' && UNSUFFIXED_IN_SPANISH.has(base)) return base;
  return `${base}_${lang}`;
}

/** The columns of a table, as "PRAGMA table_info" lists them (none for a missing table). */
export async function tableInfo(table: string): Promise<ColumnInfo[]> {
  assertIdentifier(table, 'nombre de tabla');
  const db = await getDb();
  return db.select<ColumnInfo>(`PRAGMA table_info(${table})`);
}

/**
 * Adds a column when the table has none of that name (compared without letter case).
 * `definition` is the whole column clause, as "leido INTEGER DEFAULT 0".
 */
export async function ensureColumn(table: string, column: string, definition: string): Promise<void> {
  assertIdentifier(table, 'nombre de tabla');
  assertIdentifier(column, 'nombre de columna');
  assertColumnDefinition(column, definition);
  const wanted = column.toLowerCase();
  const columns = await tableInfo(table);
  if (columns.some((c) => String(c.name).toLowerCase() === wanted)) return;
  const db = await getDb();
  await db.execute(`ALTER TABLE ${table} ADD COLUMN ${definition}`);
}

/** The set of a column's values, as decoded (numbers stay numbers). */
export async function getExistingIds(table: string, column: string): Promise<Set<unknown>> {
  assertIdentifier(table, 'nombre de tabla');
  assertIdentifier(column, 'nombre de columna');
  const db = await getDb();
  const rows = await db.select<Record<string, unknown>>(`SELECT ${column} FROM ${table}`);
  return new Set(rows.map((row) => (column in row ? row[column] : Object.values(row)[0])));
}
