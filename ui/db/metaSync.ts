// Per-module synchronisation cursors in the table "meta_sync".
import { getDb } from './connection';
import { META_SYNC } from './schema';

/** Creates "meta_sync" when missing and seeds the row of the links module ("enlaces"). */
export async function ensureMetaSync(): Promise<void> {
  const db = await getDb();
  await db.execute(META_SYNC);
  await db.execute(
    'INSERT OR IGNORE INTO meta_sync (modulo, last_sync_at, last_admin_check) VALUES ($1, $2, NULL)',
    ['enlaces', ''],
  );
}

/** The module's cursor; "" when it has no row or no value. */
export async function getLastSyncAt(modulo: string): Promise<string> {
  const db = await getDb();
  const rows = await db.select<{ last_sync_at: unknown }>(
    'SELECT last_sync_at FROM meta_sync WHERE modulo = $1 LIMIT 1',
    [modulo],
  );
  const value = rows[0]?.last_sync_at;
  return value === undefined || value === null ? '' : String(value);
}

/** Stores the module's cursor; a module without a row is not created. */
export async function setLastSyncAt(modulo: string, value: string): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE meta_sync SET last_sync_at = $1 WHERE modulo = $2', [value, modulo]);
}
