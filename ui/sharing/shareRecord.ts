// Turning a stored session into the record that travels to a colleague.
import { getDb, tableExists } from '../db';
import type { SessionSummary } from '../sessions/data/types';
import type { DestinationType, ShareItem, SharedSession } from './shareTypes';

/** "m:ss" becomes "00:mm:ss"; empty gives null; any other text travels unchanged. */
export function toShareTime(text: string | null | undefined): string | null {
  if (text == null || text === '') return null;
  const parts = text.split(':');
  if (parts.length === 2) return `00:${parts.map((p) => p.padStart(2, '0')).join(':')}`;
  return text;
}

/** A year-month-day date unchanged; any other text cut to its first ten characters. */
export function toShareDate(text: string | null | undefined): string {
  if (text == null || text === '') return '';
  if (/^\d{4}-\d{2}-\d{2}$/.test(text)) return text;
  return text.slice(0, 10);
}

/** A catalogue item of a session, joined with its song, exercise, collection and performer. */
export interface CatalogueShareRow {
  orden: number | null;
  id_ejercicio: number | null;
  nombreejercicio: string | null;
  aliasejercicio: string | null;
  id_coleccion: number | null;
  nombrecoleccion: string | null;
  nombretema: string | null;
  id_tema: number | null;
  ubicacion: string | null;
  id_interprete: number | null;
  nombreinterprete: string | null;
  duracion: string | null;
  consigna: string | null;
  posicioninicial: string | null;
  posicionfinal: string | null;
  opttotal: number | null;
  repite: number | null;
  tiempofade: number | null;
  fade: number | null;
}

/** The session's catalogue items in order, as stored (no defaults applied). */
export async function getSessionShareRows(sessionId: number): Promise<CatalogueShareRow[]> {
  const db = await getDb();
  return db.select<CatalogueShareRow>(
    `SELECT tc.orden AS orden, tc.id_ejercicio AS id_ejercicio, e.nombre AS nombreejercicio,
       tc.aliasejercicio AS aliasejercicio, t.id_procedencia AS id_coleccion,
       p.nombre AS nombrecoleccion, t.nombre AS nombretema, tc.id_tema AS id_tema,
       t.ubicacion AS ubicacion, t.id_interprete AS id_interprete, i.nombre AS nombreinterprete,
       t.duracion AS duracion, tc.comentario AS consigna, tc.posicioninicial AS posicioninicial,
       tc.posicionfinal AS posicionfinal, tc.opttotal AS opttotal, tc.repite AS repite,
       tc.tiempofade AS tiempofade, tc.fade AS fade
     FROM kir_temasclases tc
     LEFT JOIN kir_ejercicios_esp e ON e.id = tc.id_ejercicio
     LEFT JOIN kir_temas t ON t.id = tc.id_tema
     LEFT JOIN kir_procedencias p ON p.id_nuevo = t.id_procedencia
     LEFT JOIN kir_interpretes i ON i.id = t.id_interprete
     WHERE tc.id_clase = $1
     ORDER BY tc.orden ASC`,
    [sessionId],
  );
}

const text = (value: string | null | undefined): string => value ?? '';
const orZero = (value: number | null | undefined): number => value ?? 0;

/** A catalogue row with the defaults of the record applied. */
function catalogueItem(row: CatalogueShareRow): ShareItem {
  const opttotal = row.opttotal ?? 1;
  const whole = opttotal === 1;
  return {
    orden: row.orden,
    id_ejercicio: row.id_ejercicio,
    nombreejercicio: text(row.nombreejercicio),
    aliasejercicio: text(row.aliasejercicio),
    id_coleccion: row.id_coleccion,
    nombrecoleccion: text(row.nombrecoleccion),
    nombretema: text(row.nombretema),
    id_tema: row.id_tema,
    ubicacion: text(row.ubicacion),
    id_interprete: row.id_interprete,
    nombreinterprete: text(row.nombreinterprete),
    duracion: text(row.duracion),
    consigna: text(row.consigna),
    posicioninicial: toShareTime(row.posicioninicial) ?? '00:00:00',
    posicionfinal:
      toShareTime(row.posicionfinal) ?? (whole ? toShareTime(row.duracion) : null) ?? '00:00:00',
    opttotal,
    repite: orZero(row.repite),
    tiempofade: orZero(row.tiempofade),
    fade: orZero(row.fade),
  };
}

interface PersonalShareRow {
  orden: number | null;
  nombre: string | null;
  artista: string | null;
  duracion: string | null;
  alias_ejercicio: string | null;
  coleccion: string | null;
}

/**
 * The session's personal items in order, in the record's shape. Their location travels empty: the
 * sender's own file path means nothing on another computer and would disclose the sender's folders.
 */
export async function getPersonalShareRows(sessionId: number): Promise<ShareItem[]> {
  if (!(await tableExists('personal_temasclases'))) return [];
  const db = await getDb();
  const rows = await db.select<PersonalShareRow>(
    `SELECT p.orden AS orden, p.nombre AS nombre, p.artista AS artista, p.duracion AS duracion,
       p.alias_ejercicio AS alias_ejercicio, pc.nombre AS coleccion
     FROM personal_temasclases p
     LEFT JOIN personal_items pi ON pi.id = p.id_personal_item
     LEFT JOIN personal_collections pc ON pc.id = pi.collection_id
     WHERE p.id_clase = $1
     ORDER BY p.orden ASC`,
    [sessionId],
  );
  return rows.map((row) => ({
    orden: row.orden,
    id_ejercicio: null,
    nombreejercicio: row.alias_ejercicio?.trim() ? row.alias_ejercicio : text(row.coleccion),
    aliasejercicio: '',
    id_coleccion: 0,
    nombrecoleccion: text(row.coleccion),
    nombretema: text(row.nombre),
    id_tema: 0,
    ubicacion: '',
    id_interprete: 0,
    nombreinterprete: text(row.artista),
    duracion: text(row.duracion),
    consigna: '',
    posicioninicial: '00:00:00',
    posicionfinal: toShareTime(row.duracion) ?? '00:00:00',
    opttotal: 1,
    repite: 0,
    tiempofade: 0,
    fade: 0,
  }));
}

/** The session, as the record that the server relays to the recipient. */
export async function buildSharedSession(
  session: SessionSummary,
  ownNumber: number,
  ownName: string,
  recipientNumber: number,
  destinationType: DestinationType,
): Promise<SharedSession> {
  const catalogue = (await getSessionShareRows(session.id)).map(catalogueItem);
  const personal = await getPersonalShareRows(session.id);
  // Array.prototype.sort is stable: on equal orders the catalogue item stays first.
  const ejercicios = [...catalogue, ...personal].sort((a, b) => (a.orden ?? 0) - (b.orden ?? 0));
  const groupName = (session.groupName ?? '').trim();
  return {
    cabecera: {
      version: 'app',
      id_usuario: ownNumber,
      nombreorigen: ownName,
      id_destino: recipientNumber,
      nombresesion: session.name ?? '',
      fechasesion: toShareDate(session.date),
      id_grupo: session.groupId ?? 0,
      nombregrupo: (groupName || 'Sin grupo').slice(0, 50),
      id_tematica: session.tematicaId ?? 0,
      nombretematica: session.tematicaId ? text(session.thematicName) : '',
      objetivo: text(session.comentario),
      destination_type: destinationType,
    },
    ejercicios,
  };
}
