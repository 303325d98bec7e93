// The library's lists, read marks and unread count. Tables that are not there yet (before the
// first synchronisation) give empty answers; a connection that cannot be opened reaches the
// caller.
import { getDb } from '../db';
import { ARCHIVOS_TABLE, AUTORES_TABLE, BIBLIOTECA_TABLE } from './contentTables';

export interface BibliotecaItem {
  id_tbl: number;
  titulo: string | null;
  nota: string | null;
  fecha: string | null;
  /** 0 note, 1 glossary term, 2 file. */
  glosario: number;
  id_fuente: number | null;
  link: string | null;
  id_archivonotas: number | null;
  esvideo: number | null;
  adicional: string | null;
  fecha_subida: string | null;
  updated_at: string | null;
  /** 0 unread, 1 read. */
  leido: number;
  /** The author's name. */
  autor: string | null;
  /** The file of the item's first attachment. */
  archivo_nombre: string | null;
}

export interface ArchivoNota {
  id: number;
  id_nota: number | null;
  archivo: string | null;
  titulo: string | null;
  fecha_subida: string | null;
  updated_at: string | null;
}

const TAG = '[biblioteca/queries]';

function itemsStatement(withFiles: boolean, category: number | null): { sql: string; values: unknown[] } {
  const file = withFiles
    ? `(SELECT a.archivo FROM ${ARCHIVOS_TABLE} a WHERE a.id_nota = c.id_archivonotas LIMIT 1)`
    : 'NULL';
  const where = category === null ? '' : '\nWHERE c.glosario = $1';
  return {
    sql: `SELECT c.*, au.nombre AS autor, ${file} AS archivo_nombre
FROM ${BIBLIOTECA_TABLE} c
LEFT JOIN ${AUTORES_TABLE} au ON au.id = c.id_fuente${where}
ORDER BY c.fecha_subida DESC, c.id_tbl DESC`,
    values: category === null ? [] : [category],
  };
}

/** The items of one kind (0, 1, 2) or of all, newest upload first. */
export async function getBibliotecaItems(glosario: number | null): Promise<BibliotecaItem[]> {
  const db = await getDb();
  try {
    const { sql, values } = itemsStatement(true, glosario);
    return await db.select<BibliotecaItem>(sql, values);
  } catch (error) {
    console.warn(`${TAG} subquery de archivos no disponible, reintentando:`, error);
  }
  try {
    const { sql, values } = itemsStatement(false, glosario);
    return await db.select<BibliotecaItem>(sql, values);
  } catch (error) {
    console.warn(`${TAG} tabla no disponible todavía:`, error);
    return [];
  }
}

/** The files of an item's group; [] for an item without one, without a query. */
export async function getArchivosDeNota(idArchivonotas: number | null | undefined): Promise<ArchivoNota[]> {
  if (idArchivonotas === null || idArchivonotas === undefined) return [];
  const db = await getDb();
  try {
    return await db.select<ArchivoNota>(`SELECT * FROM ${ARCHIVOS_TABLE} WHERE id_nota = $1 ORDER BY id`, [idArchivonotas]);
  } catch (error) {
    console.warn(`${TAG} tabla de archivos no disponible:`, error);
    return [];
  }
}

export async function markBibliotecaItemRead(idTbl: number): Promise<void> {
  const db = await getDb();
  await db.execute(`UPDATE ${BIBLIOTECA_TABLE} SET leido = 1 WHERE id_tbl = $1`, [idTbl]);
}

/** Marks every item read; a failure is only logged. */
export async function markAllAsRead(): Promise<void> {
  const db = await getDb();
  try {
    await db.execute(`UPDATE ${BIBLIOTECA_TABLE} SET leido = 1`);
  } catch (error) {
    console.warn(`${TAG} markAllAsRead falló:`, error);
  }
}

export async function countBibliotecaUnread(): Promise<number> {
  const db = await getDb();
  try {
    const [row] = await db.select<{ c: number }>(`SELECT COUNT(*) AS c FROM ${BIBLIOTECA_TABLE} WHERE leido = 0`);
    return Number(row?.c ?? 0);
  } catch {
    return 0;
  }
}

/** Unread items per kind: notes (0), glossary terms (1) and files (2). */
export async function countBibliotecaUnreadByKind(): Promise<Record<0 | 1 | 2, number>> {
  const db = await getDb();
  const rows = await db.select<{ glosario: number; c: number }>(
    `SELECT glosario, COUNT(*) AS c FROM ${BIBLIOTECA_TABLE} WHERE leido = 0 GROUP BY glosario`,
  );
  const counts: Record<0 | 1 | 2, number> = { 0: 0, 1: 0, 2: 0 };
  for (const row of rows) {
    const kind = Number(row.glosario);
    if (kind === 0 || kind === 1 || kind === 2) counts[kind] = Number(row.c) || 0;
  }
  return counts;
}
