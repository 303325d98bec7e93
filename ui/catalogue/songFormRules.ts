// The values of the song form and the rules the dialogs apply to them: starting values from a
// song's rows, whether anything changed, whether the form may be saved, and what is written.
import type { MusicItem } from '../music/types';
import type { TemaUpdate } from './editSongTables';

export interface SongFormValues {
  nombre: string;
  id_interprete: number | null;
  id_procedencia: number | null;
  id_idioma: number | null;
  id_linea1: number | null;
  id_linea2: number | null;
  info_archivo: string;
  /** The chosen exercises, in the order chosen. */
  ejercicios: number[];
}

export type RequiredField = 'nombre' | 'id_interprete' | 'ejercicios' | 'id_procedencia' | 'id_idioma';

export const emptySongFormValues = (): SongFormValues => ({
  nombre: '',
  id_interprete: null,
  id_procedencia: null,
  id_idioma: null,
  id_linea1: null,
  id_linea2: null,
  info_archivo: '',
  ejercicios: [],
});

const idOrNull = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/** The form's values for a song: its own fields from the row, its exercises from all its rows. */
export function songFormValuesFrom(item: MusicItem, rows: readonly MusicItem[]): SongFormValues {
  const ejercicios: number[] = [];
  for (const row of rows) {
    const id = idOrNull(row.id_ejercicio);
    if (id !== null && !ejercicios.includes(id)) ejercicios.push(id);
  }
  return {
    nombre: item.nombre ?? '',
    id_interprete: idOrNull(item.id_interprete),
    id_procedencia: idOrNull(item.id_procedencia),
    id_idioma: idOrNull(item.id_idioma),
    id_linea1: idOrNull(item.id_linea1),
    id_linea2: idOrNull(item.id_linea2),
    info_archivo: item.info_archivo ?? '',
    ejercicios,
  };
}

/** Whether two exercise lists hold the same exercises, in any order. */
export function sameExercises(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  const x = [...a].sort((p, q) => p - q);
  const y = [...b].sort((p, q) => p - q);
  return x.every((id, i) => id === y[i]);
}

/** Whether the values differ from the snapshot; without a snapshot nothing counts as changed. */
export function songFormChanged(values: SongFormValues, snapshot: SongFormValues | null): boolean {
  if (!snapshot) return false;
  const fields = ['nombre', 'id_interprete', 'id_procedencia', 'id_idioma', 'id_linea1', 'id_linea2', 'info_archivo'] as const;
  return fields.some((f) => values[f] !== snapshot[f]) || !sameExercises(values.ejercicios, snapshot.ejercicios);
}

/** The required fields still missing: a name, a performer, a collection, a language, an exercise. */
export function missingRequired(values: SongFormValues): RequiredField[] {
  const missing: RequiredField[] = [];
  if (values.nombre.trim() === '') missing.push('nombre');
  if (values.id_interprete === null) missing.push('id_interprete');
  if (values.ejercicios.length === 0) missing.push('ejercicios');
  if (values.id_procedencia === null) missing.push('id_procedencia');
  if (values.id_idioma === null) missing.push('id_idioma');
  return missing;
}

/** The song columns to write: the name and the information trimmed, an empty information as null. */
export function temaUpdateFrom(values: SongFormValues): TemaUpdate {
  const info = values.info_archivo.trim();
  return {
    nombre: values.nombre.trim(),
    id_interprete: values.id_interprete,
    id_procedencia: values.id_procedencia,
    id_idioma: values.id_idioma,
    info_archivo: info === '' ? null : info,
    id_linea1: values.id_linea1,
    id_linea2: values.id_linea2,
  };
}
