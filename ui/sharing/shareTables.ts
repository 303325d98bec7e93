// The local log of received shared sessions: one header row per record and its item rows. Column
// names in statements come only from the two lists below; every value is a bound parameter.
import { getDb, tableExists } from '../db';
import type { ShareHeader, ShareItem, SharedSession } from './shareTypes';

export const shareHeaderColumns = [
  'id', 'version', 'id_origen', 'nombreorigen', 'id_destino', 'nombredestino', 'fechasesion',
  'nombresesion', 'nombregrupo', 'id_grupo', 'nombretematica', 'id_tematica', 'objetivo',
  'descargado', 'comentario', 'clasedada',
] as const;

export const shareExerciseColumns = [
  'id_cabecera', 'orden', 'id_ejercicio', 'nombreejercicio', 'aliasejercicio', 'id_coleccion',
  'nombrecoleccion', 'nombretema', 'id_tema', 'ubicacion', 'id_interprete', 'nombreinterprete',
  'duracion', 'consigna', 'posicioninicial', 'posicionfinal', 'opttotal', 'repite', 'tiempofade',
  'fade', 'id_tipoejercicio', 'nombretipoejercicio',
] as const;

const HEADERS = 'kir_share_cabecera';
const ITEMS = 'kir_share_ejercicios';

// A value as SQLite can bind it: objects and arrays from the server are stored as their JSON.
function bindable(value: unknown): unknown {
  if (value === undefined) return null;
  if (value !== null && typeof value === 'object') return JSON.stringify(value);
  if (typeof value === 'boolean') return value ? 1 : 0;
  return value;
}

const placeholders = (count: number): string => Array.from({ length: count }, (_, i) => `$${i + 1}`).join(', ');

/** True when both share tables exist. */
export async function shareTablesExist(): Promise<boolean> {
  try {
    return (await tableExists(HEADERS)) && (await tableExists(ITEMS));
  } catch (error) {
    console.error('[KirShare] Error verificando tablas kir_share:', error);
    return false;
  }
}

/** The stored header with that id; null when there is none or the tables are missing. */
export async function getShareHeader(id: number): Promise<ShareHeader | null> {
  if (!(await shareTablesExist())) return null;
  const db = await getDb();
  const rows = await db.select<ShareHeader>(`SELECT * FROM ${HEADERS} WHERE id = $1`, [id]);
  return rows[0] ?? null;
}

/** Writes the header (INSERT OR REPLACE); answers its id, else the new row id, else 0. */
export async function insertShareHeader(header: ShareHeader): Promise<number> {
  const db = await getDb();
  const values = shareHeaderColumns.map((c) => bindable(header[c]));
  const done = await db.execute(
    `INSERT OR REPLACE INTO ${HEADERS} (${shareHeaderColumns.join(', ')}) VALUES (${placeholders(values.length)})`,
    values,
  );
  const id = Number(header.id);
  if (header.id != null && Number.isFinite(id)) return id;
  return done.lastInsertId || 0;
}

/** Sets the header's known fields, except `id`, on the stored row. */
export async function updateShareHeader(id: number, header: ShareHeader): Promise<void> {
  const columns = shareHeaderColumns.filter((c) => c !== 'id' && c in header);
  if (columns.length === 0) return;
  const db = await getDb();
  const sets = columns.map((c, i) => `${c} = $${i + 1}`).join(', ');
  await db.execute(`UPDATE ${HEADERS} SET ${sets} WHERE id = $${columns.length + 1}`, [
    ...columns.map((c) => bindable(header[c])),
    id,
  ]);
}

/** Writes one item row (INSERT OR REPLACE) from its known fields. */
export async function insertEjercicio(item: ShareItem & { id_cabecera?: number }): Promise<void> {
  const columns = shareExerciseColumns.filter((c) => c in item);
  if (columns.length === 0) {
    console.warn('[KirShare] insertEjercicio: no hay campos válidos para insertar');
    return;
  }
  const db = await getDb();
  await db.execute(
    `INSERT OR REPLACE INTO ${ITEMS} (${columns.join(', ')}) VALUES (${placeholders(columns.length)})`,
    columns.map((c) => bindable(item[c])),
  );
}

/** Deletes the item rows of a header. */
export async function deleteShareExercises(headerId: number): Promise<void> {
  const db = await getDb();
  await db.execute(`DELETE FROM ${ITEMS} WHERE id_cabecera = $1`, [headerId]);
}

async function deleteShareHeader(headerId: number): Promise<void> {
  const db = await getDb();
  await db.execute(`DELETE FROM ${HEADERS} WHERE id = $1`, [headerId]);
}

/**
 * Stores a received record under its header id and answers that id. A header stored before keeps
 * `descargado` 1 once set. When a step fails, the items written are removed (and the header too
 * when it was new), and the failure is passed on.
 */
export async function saveCompleteSession(record: SharedSession | null | undefined): Promise<number> {
  const header = record?.cabecera;
  if (!header) {
    console.error('[KirShare] saveCompleteSession: session o cabecera es undefined');
    throw new Error('Invalid session data: cabecera is undefined');
  }
  let storedId: number;
  let newHeader = false;
  const stored = header.id != null ? await getShareHeader(Number(header.id)) : null;
  if (stored) {
    storedId = Number(header.id);
    const copy: ShareHeader = { ...header };
    if (Number(stored.descargado) === 1) copy.descargado = 1;
    await updateShareHeader(storedId, copy);
    await deleteShareExercises(storedId);
  } else {
    storedId = await insertShareHeader(header);
    newHeader = true;
  }
  try {
    for (const item of record.ejercicios ?? []) {
      await insertEjercicio({ ...item, id_cabecera: storedId });
    }
    return storedId;
  } catch (error) {
    try {
      await deleteShareExercises(storedId);
      if (newHeader) await deleteShareHeader(storedId);
    } catch (cleanup) {
      console.error('[KirShare] saveCompleteSession: falló el rollback manual:', cleanup);
    }
    throw error;
  }
}

/** Marks a stored record as taken in. */
export async function markShareHeaderDownloaded(headerId: number): Promise<void> {
  const db = await getDb();
  await db.execute(`UPDATE ${HEADERS} SET descargado = 1 WHERE id = $1`, [headerId]);
}
