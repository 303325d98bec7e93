// The labelled theory fields in display order, their shown values, and the plain text that the
// information dialog copies. The tenth numbered field has no label and is never shown.
import type { ExerciseTheory } from './theoryFields';

export type LabelledTheoryField =
  | 'boton01'
  | 'boton02'
  | 'boton03'
  | 'boton04'
  | 'boton05'
  | 'boton06'
  | 'boton07'
  | 'boton08'
  | 'boton09'
  | 'zelur2009';

/** Each field with its label in the views and the copy, and its label in the editor. */
export const theoryLabels: ReadonlyArray<{ field: LabelledTheoryField; label: string; editLabel: string }> = [
  { field: 'boton01', label: 'Descripción', editLabel: 'Descripción' },
  { field: 'boton02', label: 'Objetivo', editLabel: 'Objetivo' },
  { field: 'boton03', label: 'Observación', editLabel: 'Observación' },
  { field: 'boton04', label: 'Significado Existencial', editLabel: 'Significado Existencial' },
  { field: 'boton05', label: 'Consigna', editLabel: 'Consigna' },
  { field: 'boton06', label: 'Efecto Regulador', editLabel: 'Efecto Regulador' },
  { field: 'boton07', label: 'Notas Extras', editLabel: 'Notas Extras' },
  { field: 'boton08', label: '¿Qué Ver?', editLabel: 'Que Ver?' },
  { field: 'boton09', label: 'Contexto', editLabel: 'Contexto' },
  { field: 'zelur2009', label: 'ZELUR 2009', editLabel: 'ZELUR 2009' },
];

/** A field's value as text (missing = empty), trimmed. */
export function shownValue(theory: Partial<ExerciseTheory> | null | undefined, field: LabelledTheoryField): string {
  const value: unknown = theory?.[field];
  if (value === null || value === undefined) return '';
  return String(value).trim();
}

/** The labelled fields with a value, in order. */
export function shownTheoryEntries(theory: Partial<ExerciseTheory> | null | undefined): Array<{ field: LabelledTheoryField; label: string; value: string }> {
  return theoryLabels
    .map(({ field, label }) => ({ field, label, value: shownValue(theory, field) }))
    .filter((entry) => entry.value !== '');
}

/** The copied text: each entry as its label, a colon, a line break and the value; one blank line between entries. */
export function theoryCopyText(theory: Partial<ExerciseTheory> | null | undefined): string {
  return shownTheoryEntries(theory)
    .map((entry) => `${entry.label}:\n${entry.value}`)
    .join('\n\n');
}

/** The instruction with a text appended: a blank line between them when the instruction is not empty. */
export function appendToConsigna(consigna: string, text: string): string {
  return consigna === '' ? text : `${consigna}\n\n${text}`;
}
