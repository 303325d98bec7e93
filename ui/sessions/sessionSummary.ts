// The summary of a session as the summary mail (and the session document) take it: its header
// data and one line per item in list order.
import { durationToSeconds } from '../player/durationToSeconds';
import type { SummaryData, SummaryLine } from '../sharing/sessionEmail';
import { formatItemDuration } from './data/itemDuration';
import type { SessionItem, SessionSummary } from './data/types';

export function summaryData(session: SessionSummary): SummaryData {
  return {
    nombre: session.name ?? '',
    fecha: (session.date ?? '').slice(0, 10),
    grupo: session.groupName ?? '',
    tematica: session.thematicName ?? '',
    objetivo: session.comentario ?? '',
  };
}

export function summaryLines(items: readonly SessionItem[]): SummaryLine[] {
  return items.map((item) => {
    const alias = (item.source === 'personal' ? item.alias_ejercicio : item.aliasejercicio) ?? '';
    return {
      ejercicio: alias.trim() || (item.name ?? '').trim() || 'Sin ejercicio',
      tema: item.song ?? '',
      artista: item.artist ?? '',
      duracion: formatItemDuration(durationToSeconds(item.time || item.duracion)),
      consigna: item.comentario ?? '',
    };
  });
}
