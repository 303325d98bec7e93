// Which of an import's track files are on disk, and the writing of the new items that stand for
// them.
import { getDb } from '../../db';
import { invoke } from '../../platform/invoke';
import { personalItemInsert, type NewPersonalItem } from '../personalItems';

// Checks in flight at once: the host answers them one after another, and keeping a few queued
// saves waiting for each answer before asking the next.
const CHECKS_IN_FLIGHT = 32;

/**
 * Remembers, for one import, whether each path names an existing file. A failing check counts as
 * a missing file.
 */
export class FileChecks {
  private readonly known = new Map<string, boolean>();

  /** Checks every path not checked yet; afterwards `exists` answers for each of them. */
  async check(paths: Iterable<string>): Promise<void> {
    const pending = [...new Set(paths)].filter((path) => path !== '' && !this.known.has(path));
    let next = 0;
    const worker = async () => {
      while (next < pending.length) {
        const path = pending[next++];
        let found = false;
        try {
          found = (await invoke<boolean>('file_exists', { path })) === true;
        } catch {
          found = false;
        }
        this.known.set(path, found);
      }
    };
    await Promise.all(Array.from({ length: Math.min(CHECKS_IN_FLIGHT, pending.length) }, worker));
  }

  exists(path: string | null | undefined): boolean {
    return !!path && this.known.get(path) === true;
  }
}

/** Inserts the items in one transaction and answers their ids in the same order. */
export async function insertItems(items: readonly NewPersonalItem[]): Promise<number[]> {
  if (items.length === 0) return [];
  const db = await getDb();
  const done = await db.transaction(items.map(personalItemInsert));
  return done.map((result) => result.lastInsertId ?? 0);
}

/** The first item (by id) of any collection for each of the paths that one already has. */
export async function itemsByPath(paths: readonly string[]): Promise<Map<string, number>> {
  const found = new Map<string, number>();
  if (paths.length === 0) return found;
  const db = await getDb();
  const rows = await db.select<{ ruta_archivo: string; id: number }>(
    `SELECT ruta_archivo, MIN(id) AS id FROM personal_items
     WHERE ruta_archivo IN (SELECT value FROM json_each($1)) GROUP BY ruta_archivo`,
    [JSON.stringify(paths)],
  );
  for (const row of rows) found.set(row.ruta_archivo, Number(row.id));
  return found;
}
