// The shape of an exercise's theory and the rules about its texts: which fields may be edited,
// which count as content, which texts are only placeholders for "nothing", and which older
// texts of the exercise row belong in which theory field. Pure functions, no database.

export const THEORY_TABLE = 'teo_teoria_esp';
export const WORDS_TABLE = 'teo_palabras_esp';
export const WORD_LINKS_TABLE = 'teo_teoria_palabras_esp';
export const EXERCISES_TABLE = 'kir_ejercicios_esp';
export const SONG_EXERCISE_LINKS_TABLE = 'kir_temasejercicios_esp';

/** The ten numbered theory texts, in order. */
export const theoryContentFields = [
  'boton01',
  'boton02',
  'boton03',
  'boton04',
  'boton05',
  'boton06',
  'boton07',
  'boton08',
  'boton09',
  'boton10',
] as const;

export type TheoryContentField = (typeof theoryContentFields)[number];

/** The fields updateTheoryField may write: the ten numbered texts and "ZELUR 2009". */
export const editableTheoryFields = [...theoryContentFields, 'zelur2009'] as const;

export type EditableTheoryField = (typeof editableTheoryFields)[number];

/** Texts that stand for "nothing" once trimmed (compared exactly, letter case included). */
export const theoryPlaceholders: readonly string[] = ['0', '.', '-', 'null', 'undefined', 'N/A', 'n/a'];

/** The older theory texts kept on the exercise row, and the theory field each one moves into. */
export const legacyTheoryColumns = {
  descripcion: 'boton01',
  descripcionmovimiento: 'boton02',
  notazelur: 'boton03',
  explicacionobjetivo: 'boton05',
  efectoregulador: 'boton06',
} as const satisfies Record<string, TheoryContentField>;

export type LegacyTheoryColumn = keyof typeof legacyTheoryColumns;

/** A row of the theory table. The downloaded file may add further columns. */
export interface ExerciseTheory {
  id: number;
  id_tbl: number | null;
  nombreejercicio: string | null;
  boton01: string | null;
  boton02: string | null;
  boton03: string | null;
  boton04: string | null;
  boton05: string | null;
  boton06: string | null;
  boton07: string | null;
  boton08: string | null;
  boton09: string | null;
  boton10: string | null;
  zelur2009: string | null;
  otros: string | null;
  video1: string | null;
  video2: string | null;
  archivo1: string | null;
  archivo2: string | null;
  campomagico: string | null;
  link: string | null;
  tienelink: number | null;
  nombrelink: string | null;
  descripcionlink: string | null;
}

/** An exercise row as read from the database; only the older theory texts matter here. */
export type ExerciseLegacyRow = { [column in LegacyTheoryColumn]?: unknown } & Record<string, unknown>;

/** A generative word ("Palabras generadoras"). */
export interface GenerativeWord {
  id_tbl: number;
  nombre: string | null;
}

/** The theory texts of an empty row: every text empty, no link. */
export const EMPTY_THEORY_TEXTS = {
  ...Object.fromEntries(editableTheoryFields.map((field) => [field, ''])),
  otros: '',
  video1: '',
  video2: '',
  archivo1: '',
  archivo2: '',
  campomagico: '',
  link: '',
  nombrelink: '',
  descripcionlink: '',
  tienelink: 0,
} as const satisfies Record<string, string | number>;

export function isEditableTheoryField(field: unknown): field is EditableTheoryField {
  return typeof field === 'string' && (editableTheoryFields as readonly string[]).includes(field);
}

/** A stored value as text: texts as they are, numbers written out; anything else is no text. */
function asText(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'bigint') return String(value);
  return null;
}

/** True when the value is text whose trimmed form is one of the placeholders. */
export function isPlaceholder(value: unknown): boolean {
  const text = asText(value);
  return text !== null && theoryPlaceholders.includes(text.trim());
}

/** The value trimmed, when it holds real text (not empty once trimmed, not a placeholder). */
export function meaningfulText(value: unknown): string | null {
  const text = asText(value)?.trim();
  if (!text || theoryPlaceholders.includes(text)) return null;
  return text;
}

/** A theory has content when one of its ten numbered texts holds real text ("ZELUR 2009" does not count). */
export function theoryHasContent(theory: Partial<Record<TheoryContentField, unknown>>): boolean {
  return theoryContentFields.some((field) => meaningfulText(theory[field]) !== null);
}

/**
 * The theory with every numbered text that is only a placeholder made empty, and whether any
 * was. Missing values stay missing; other fields are copied as they are.
 */
export function blankPlaceholders<T extends Partial<Record<TheoryContentField, unknown>>>(
  theory: T,
): { cleaned: T; blanked: boolean } {
  const cleaned = { ...theory };
  let blanked = false;
  for (const field of theoryContentFields) {
    const value = theory[field];
    if (value !== null && value !== undefined && isPlaceholder(value)) {
      (cleaned as Record<string, unknown>)[field] = '';
      blanked = true;
    }
  }
  return { cleaned, blanked };
}

/** The exercise's older texts that hold real text, trimmed, keyed by the theory field they move into. */
export function takeLegacyTexts(exercise: ExerciseLegacyRow): Partial<Record<TheoryContentField, string>> {
  const taken: Partial<Record<TheoryContentField, string>> = {};
  for (const [column, field] of Object.entries(legacyTheoryColumns) as Array<[LegacyTheoryColumn, TheoryContentField]>) {
    const text = meaningfulText(exercise[column]);
    if (text !== null) taken[field] = text;
  }
  return taken;
}

/** True when the exercise row holds at least one older theory text with real text. */
export function hasLegacyTheory(exercise: ExerciseLegacyRow): boolean {
  return Object.keys(takeLegacyTexts(exercise)).length > 0;
}
