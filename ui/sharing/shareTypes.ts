// The record by which a session travels between facilitators: one header and one item per song,
// in play order. The audio files never travel.

/** The header as this program sends it and as received ones are stored. */
export interface ShareHeader {
  id?: number;
  version?: string;
  id_usuario?: number;
  id_origen?: number | null;
  nombreorigen?: string | null;
  id_destino?: number | null;
  nombredestino?: string | null;
  nombresesion?: string | null;
  fechasesion?: string | null;
  id_grupo?: number | null;
  nombregrupo?: string | null;
  id_tematica?: number | null;
  nombretematica?: string | null;
  objetivo?: string | null;
  destination_type?: DestinationType;
  descargado?: number | null;
  comentario?: string | null;
  clasedada?: number | null;
  [field: string]: unknown;
}

/** One song of a shared session. */
export interface ShareItem {
  orden?: number | null;
  id_ejercicio?: number | null;
  nombreejercicio?: string | null;
  aliasejercicio?: string | null;
  id_coleccion?: number | null;
  nombrecoleccion?: string | null;
  nombretema?: string | null;
  id_tema?: number | null;
  ubicacion?: string | null;
  id_interprete?: number | null;
  nombreinterprete?: string | null;
  duracion?: string | null;
  consigna?: string | null;
  posicioninicial?: string | null;
  posicionfinal?: string | null;
  opttotal?: number | null;
  repite?: number | null;
  tiempofade?: number | null;
  fade?: number | null;
  id_tipoejercicio?: number | null;
  nombretipoejercicio?: string | null;
  [field: string]: unknown;
}

export interface SharedSession {
  cabecera: ShareHeader;
  ejercicios: ShareItem[];
}

/** The kind of program the recipient uses. */
export type DestinationType = 'desktop' | 'celular';
