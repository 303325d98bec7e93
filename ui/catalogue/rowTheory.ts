// The theory of one row (a song-exercise link, or a session item standing on one), the same for
// every view of it: the music screen's detail panel, the info dialog and the theory editor that
// both open. Without one rule for all three, a text typed in the dialog went to a record the
// panel never showed.
//
// The rule: the exercise's theory by name, when it has content; else the theory the row's link
// names, when it has content; else the link's theory even when empty, or the empty theory of
// the name. The name comes first because that is where the catalogue keeps an exercise's texts:
// it repeats exercise names under different ids and leaves many links without a theory id, and
// the lookup by name is the one that moves an exercise's older texts into its theory. A theory
// the program created empty for a link only counts once something was written into it and the
// name holds nothing.
import type { ExerciseTheory } from './theoryFields';
import { theoryHasContent } from './theoryFields';
import { getExerciseTheoryWithFallback } from './theoryLookup';
import { ensureTheoryForBridge, getTheoryById } from './theoryRows';

/** What a row without an exercise shows in place of its name. */
export const NO_EXERCISE = 'Sin Ejercicio';

/** The row's exercise name to look a theory up by: none for a blank name or the placeholder. */
export function exerciseNameOf(name: string | null | undefined): string | null {
  const trimmed = (name ?? '').trim();
  return trimmed === '' || trimmed === NO_EXERCISE ? null : trimmed;
}

/** The row whose theory is wanted. */
export interface TheoryRowRef {
  /** The theory id the row's link names (0 or none when it names none). */
  idTeoria?: number | null;
  /** The song-exercise link's id. */
  linkId?: number | null;
  /** The exercise's name. */
  name?: string | null;
}

/** The row's theory by the rule above, or null when neither the name nor the link has one. */
export async function getRowTheory(row: TheoryRowRef): Promise<ExerciseTheory | null> {
  const name = exerciseNameOf(row.name);
  const byName = name === null ? null : await getExerciseTheoryWithFallback(name);
  if (byName && theoryHasContent(byName)) return byName;
  const byLink = row.idTeoria ? await getTheoryById(row.idTeoria) : null;
  if (byLink && theoryHasContent(byLink)) return byLink;
  return byLink ?? byName;
}

/**
 * The row's theory, created empty for its link (and named after the exercise) when there is
 * none, so that it can be edited. Null only when the row has no link to hang a theory from.
 */
export async function ensureRowTheory(row: TheoryRowRef): Promise<ExerciseTheory | null> {
  const found = await getRowTheory(row);
  if (found || !row.linkId) return found;
  const id = await ensureTheoryForBridge(row.linkId, row.name ?? '');
  return getTheoryById(id);
}
