// The row shape of the music list and of the player's queue.

/**
 * One music list row: one catalogue song in one of the exercises it serves (one song-exercise
 * link), or one song of the personal library in the same shape. Values are as the database gives
 * them. A row is personal exactly when `source` is "personal"; never test the sign of `id`.
 */
export interface MusicItem {
  /** `kir_temas.id`; for a personal row the personal item's id negated. */
  id: number;
  nombre: string | null;
  /** "mm:ss" or "hh:mm:ss". */
  duracion: string | null;
  /** Location under the music root, or absolute; "" for personal rows. */
  ubicacion: string | null;
  numeracioncarpeta: number | string | null;
  info_archivo: string | null;
  id_idioma: number | null;
  id_interprete: number | null;
  /** The `id_nuevo` of the song's collection. */
  id_procedencia: number | null;
  id_linea1: number | null;
  id_linea2: number | null;
  /** Favourite marks of the link: 1 star, 2 heart, 3 both, 0 none. */
  colortema: number | null;
  /** The link the row stands for; for a personal row the personal item's id negated. */
  id_tema_ejercicio: number;
  id_teoria: number | null;
  /** 1 hides the song as a duplicate. */
  filtroduplicados: number | null;
  /** The exercise's name, the theory's exercise name, or "Sin Ejercicio". */
  ejercicio: string | null;
  nombre_ejercicio: string | null;
  interprete: string | null;
  idioma: string | null;
  linea1: string | null;
  linea2: string | null;
  /** Line 1 name, " - ", line 2 name. */
  linea: string | null;
  procedencia: string | null;
  id_ejercicio: number | null;
  caracteristicasubjetiva: string | null;
  id_tipoejercicio: number | null;
  info: string | null;

  // Personal rows only.
  source?: 'personal';
  personal_item_id?: number;
  personal_collection_name?: string;
  /** The personal file's absolute path. */
  ruta_personal?: string;

  // Set only on rows built from a session item: how the player plays it.
  opttotal?: number;
  posicioninicial?: string | null;
  posicionfinal?: string | null;
  repite?: number;
  pausa?: number;
  inicio_lento?: number;
  inicio_segundos?: number;
}

/** An entry of a collection filter: an `id_nuevo`, or a collection record. */
export type CollectionRef = number | { id_nuevo?: number | null; id?: number | null };

/** The filters of the catalogue lists. */
export interface MusicFilters {
  /** Collection numbers (`id_nuevo`); empty or absent applies no collection condition. */
  kir_procedencias?: readonly CollectionRef[];
}

/** A collection offered as a choice: `id` is its `id_nuevo`, the number of its "P" folder. */
export interface CollectionChoice {
  id: number;
  nombre: string;
}
