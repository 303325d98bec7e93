// The topics and links lists, read marks and unread count. Tables that are not there yet give
// empty answers; a connection that cannot be opened reaches the caller.
import { getDb } from '../db';
import { LINKS_TABLE, TOPICOS_TABLE } from './contentTables';

export interface Topico {
  id: number;
  titulo: string | null;
  descripcion: string | null;
  autor: string | null;
  gratis: number | null;
  modulo: string | null;
  updated_at: string | null;
  leido: number;
}

export interface TopicoLink {
  id_tbl: number;
  id_tbltitulos: number;
  titulo: string | null;
  descripcion: string | null;
  link: string | null;
  updated_at: string | null;
}

const TAG = '[enlaces/queries]';

export async function getTopicos(): Promise<Topico[]> {
  const db = await getDb();
  try {
    return await db.select<Topico>(`SELECT * FROM ${TOPICOS_TABLE} ORDER BY updated_at DESC, id DESC`);
  } catch (error) {
    console.warn(`${TAG} tabla no disponible todavía:`, error);
    return [];
  }
}

export async function getLinksDeTopico(topicoId: number): Promise<TopicoLink[]> {
  const db = await getDb();
  try {
    return await db.select<TopicoLink>(`SELECT * FROM ${LINKS_TABLE} WHERE id_tbltitulos = $1 ORDER BY id_tbl`, [topicoId]);
  } catch (error) {
    console.warn(`${TAG} tabla de links no disponible todavía:`, error);
    return [];
  }
}

export async function markTopicoRead(topicoId: number): Promise<void> {
  const db = await getDb();
  await db.execute(`UPDATE ${TOPICOS_TABLE} SET leido = 1 WHERE id = $1`, [topicoId]);
}

/** Marks every topic read; a failure is only logged. */
export async function markAllAsRead(): Promise<void> {
  const db = await getDb();
  try {
    await db.execute(`UPDATE ${TOPICOS_TABLE} SET leido = 1`);
  } catch (error) {
    console.warn(`${TAG} markAllAsRead falló:`, error);
  }
}

export async function countEnlacesUnread(): Promise<number> {
  const db = await getDb();
  try {
    const [row] = await db.select<{ c: number }>(`SELECT COUNT(*) AS c FROM ${TOPICOS_TABLE} WHERE leido = 0`);
    return Number(row?.c ?? 0);
  } catch {
    return 0;
  }
}
