// A session's items as the player's songs: the row shape of the queue, with the play schedule of
// a catalogue item, and the test that tells which shown item the player is on.
import type { MusicItem } from '../music/types';
import type { SessionItem } from './data';

/** The player's song for a session item; a catalogue item carries its play schedule. */
export function sessionItemToPlayerItem(item: SessionItem): MusicItem {
  const neutral = {
    numeracioncarpeta: null,
    info_archivo: null,
    id_linea2: null,
    id_teoria: null,
    caracteristicasubjetiva: null,
    id_tipoejercicio: null,
    info: null,
    id_idioma: 0,
    id_interprete: 0,
    id_procedencia: 0,
    id_linea1: 0,
    filtroduplicados: 0,
    colortema: 0,
    linea1: '',
    linea2: '',
    procedencia: '',
  };
  const nombre = item.song || '';
  const duracion = item.time || item.duracion || '';
  const interprete = item.artist || '';
  if (item.source === 'personal') {
    const collection = item.personal_collection_name || '';
    return {
      ...neutral,
      id: -(item.personal_item_id ?? 0),
      nombre,
      duracion,
      ubicacion: '',
      id_tema_ejercicio: item.id,
      id_ejercicio: null,
      ejercicio: collection,
      nombre_ejercicio: collection,
      interprete,
      idioma: '',
      linea: '',
      source: 'personal',
      personal_item_id: item.personal_item_id,
      ruta_personal: item.ruta_personal,
      personal_collection_name: item.personal_collection_name ?? undefined,
    };
  }
  const exercise = item.aliasejercicio?.trim() || item.name || 'Sin Ejercicio';
  return {
    ...neutral,
    id: item.id_tema ?? 0,
    nombre,
    duracion,
    ubicacion: item.ubicacion || '',
    id_tema_ejercicio: item.id,
    id_ejercicio: item.id_ejercicio ?? null,
    ejercicio: exercise,
    nombre_ejercicio: exercise,
    interprete,
    idioma: item.language || '',
    linea: item.line || '',
    opttotal: item.opttotal ?? 1,
    posicioninicial: item.posicioninicial ?? '',
    posicionfinal: item.posicionfinal ?? '',
    repite: item.repite ?? 0,
    pausa: item.pausa ?? 0,
    inicio_lento: item.inicio_lento ?? 0,
    inicio_segundos: item.inicio_segundos ?? 0,
  };
}

/**
 * Whether the player's song is this session item. Songs queued by other screens carry other
 * kinds of ids in `id_tema_ejercicio` (a song-exercise link, a personal item), so the song's own
 * id must match too: a link id that happens to equal an item id does not light up a wrong row.
 */
export function isPlayingItem(item: SessionItem, current: MusicItem | null | undefined): boolean {
  if (current == null || current.id_tema_ejercicio !== item.id) return false;
  if (item.source === 'personal') {
    return current.source === 'personal' && current.id === -(item.personal_item_id ?? 0);
  }
  return current.source !== 'personal' && current.id === (item.id_tema ?? 0);
}
