// The theory of an exercise found by its name. Placeholder texts ("-", "N/A", ...) count as
// empty and are cleaned out of the stored row; when the theory has no content, the older theory
// texts kept on the exercise row are moved into it (or into a new theory row). Names are matched
// in the database, trimmed and upper-cased there (its UPPER folds the letters a to z only).
import { getDb, tableExists, tableInfo } from '../db';
import { isPlainIdentifier } from '../db/identifiers';
import type { Database } from '../platform/sql';
import {
  blankPlaceholders,
  EXERCISES_TABLE,
  hasLegacyTheory,
  meaningfulText,
  takeLegacyTexts,
  theoryContentFields,
  theoryHasContent,
  THEORY_TABLE,
  type ExerciseLegacyRow,
  type ExerciseTheory,
  type TheoryContentField,
} from './theoryFields';
import { nextId } from './theoryRows';
import { queueCatalogueWrite } from './writeQueue';

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** The name trimmed, or null when there is no name or it is only blanks. */
function lookupName(name: unknown): string | null {
  if (typeof name !== 'string') return null;
  const trimmed = name.trim();
  return trimmed === '' ? null : trimmed;
}

/** The first theory row whose trimmed, upper-cased exercise name equals the upper-cased name. */
async function findTheoryByName(db: Database, trimmedName: string): Promise<ExerciseTheory | null> {
  const rows = await db.select<ExerciseTheory>(
    `SELECT * FROM ${THEORY_TABLE} WHERE UPPER(TRIM(nombreejercicio)) = UPPER($1) LIMIT 1`,
    [trimmedName],
  );
  return rows[0] ?? null;
}

async function findExerciseByName(db: Database, trimmedName: string): Promise<ExerciseLegacyRow | null> {
  const rows = await db.select<ExerciseLegacyRow>(
    `SELECT * FROM ${EXERCISES_TABLE} WHERE UPPER(TRIM(nombre)) = UPPER($1) LIMIT 1`,
    [trimmedName],
  );
  return rows[0] ?? null;
}

/**
 * Writes the ten numbered texts of a cleaned theory to its row, a missing value as empty text,
 * and makes the copy hold what was written, so that the answer and the next lookup agree.
 */
async function writeCleanedTexts(db: Database, theory: ExerciseTheory): Promise<void> {
  for (const field of theoryContentFields) theory[field] ??= '';
  const sets = theoryContentFields.map((field, i) => `${field} = $${i + 1}`);
  await db.execute(`UPDATE ${THEORY_TABLE} SET ${sets.join(', ')} WHERE id = $${theoryContentFields.length + 1}`, [
    ...theoryContentFields.map((field) => theory[field]),
    theory.id,
  ]);
}

/**
 * Inserts a theory row for an exercise that has none. Besides the row's own columns, every
 * column of the table that must hold a value and has no default gets 0 or empty text by its
 * declared type. Only column names that are plain identifiers reach the statement: the table
 * comes from the downloaded file, and a name that is not one is left out.
 */
async function insertMigratedTheory(
  db: Database,
  trimmedName: string,
  taken: Partial<Record<TheoryContentField, string>>,
): Promise<void> {
  const id = await nextId(db, THEORY_TABLE, 'id');
  const values = new Map<string, { column: string; value: unknown }>();
  const put = (column: string, value: unknown) => values.set(column.toLowerCase(), { column, value });
  for (const info of await tableInfo(THEORY_TABLE)) {
    if (!isPlainIdentifier(info.name)) continue;
    const required = Number(info.notnull) !== 0 && info.dflt_value == null && !(Number(info.pk) > 0);
    if (!required) continue;
    put(info.name, /INT|REAL|NUM/.test(String(info.type ?? '').toUpperCase()) ? 0 : '');
  }
  put('id', id);
  put('id_tbl', id);
  put('nombreejercicio', trimmedName);
  for (const [field, text] of Object.entries(taken)) put(field, text);

  const entries = [...values.values()];
  await db.execute(
    `INSERT INTO ${THEORY_TABLE} (${entries.map((e) => e.column).join(', ')}) VALUES (${entries
      .map((_, i) => `$${i + 1}`)
      .join(', ')})`,
    entries.map((e) => e.value),
  );
}

/** migrateFromLegacy without the queue, for callers already inside it. Never throws. */
async function migrateLegacyTexts(name: unknown, exercise: ExerciseLegacyRow): Promise<boolean> {
  const trimmed = typeof name === 'string' ? name.trim() : '';
  try {
    // Without a name the texts belong to no theory: a row named with blanks is never found by name.
    if (trimmed === '') return false;
    const taken = takeLegacyTexts(exercise);
    const fields = Object.keys(taken) as TheoryContentField[];
    if (fields.length === 0) return false;

    const db = await getDb();
    const existing = await findTheoryByName(db, trimmed);
    if (!existing) {
      await insertMigratedTheory(db, trimmed, taken);
      return true;
    }
    // A field that already holds real text is never overwritten.
    const open = fields.filter((field) => meaningfulText(existing[field]) === null);
    if (open.length > 0) {
      const sets = open.map((field, i) => `${field} = $${i + 1}`);
      await db.execute(`UPDATE ${THEORY_TABLE} SET ${sets.join(', ')} WHERE id = $${open.length + 1}`, [
        ...open.map((field) => taken[field]),
        existing.id,
      ]);
    }
    return true;
  } catch (e) {
    console.error(`[teoria] migrateFromLegacy error para "${trimmed}": ${errorText(e)}`);
    return false;
  }
}

/**
 * Moves the older theory texts of an exercise row into the theory of that exercise name: into
 * the fields of an existing theory that hold no real text, or into a new theory row. Answers
 * true when the texts went into a theory (also when every field already held text), false when
 * the row had none to move or the database failed (logged).
 */
export function migrateFromLegacy(name: string, exercise: ExerciseLegacyRow): Promise<boolean> {
  return queueCatalogueWrite(() => migrateLegacyTexts(name, exercise));
}

/**
 * The theory of an exercise by its name, with placeholder texts blanked (in the answer and in
 * the stored row). A theory without content takes the exercise's older texts first. Answers
 * null for a missing or blank name, when there is no theory, or when the database fails
 * (logged). Lookups run one after another, so two overlapping lookups of one name never both
 * create a theory row.
 */
export function getExerciseTheoryWithFallback(name: string | null | undefined): Promise<ExerciseTheory | null> {
  const trimmed = lookupName(name);
  if (trimmed === null) return Promise.resolve(null);
  return queueCatalogueWrite(async () => {
    try {
      if (!(await tableExists(THEORY_TABLE))) return null;
      const db = await getDb();
      let cleaned: ExerciseTheory | null = null;
      const found = await findTheoryByName(db, trimmed);
      if (found) {
        const result = blankPlaceholders(found);
        cleaned = result.cleaned;
        if (result.blanked) await writeCleanedTexts(db, cleaned);
        if (theoryHasContent(cleaned)) return cleaned;
      }

      if (await tableExists(EXERCISES_TABLE)) {
        const exercise = await findExerciseByName(db, trimmed);
        if (exercise && hasLegacyTheory(exercise) && (await migrateLegacyTexts(trimmed, exercise))) {
          const again = await findTheoryByName(db, trimmed);
          if (again) return blankPlaceholders(again).cleaned;
        }
      }
      return cleaned;
    } catch (e) {
      console.error(`[teoria] getExerciseTheoryWithFallback error para "${trimmed}": ${errorText(e)}`);
      return null;
    }
  });
}
