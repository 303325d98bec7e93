// New row ids of the sessions, groups, themes, theories and words (every catalogue writer) are the table's
// largest id plus one, read just before the insert. Each statement awaits the database, so two
// creations in flight at once could read the same largest id. Every such writer therefore runs
// its read-and-insert inside withIdQueue: one writer at a time, in the order they asked, across
// all tables.
import type { Database } from '../platform/sql';
import { assertIdentifier } from './identifiers';

let tail: Promise<unknown> = Promise.resolve();

/**
 * Runs `work` once every writer queued before it has finished (whether it succeeded or not), and
 * answers what `work` answers. `work` must not call withIdQueue itself: it would wait for its own
 * end.
 */
export function withIdQueue<T>(work: () => Promise<T>): Promise<T> {
  const run = tail.then(work, work);
  tail = run.catch(() => undefined);
  return run;
}

/** The table's largest `column` plus one; 1 for an empty table. Call inside withIdQueue. */
export async function nextId(db: Database, table: string, column = 'id'): Promise<number> {
  assertIdentifier(table, 'nombre de tabla');
  assertIdentifier(column, 'nombre de columna');
  const rows = await db.select<{ next: number | null }>(
    `SELECT COALESCE(MAX(${column}), 0) + 1 AS next FROM ${table}`,
  );
  const next = Number(rows[0]?.next ?? 1);
  if (!Number.isSafeInteger(next)) throw new Error(`${table}.${column}: no se pudo calcular el siguiente id`);
  return next;
}
