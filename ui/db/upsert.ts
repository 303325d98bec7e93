// Generic row upsert: writes incoming records into a table keyed by one column, one statement per
// row, leaving the preserved columns (by default the local read mark "leido") as stored.
import { getDb } from './connection';
import { assertIdentifier } from './identifiers';
import { tableInfo } from './tables';

export type RowRecord = Record<string, unknown>;

// A field the record lacks is written as null.
const bindable = (value: unknown): unknown => (value === undefined ? null : value);

const params = (count: number, from = 1): string =>
  Array.from({ length: count }, (_, i) => `$${i + from}`).join(', ');

/**
 * Inserts or updates `rows` in `table` by the `key` column. Only the listed columns the table
 * has are written; a field a row lacks is written as null. Columns in `preserve` are written on
 * new rows but never overwritten on existing ones. A failing row stops the upsert there; the
 * rows before it stay written.
 */
export async function upsertRows(
  table: string,
  key: string,
  columns: readonly string[],
  rows: readonly RowRecord[],
  preserve: readonly string[] = ['leido'],
): Promise<void> {
  assertIdentifier(table, 'nombre de tabla');
  assertIdentifier(key, 'columna clave');
  for (const column of columns) assertIdentifier(column, 'nombre de columna');
  if (rows.length === 0) return;

  const info = await tableInfo(table);
  const present = new Set(info.map((c) => String(c.name).toLowerCase()));
  const keyLower = key.toLowerCase();
  // ON CONFLICT(key) needs a uniqueness constraint on exactly that column: a key that is only one
  // column of a composite primary key is handled like any other column.
  const primaryKey = info.filter((c) => Number(c.pk) > 0);
  const keyIsPrimary = primaryKey.length === 1 && String(primaryKey[0].name).toLowerCase() === keyLower;

  const written = columns.filter((c) => present.has(c.toLowerCase()));
  const keyColumn = written.find((c) => c.toLowerCase() === keyLower);
  if (keyColumn === undefined) {
    console.error(`[upsert] ${table}: falta la columna clave '${key}'; se omite el upsert`);
    return;
  }
  const updates = written.filter((c) => c.toLowerCase() !== keyLower && !preserve.includes(c));
  const valuesOf = (row: RowRecord, names: readonly string[]): unknown[] =>
    names.map((name) => bindable(row[name]));

  const db = await getDb();
  const insert = `INSERT INTO ${table} (${written.join(', ')}) VALUES (${params(written.length)})`;

  if (keyIsPrimary) {
    const statement =
      updates.length === 0
        ? `INSERT OR IGNORE INTO ${table} (${written.join(', ')}) VALUES (${params(written.length)})`
        : `${insert} ON CONFLICT(${keyColumn}) DO UPDATE SET ${updates
            .map((c) => `${c} = excluded.${c}`)
            .join(', ')}`;
    for (const row of rows) await db.execute(statement, valuesOf(row, written));
    return;
  }

  const update =
    updates.length === 0
      ? ''
      : `UPDATE ${table} SET ${updates.map((c, i) => `${c} = $${i + 1}`).join(', ')} WHERE ${keyColumn} = $${
          updates.length + 1
        }`;
  const count = `SELECT COUNT(*) as count FROM ${table} WHERE ${keyColumn} = $1`;
  for (const row of rows) {
    const keyValue = bindable(row[keyColumn]);
    let matched: number;
    if (updates.length > 0) {
      const result = await db.execute(update, [...valuesOf(row, updates), keyValue]);
      matched = result.rowsAffected;
    } else {
      const found = await db.select<{ count: number }>(count, [keyValue]);
      matched = Number(found[0]?.count ?? 0);
    }
    if (matched === 0) await db.execute(insert, valuesOf(row, written));
  }
}
