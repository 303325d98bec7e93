// The records of the session planner: sessions with their groups and themes, the items placed in
// a session, and the play schedule of a catalogue item. Values are as the database gives them.

/** One row of `kir_clases`: a class plan. */
export interface Session {
  id: number;
  nombre: string | null;
  /** "YYYY-MM-DD 00:00:00" for sessions made here; a received session keeps the text it came with. */
  fechaclase: string | null;
  /** The `SessionGroup`; 0 for imported playlist sessions. */
  id_tipoclase: number | null;
  /** The `SessionThematic`; 0 = no theme. */
  id_tematica: number | null;
  /** The session objective. */
  comentario: string | null;
  resultado: unknown;
  chkclasedada: unknown;
  recibida: unknown;
  /** 1 = in the trash. */
  papelera: number | null;
  backup: number | null;
  sincro: number | null;
  sdoc: number | null;
  /** The facilitator number of the colleague who sent it; 0 for own sessions. */
  id_origen: number | null;
  /** 1 once the session was opened on this computer. */
  vista_local: number | null;
  /** 1 for a session made by a playlist import. */
  es_itunes: number | null;
}

/** The group a session is planned for: a row of `kir_tipoclases`. */
export interface SessionGroup {
  id: number;
  nombre: string | null;
}

/** The theme of a session: a row of `kir_favoritos`. */
export interface SessionThematic {
  id: number;
  nombre: string | null;
}

/** One row of the session list. */
export interface SessionSummary {
  id: number;
  name: string | null;
  /** The stored `fechaclase` text. */
  date: string | null;
  /** Null when the session has no theme or its row is gone. */
  thematicName: string | null;
  /** Null when the group row is gone. */
  groupName: string | null;
  groupId: number | null;
  tematicaId: number;
  comentario: string | null;
  id_origen: number | null;
  vista_local: number;
  es_itunes: number;
  /** Catalogue items plus, when the personal table exists, personal items. */
  cantidad_ejercicios: number;
}

/** The options of the session list. */
export interface SessionListOptions {
  /** 1 lists the trash, 0 (the default) the sessions outside it. */
  papelera?: number;
  /** Only sessions of this group; no condition when null or absent. */
  groupId?: number | null;
  /** Only sessions of this theme; no condition when null or absent. */
  tematicaId?: number | null;
}

/** How the player plays one catalogue item. */
export interface PlaySchedule {
  /** 1 = the whole song; 0 = from `posicioninicial` to `posicionfinal`. */
  opttotal: number;
  /** "MM:SS" (the player also reads "HH:MM:SS"); null or empty = not set. */
  posicioninicial: string | null;
  posicionfinal: string | null;
  /** Extra plays after the first. */
  repite: number;
  /** Seconds of silence before each repeat. */
  pausa: number;
  /** 1 = fade in from silence. */
  inicio_lento: number;
  /** Length of the slow start in seconds. */
  inicio_segundos: number;
}

/** A stored schedule together with the id of its item. */
export interface ScheduleConfig extends PlaySchedule {
  id: number;
}

/** One catalogue song placed in a session: a row of `kir_temasclases`. */
export interface CatalogueSessionItem {
  id: number;
  id_clase: number;
  id_tema: number | null;
  id_ejercicio: number | null;
  orden: number | null;
  opttotal: number | null;
  posicioninicial: string | null;
  posicionfinal: string | null;
  fade: number | null;
  tiempofade: number | null;
  /** The item's instruction ("Consigna"). */
  comentario: string | null;
  repite: number | null;
  volumen: number | null;
  lugarejercicio: string | null;
  aliasejercicio: string | null;
  colorclase: number | null;
  pausa: number | null;
  repeticiones: number | null;
  bajar: number | null;
  inicio_lento: number | null;
  inicio_segundos: number | null;
}

/** The fields shared by both kinds of entry of a session's item list. */
interface SessionItemFields {
  /** Positive: a `kir_temasclases` id; negative: minus a `personal_temasclases` id. */
  id: number;
  ubicacion: string | null;
  location: string | null;
  name: string | null;
  nombre: string | null;
  id_ejercicio: number | null;
  id_tema: number | null;
  song: string | null;
  time: string | null;
  duration: string | null;
  duracion: string | null;
  language: string | null;
  artist: string | null;
  line: string | null;
  songOrder: number | null;
  comentario: string | null;
  aliasejercicio: string | null;
  id_ejercicio_clases: number | null;
  opttotal: number | null;
  posicioninicial: string | null;
  posicionfinal: string | null;
  repite: number | null;
  pausa: number | null;
  inicio_lento: number | null;
  inicio_segundos: number | null;
  id_teoria: number | null;
  id_temaejercicio_bridge: number | null;
}

/** A catalogue song of a session, joined with its song, exercise and theory link. */
export interface CatalogueSessionEntry extends SessionItemFields {
  source?: undefined;
}

/** A personal song of a session. */
export interface PersonalSessionEntry extends SessionItemFields {
  source: 'personal';
  /** The `personal_items` row the place refers to. */
  personal_item_id: number;
  /** The personal file's absolute path. */
  ruta_personal: string;
  /** Null when the collection is not found. */
  personal_collection_name: string | null;
  alias_ejercicio: string | null;
}

/** One entry of a session's ordered item list. The sign of `id` tells the two kinds apart. */
export type SessionItem = CatalogueSessionEntry | PersonalSessionEntry;

/** A new position of one item, as the reorder operations take it. */
export interface ItemOrder {
  id: number;
  orden: number;
}
