// Songs of the personal library in the shape of music list rows, so that one list and one player
// queue can hold catalogue and personal songs alike.
import { getDb, tableExists } from '../db';
import { containsPattern, foldedLike, placeholders, searchWords } from './searchWords';
import type { MusicItem } from './types';

interface PersonalRow {
  id: number;
  nombre: string;
  artista: string | null;
  duracion: string | null;
  ruta_archivo: string;
  info_archivo: string | null;
  coleccion: string;
}

/** The list row of one personal item. */
export function personalItemToMusic(row: PersonalRow): MusicItem {
  return {
    id: -row.id,
    nombre: row.nombre,
    duracion: row.duracion ?? '',
    ubicacion: '',
    numeracioncarpeta: null,
    info_archivo: row.info_archivo ?? null,
    id_idioma: 0,
    id_interprete: 0,
    id_procedencia: 0,
    id_linea1: 0,
    id_linea2: null,
    colortema: 0,
    id_tema_ejercicio: -row.id,
    id_teoria: null,
    filtroduplicados: 0,
    ejercicio: row.coleccion,
    nombre_ejercicio: row.coleccion,
    interprete: row.artista ?? '',
    idioma: '',
    linea1: '',
    linea2: '',
    linea: '',
    procedencia: '',
    id_ejercicio: null,
    caracteristicasubjetiva: null,
    id_tipoejercicio: null,
    info: null,
    source: 'personal',
    personal_item_id: row.id,
    personal_collection_name: row.coleccion,
    ruta_personal: row.ruta_archivo,
  };
}

/**
 * Personal songs in which every word of the text occurs in the item's name, artist, collection
 * name or file information, within the chosen personal collections (none: all), ordered by name.
 * [] when the personal library's table is missing.
 */
export async function getPersonalAsMusic(
  text = '',
  collectionIds: readonly number[] = [],
): Promise<MusicItem[]> {
  if (!(await tableExists('personal_items'))) return [];

  const conditions: string[] = [];
  const values: unknown[] = [];
  for (const word of searchWords(text)) {
    const pattern = containsPattern(word);
    const first = values.length + 1;
    values.push(pattern, pattern, pattern, pattern);
    // Each text and the word folded alike by Unicode's case rules (searchWords.ts).
    conditions.push(
      `(${foldedLike('pi.nombre', `$${first}`)}` +
        ` OR ${foldedLike("IFNULL(pi.artista, '')", `$${first + 1}`)}` +
        ` OR ${foldedLike('pc.nombre', `$${first + 2}`)}` +
        ` OR ${foldedLike("IFNULL(pi.info_archivo, '')", `$${first + 3}`)})`,
    );
  }
  const ids = collectionIds ?? [];
  if (ids.length > 0) {
    conditions.push(`pi.collection_id IN (${placeholders(values.length + 1, ids.length)})`);
    values.push(...ids);
  }

  const where = conditions.length > 0 ? `\nWHERE ${conditions.join('\n  AND ')}` : '';
  const db = await getDb();
  const rows = await db.select<PersonalRow>(
    `SELECT pi.id AS id, pi.nombre AS nombre, pi.artista AS artista, pi.duracion AS duracion,
       pi.ruta_archivo AS ruta_archivo, pi.info_archivo AS info_archivo, pc.nombre AS coleccion
     FROM personal_items pi
     JOIN personal_collections pc ON pc.id = pi.collection_id${where}
     ORDER BY pi.nombre`,
    values,
  );
  return rows.map(personalItemToMusic);
}
