// Session items for the export tests: every field empty unless given.
import type { CatalogueSessionEntry, PersonalSessionEntry } from '../sessions/data/types';

const emptyFields = (): CatalogueSessionEntry => ({
  id: 1,
  ubicacion: null,
  location: null,
  name: null,
  nombre: null,
  id_ejercicio: null,
  id_tema: null,
  song: null,
  time: null,
  duration: null,
  duracion: null,
  language: null,
  artist: null,
  line: null,
  songOrder: null,
  comentario: null,
  aliasejercicio: null,
  id_ejercicio_clases: null,
  opttotal: null,
  posicioninicial: null,
  posicionfinal: null,
  repite: null,
  pausa: null,
  inicio_lento: null,
  inicio_segundos: null,
  id_teoria: null,
  id_temaejercicio_bridge: null,
});

export function catalogueItem(fields: Partial<CatalogueSessionEntry> = {}): CatalogueSessionEntry {
  return { ...emptyFields(), ...fields };
}

export function personalItem(fields: Partial<PersonalSessionEntry> = {}): PersonalSessionEntry {
  return {
    ...emptyFields(),
    id: -1,
    source: 'personal',
    personal_item_id: 1,
    ruta_personal: '',
    personal_collection_name: null,
    alias_ejercicio: null,
    ...fields,
  };
}
