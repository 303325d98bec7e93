// A session's items as the screens, the exports and the player's queue read them: catalogue songs
// (rows of `kir_temasclases`, positive ids) and personal songs (rows of `personal_temasclases`,
// negative ids) merged into one list in play order.
import { getDb } from '../../db';
import type { CatalogueSessionEntry, PersonalSessionEntry, SessionItem } from './types';

// The theory of an item: that of the song's link with the item's exact exercise (lowest link id);
// when that is null or 0, the lowest theory id whose exercise name matches the item's exercise
// name, both trimmed and upper-cased by the database (which folds only a to z). The catalogue
// repeats exercise names under different ids, so the name finds the theory an id misses.
const ID_TEORIA = `COALESCE(
    NULLIF((SELECT te.id_teoria FROM kir_temasejercicios_esp te
            WHERE te.id_tema = tc.id_tema AND te.id_ejercicio = tc.id_ejercicio
            ORDER BY te.id LIMIT 1), 0),
    (SELECT MIN(th.id) FROM teo_teoria_esp th
     WHERE UPPER(TRIM(th.nombreejercicio)) = UPPER(TRIM(e.nombre))))`;

// The link that theory created for this item hangs from: the link with the exact song and
// exercise, else a link of the same song whose exercise bears the same name; never an arbitrary
// link of the song, which serves many exercises.
const ID_TEMAEJERCICIO_BRIDGE = `COALESCE(
    (SELECT te.id FROM kir_temasejercicios_esp te
     WHERE te.id_tema = tc.id_tema AND te.id_ejercicio = tc.id_ejercicio
     ORDER BY te.id LIMIT 1),
    (SELECT te.id FROM kir_temasejercicios_esp te
     JOIN kir_ejercicios_esp e2 ON e2.id = te.id_ejercicio
     WHERE te.id_tema = tc.id_tema AND UPPER(TRIM(e2.nombre)) = UPPER(TRIM(e.nombre))
     ORDER BY te.id LIMIT 1))`;

// A missing song or exercise row leaves its fields null; the item keeps its place.
const CATALOGUE_ITEMS_SQL = `SELECT
    tc.id AS id,
    t.ubicacion AS ubicacion,
    t.ubicacion AS location,
    e.nombre AS name,
    e.nombre AS nombre,
    e.id AS id_ejercicio,
    t.id AS id_tema,
    t.nombre AS song,
    t.duracion AS time,
    t.duracion AS duration,
    t.duracion AS duracion,
    idi.nombre AS language,
    i.nombre AS artist,
    l2.nombre AS line,
    tc.orden AS songOrder,
    tc.comentario AS comentario,
    tc.aliasejercicio AS aliasejercicio,
    tc.id_ejercicio AS id_ejercicio_clases,
    tc.opttotal AS opttotal,
    tc.posicioninicial AS posicioninicial,
    tc.posicionfinal AS posicionfinal,
    tc.repite AS repite,
    tc.pausa AS pausa,
    tc.inicio_lento AS inicio_lento,
    tc.inicio_segundos AS inicio_segundos,
    ${ID_TEORIA} AS id_teoria,
    ${ID_TEMAEJERCICIO_BRIDGE} AS id_temaejercicio_bridge
  FROM kir_temasclases tc
  LEFT JOIN kir_ejercicios_esp e ON e.id = tc.id_ejercicio
  LEFT JOIN kir_temas t ON t.id = tc.id_tema
  LEFT JOIN kir_idiomas idi ON idi.id = t.id_idioma
  LEFT JOIN kir_interpretes i ON i.id = t.id_interprete
  LEFT JOIN kir_lineas2 l2 ON l2.id = t.id_linea2
  WHERE tc.id_clase = $1
  ORDER BY tc.orden ASC, tc.id ASC`;

const PERSONAL_ITEMS_SQL = `SELECT
    p.id AS id,
    p.id_personal_item AS id_personal_item,
    p.orden AS orden,
    p.nombre AS nombre,
    p.artista AS artista,
    p.duracion AS duracion,
    p.ruta_archivo AS ruta_archivo,
    p.alias_ejercicio AS alias_ejercicio,
    pc.nombre AS coleccion
  FROM personal_temasclases p
  LEFT JOIN personal_items pi ON pi.id = p.id_personal_item
  LEFT JOIN personal_collections pc ON pc.id = pi.collection_id
  WHERE p.id_clase = $1
  ORDER BY p.orden ASC, p.id ASC`;

/** One `personal_temasclases` row with its collection's name. */
export interface PersonalPlaceRow {
  id: number;
  id_personal_item: number;
  orden: number | null;
  nombre: string | null;
  artista: string | null;
  duracion: string | null;
  ruta_archivo: string | null;
  alias_ejercicio: string | null;
  coleccion: string | null;
}

/** The list entry of a personal place: shown by its alias, else its collection's name. */
export function personalPlaceToItem(row: PersonalPlaceRow): PersonalSessionEntry {
  const alias = row.alias_ejercicio;
  const label = alias != null && alias.trim() !== '' ? alias : (row.coleccion ?? '');
  const duracion = row.duracion ?? '';
  return {
    id: -row.id,
    ubicacion: '',
    location: '',
    name: label,
    nombre: label,
    id_ejercicio: null,
    id_tema: 0,
    song: row.nombre,
    time: duracion,
    duration: duracion,
    duracion,
    language: null,
    artist: row.artista ?? '',
    line: null,
    songOrder: row.orden,
    comentario: null,
    aliasejercicio: null,
    id_ejercicio_clases: null,
    opttotal: 1,
    posicioninicial: null,
    posicionfinal: null,
    repite: 0,
    pausa: 0,
    inicio_lento: 0,
    inicio_segundos: 0,
    id_teoria: null,
    id_temaejercicio_bridge: null,
    source: 'personal',
    personal_item_id: row.id_personal_item,
    ruta_personal: row.ruta_archivo ?? '',
    personal_collection_name: row.coleccion ?? null,
    alias_ejercicio: alias ?? null,
  };
}

/**
 * The catalogue entries (in their order) followed by the personal ones, sorted stably by order
 * (a missing order counts as 0): on equal orders a catalogue item comes before a personal one.
 */
export function mergeSessionItems(
  catalogue: readonly CatalogueSessionEntry[],
  personal: readonly PersonalSessionEntry[],
): SessionItem[] {
  const merged: SessionItem[] = [...catalogue, ...personal];
  // Array sort is stable, so entries of equal order keep the order of the concatenation.
  return merged.sort((a, b) => (a.songOrder ?? 0) - (b.songOrder ?? 0));
}

/** The session's personal items, by order. Fails when the personal table is missing. */
export async function getPersonalSessionItems(sessionId: number): Promise<PersonalSessionEntry[]> {
  const db = await getDb();
  const rows = await db.select<PersonalPlaceRow>(PERSONAL_ITEMS_SQL, [sessionId]);
  return rows.map(personalPlaceToItem);
}

/** The session's catalogue items alone, by order, joined with their song, exercise and theory. */
export async function getCatalogueSessionItems(
  sessionId: number,
): Promise<CatalogueSessionEntry[]> {
  const db = await getDb();
  return db.select<CatalogueSessionEntry>(CATALOGUE_ITEMS_SQL, [sessionId]);
}

/**
 * The session's whole item list in play order. A failing read of the personal items is logged
 * and the list goes on with the catalogue items alone.
 */
export async function getSessionItems(sessionId: number): Promise<SessionItem[]> {
  const catalogue = await getCatalogueSessionItems(sessionId);
  let personal: PersonalSessionEntry[] = [];
  try {
    personal = await getPersonalSessionItems(sessionId);
  } catch (error) {
    console.warn('[musicSession] getPersonalSessionItems falló:', error);
  }
  return mergeSessionItems(catalogue, personal);
}

/** True for an entry that stands for a personal song (its id is negative). */
export const isPersonalItem = (item: Pick<SessionItem, 'id'>): boolean => item.id < 0;
