// Which generative words the theory editor lists while searching, and when the typed text may
// become a new word.
import type { GenerativeWord } from './theoryFields';

const folded = (text: string | null | undefined) => (text ?? '').trim().toLowerCase();

/** The unlinked words whose name holds the trimmed search text (any case); all of them for an empty search. */
export function matchingWords(unlinked: readonly GenerativeWord[], search: string): GenerativeWord[] {
  const wanted = folded(search);
  if (wanted === '') return [...unlinked];
  return unlinked.filter((word) => folded(word.nombre).includes(wanted));
}

/** The trimmed search text when it names no word at all, linked or not; otherwise null. */
export function newWordName(
  search: string,
  linked: readonly GenerativeWord[],
  unlinked: readonly GenerativeWord[],
): string | null {
  const wanted = folded(search);
  if (wanted === '') return null;
  if ([...linked, ...unlinked].some((word) => folded(word.nombre) === wanted)) return null;
  return search.trim();
}
