// Writing new orders for a session's items: one statement per table for the whole session, never
// one per item. Each listed item binds two values (its id and its order) and the session one
// more, so one call is bounded by the database's 32,766 bound values (16,382 items of one kind).
import { getDb } from '../../db';
import type { ItemOrder } from './types';

type ItemTable = 'kir_temasclases' | 'personal_temasclases';

/**
 * The UPDATE that sets `orden` of the listed items through a CASE on `id`, restricted to the
 * listed ids and to the session, whose id is the last value.
 */
export function reorderStatement(
  table: ItemTable,
  sessionId: number,
  items: readonly ItemOrder[],
): { sql: string; values: unknown[] } {
  const values: unknown[] = [];
  const whens: string[] = [];
  const ids: string[] = [];
  for (const item of items) {
    values.push(item.id, item.orden);
    const idParam = `$${values.length - 1}`;
    whens.push(`WHEN ${idParam} THEN $${values.length}`);
    ids.push(idParam);
  }
  values.push(sessionId);
  const sql = `UPDATE ${table}
    SET orden = CASE id ${whens.join(' ')} ELSE orden END
    WHERE id IN (${ids.join(', ')}) AND id_clase = $${values.length}`;
  return { sql, values };
}

async function reorder(
  table: ItemTable,
  sessionId: number,
  items: readonly ItemOrder[],
): Promise<boolean> {
  if (items.length === 0) return true;
  const { sql, values } = reorderStatement(table, sessionId, items);
  const db = await getDb();
  await db.execute(sql, values);
  return true;
}

/** Writes the new orders of the listed catalogue items of the session; other sessions' rows stay. */
export const reorderSessionItems = (sessionId: number, items: readonly ItemOrder[]) =>
  reorder('kir_temasclases', sessionId, items);

/** The same on the personal places; the ids are the positive row ids. */
export const reorderPersonalSessionItems = (sessionId: number, items: readonly ItemOrder[]) =>
  reorder('personal_temasclases', sessionId, items);
