// The rules of the pick list: filtering by the search text and refusing duplicate names.
import type { CatalogueOption } from './editSongTables';

const compared = (name: string | null | undefined) => (name ?? '').trim().toLowerCase();

/** The entries whose name holds the trimmed search text (any letter case); all of them for an empty search. */
export function filterOptions(items: readonly CatalogueOption[], search: string): CatalogueOption[] {
  const wanted = compared(search);
  if (wanted === '') return [...items];
  return items.filter((item) => compared(item.nombre).includes(wanted));
}

/**
 * Whether a name is taken by a listed entry, compared trimmed and lower-cased; the entry being
 * renamed (`exceptId`) never counts against itself.
 */
export function isDuplicateName(items: readonly CatalogueOption[], name: string, exceptId?: number): boolean {
  const wanted = compared(name);
  return items.some((item) => item.id !== exceptId && compared(item.nombre) === wanted);
}

/** Whether a failed write was the database refusing a second row of the same name. */
export function isDuplicateFailure(error: unknown): boolean {
  const text = error instanceof Error ? error.message : String(error);
  return /UNIQUE constraint failed/i.test(text);
}
