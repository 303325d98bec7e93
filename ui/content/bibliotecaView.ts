// What the library screen shows, as plain functions: its tabs, the date of an item, the search
// and unread filters, the two sorts, and which file of the notes folder an attachment names.
import type { DirEntry } from '../platform/fs';
import type { BibliotecaItem } from './bibliotecaQueries';

export type BibliotecaTab = 'todos' | 'notas' | 'glosario' | 'archivos';

export const bibliotecaTabs: ReadonlyArray<{ key: BibliotecaTab; label: string; glosario: number | null }> = [
  { key: 'todos', label: 'Todos', glosario: null },
  { key: 'notas', label: 'Notas', glosario: 0 },
  { key: 'glosario', label: 'Glosario', glosario: 1 },
  { key: 'archivos', label: 'Archivos', glosario: 2 },
];

export type BibliotecaSort = 'alpha' | 'date';

/** A stored date as day/month/year ("2024-03-07" → "07/03/2024"); other texts unchanged. */
export function formatContentDate(date: string | null | undefined): string {
  if (!date) return '';
  const parts = date.slice(0, 10).split('-');
  if (parts.length !== 3) return date;
  const [year, month, day] = parts;
  return `${day}/${month}/${year}`;
}

/** The date an item shows: its upload date, else its own date. */
export const itemDate = (item: Pick<BibliotecaItem, 'fecha_subida' | 'fecha'>): string =>
  formatContentDate(item.fecha_subida || item.fecha);

/** The items whose title or author contains the search text (case ignored), unread only when asked. */
export function filterItems(items: readonly BibliotecaItem[], search: string, unreadOnly: boolean): BibliotecaItem[] {
  const wanted = search.trim().toLowerCase();
  return items.filter((item) => {
    if (unreadOnly && Number(item.leido) !== 0) return false;
    if (wanted === '') return true;
    return (
      (item.titulo ?? '').toLowerCase().includes(wanted) || (item.autor ?? '').toLowerCase().includes(wanted)
    );
  });
}

const collator = new Intl.Collator('es', { sensitivity: 'base' });

/** "alpha": by title, case and accents ignored; "date": newest first by upload date, else date. */
export function sortItems(items: readonly BibliotecaItem[], sort: BibliotecaSort): BibliotecaItem[] {
  const sorted = [...items];
  if (sort === 'alpha') sorted.sort((a, b) => collator.compare(a.titulo ?? '', b.titulo ?? ''));
  else {
    const key = (item: BibliotecaItem) => item.fecha_subida || item.fecha || '';
    sorted.sort((a, b) => {
      const x = key(a);
      const y = key(b);
      return x < y ? 1 : x > y ? -1 : 0;
    });
  }
  return sorted;
}

/**
 * The entry of the notes folder's top level that an attachment names: the first file whose name
 * equals it without regard to case; null when none.
 */
export function findAttachment(entries: readonly DirEntry[], wanted: string): DirEntry | null {
  const lower = wanted.toLowerCase();
  return entries.find((entry) => entry.isFile && entry.name.toLowerCase() === lower) ?? null;
}
