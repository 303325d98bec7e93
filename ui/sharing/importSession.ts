// Taking a received shared session in as a new session of this program: every group, theme,
// collection, exercise type, exercise, performer and song named in the record is found here by
// its name (trimmed, folded by the database's UPPER, which changes only a to z) or created.
import { createEjercicio, createLookupValue, createProcedencia } from '../catalogue/editSong';
import { getDb, nextId, withIdQueue } from '../db';
import { createGroup, createThematic } from '../sessions/data/classifications';
import { receivedLocation } from './receivedLocation';
import type { ShareItem, SharedSession } from './shareTypes';

const LOG = '[KirShareImport]';

const trimmed = (name: string | null | undefined): string => (typeof name === 'string' ? name.trim() : '');

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

// The id of the first row whose name matches, by the database's folding.
async function findByName(table: string, name: string, key = 'id'): Promise<number | null> {
  const db = await getDb();
  const rows = await db.select<{ found: number }>(
    `SELECT ${key} AS found FROM ${table} WHERE UPPER(nombre) = UPPER($1) LIMIT 1`,
    [name],
  );
  return rows.length > 0 ? Number(rows[0].found) : null;
}

// Runs one member of the family with its failure logged under its own name.
async function findOrCreate(
  operation: string,
  rawName: string | null | undefined,
  find: (name: string) => Promise<number | null>,
  create: (name: string) => Promise<number>,
): Promise<number | null> {
  const name = trimmed(rawName);
  if (name === '') return null;
  try {
    return (await find(name)) ?? (await create(name));
  } catch (error) {
    console.error(`${LOG} ERROR en ${operation} para "${name}": ${message(error)}`);
    throw error;
  }
}

export const buscarOInsertarTipoClase = (name: string | null | undefined): Promise<number | null> =>
  findOrCreate('buscarOInsertarTipoClase', name, (n) => findByName('kir_tipoclases', n), createGroup);

export const buscarOInsertarFavorito = (name: string | null | undefined): Promise<number | null> =>
  findOrCreate('buscarOInsertarFavorito', name, (n) => findByName('kir_favoritos', n), createThematic);

/** Answers the collection's number (`id_nuevo`), by which songs and exercises refer to it. */
export const buscarOInsertarProcedencia = (name: string | null | undefined): Promise<number | null> =>
  findOrCreate(
    'buscarOInsertarProcedencia',
    name,
    (n) => findByName('kir_procedencias', n, 'id_nuevo'),
    createProcedencia,
  );

export const buscarOInsertarTipoEjercicio = (name: string | null | undefined): Promise<number | null> =>
  findOrCreate(
    'buscarOInsertarTipoEjercicio',
    name,
    (n) => findByName('teo_tiposejercicios_esp', n, 'id_tbl'),
    (n) =>
      withIdQueue(async () => {
        const db = await getDb();
        const id = await nextId(db, 'teo_tiposejercicios_esp', 'id_tbl');
        await db.execute(
          `INSERT INTO teo_tiposejercicios_esp (id_tbl, nombre, descripcion, ver, mostrar)
           VALUES ($1, $2, '', 0, 0)`,
          [id, n],
        );
        return id;
      }),
  );

/** Matched on the name alone; a new exercise belongs to the given collection and type. */
export const buscarOInsertarEjercicio = (
  name: string | null | undefined,
  collection: number | null,
  type: number | null,
): Promise<number | null> =>
  findOrCreate(
    'buscarOInsertarEjercicio',
    name,
    (n) => findByName('kir_ejercicios_esp', n),
    (n) => createEjercicio(n, type, collection ?? 0),
  );

export const buscarOInsertarInterprete = (name: string | null | undefined): Promise<number | null> =>
  findOrCreate('buscarOInsertarInterprete', name, (n) => findByName('kir_interpretes', n), (n) =>
    createLookupValue('kir_interpretes', n),
  );

export interface SongExtras {
  performer: number | null;
  collection: number | null;
  duracion: string | null | undefined;
  /** Already checked: only the catalogue's own shape, else empty. */
  ubicacion: string;
}

/**
 * A song matches by name, performer and collection (a null matching a null). A match without a
 * location takes the received one.
 */
export function buscarOInsertarTema(name: string | null | undefined, extras: SongExtras): Promise<number | null> {
  const { performer, collection, duracion, ubicacion } = extras;
  return findOrCreate(
    'buscarOInsertarTema',
    name,
    async (n) => {
      const db = await getDb();
      const rows = await db.select<{ id: number; ubicacion: string | null }>(
        `SELECT id, ubicacion FROM kir_temas
         WHERE UPPER(nombre) = UPPER($1)
           AND (id_interprete = $2 OR (id_interprete IS NULL AND $2 IS NULL))
           AND (id_procedencia = $3 OR (id_procedencia IS NULL AND $3 IS NULL))
         LIMIT 1`,
        [n, performer, collection],
      );
      if (rows.length === 0) return null;
      const found = rows[0];
      if ((found.ubicacion ?? '').trim() === '' && ubicacion.trim() !== '') {
        await db.execute('UPDATE kir_temas SET ubicacion = $1 WHERE id = $2', [ubicacion, found.id]);
      }
      return Number(found.id);
    },
    (n) =>
      withIdQueue(async () => {
        const db = await getDb();
        const id = await nextId(db, 'kir_temas');
        await db.execute(
          `INSERT INTO kir_temas (id, nombre, id_interprete, id_procedencia, duracion, ubicacion,
             filtroduplicados, id_idioma)
           VALUES ($1, $2, $3, $4, $5, $6, 0, 0)`,
          [id, n, performer, collection, duracion ?? null, ubicacion === '' ? null : ubicacion],
        );
        return id;
      }),
  );
}

/** Links the song with the exercise when no link exists; a failure is only logged. */
export async function ensureTemaEjercicioBridge(
  songId: number | null,
  exerciseId: number | null,
  exerciseName: string | null | undefined,
): Promise<void> {
  if (songId == null || exerciseId == null) return;
  try {
    await withIdQueue(async () => {
      const db = await getDb();
      const existing = await db.select(
        'SELECT 1 AS found FROM kir_temasejercicios_esp WHERE id_tema = $1 AND id_ejercicio = $2 LIMIT 1',
        [songId, exerciseId],
      );
      if (existing.length > 0) return;
      const name = trimmed(exerciseName);
      let teoria = 0;
      if (name !== '') {
        const rows = await db.select<{ id: number }>(
          `SELECT id FROM teo_teoria_esp WHERE UPPER(TRIM(nombreejercicio)) = UPPER($1)
           ORDER BY id ASC LIMIT 1`,
          [name],
        );
        teoria = rows.length > 0 ? Number(rows[0].id) : 0;
      }
      const id = await nextId(db, 'kir_temasejercicios_esp');
      await db.execute(
        `INSERT INTO kir_temasejercicios_esp (id, id_tema, id_ejercicio, subido, colortema,
           filtroduplicados, id_teoria)
         VALUES ($1, $2, $3, 0, 0, 0, $4)`,
        [id, songId, exerciseId, teoria],
      );
    });
  } catch (error) {
    console.warn(
      `${LOG} No se pudo crear bridge tema=${songId} ejercicio=${exerciseId}: ${message(error)}`,
    );
  }
}

const orNull = <T>(value: T | undefined): T | null => (value === undefined ? null : value);

/** Writes one received item into the session, with everything it names. */
export async function importSharedExercise(sessionId: number, item: ShareItem): Promise<void> {
  const collection = await buscarOInsertarProcedencia(item.nombrecoleccion);
  const type = await buscarOInsertarTipoEjercicio(item.nombretipoejercicio);
  const exercise = await buscarOInsertarEjercicio(item.nombreejercicio, collection, type);
  const performer = await buscarOInsertarInterprete(item.nombreinterprete);
  const song = await buscarOInsertarTema(item.nombretema, {
    performer,
    collection,
    duracion: item.duracion,
    ubicacion: receivedLocation(item.ubicacion),
  });
  const db = await getDb();
  // A missing `opttotal`, like the other missing switches, is stored as 0.
  await db.execute(
    `INSERT INTO kir_temasclases
       (id_clase, id_tema, id_ejercicio, orden, comentario, posicioninicial, posicionfinal,
        opttotal, repite, tiempofade, fade, aliasejercicio, colorclase, pausa, repeticiones, bajar,
        inicio_lento, inicio_segundos)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, 0, 0, 0, 0, 0, 0)`,
    [
      sessionId,
      song,
      exercise,
      orNull(item.orden),
      orNull(item.consigna),
      orNull(item.posicioninicial),
      orNull(item.posicionfinal),
      item.opttotal ?? 0,
      item.repite ?? 0,
      orNull(item.tiempofade),
      item.fade ?? 0,
      orNull(item.aliasejercicio),
    ],
  );
  await ensureTemaEjercicioBridge(song, exercise, item.nombreejercicio);
}

/** Imports a received record as a new session; answers its id. */
export async function importSharedSession(record: SharedSession): Promise<number> {
  const header = record.cabecera;
  const group = await buscarOInsertarTipoClase(header.nombregrupo);
  const thematic = await buscarOInsertarFavorito(header.nombretematica);
  const origin = Number(header.id_origen ?? 0) || 0;
  const sessionId = await withIdQueue(async () => {
    const db = await getDb();
    const id = await nextId(db, 'kir_clases');
    await db.execute(
      `INSERT INTO kir_clases (id, nombre, fechaclase, id_tipoclase, id_tematica, comentario,
         papelera, backup, sincro, sdoc, vista_local, id_origen)
       VALUES ($1, $2, $3, $4, $5, $6, 0, 0, 0, 0, 0, $7)`,
      [
        id,
        orNull(header.nombresesion),
        orNull(header.fechasesion),
        group ?? 0,
        thematic,
        orNull(header.objetivo),
        origin,
      ],
    );
    return id;
  });
  console.log(
    `${LOG} Clase creada (Validación Completa): id=${sessionId} | id_origen=${origin} | nombre="${header.nombresesion ?? 'sin nombre'}"`,
  );
  try {
    for (const item of record.ejercicios ?? []) await importSharedExercise(sessionId, item);
    return sessionId;
  } catch (error) {
    try {
      const db = await getDb();
      await db.execute('DELETE FROM kir_temasclases WHERE id_clase = $1', [sessionId]);
      await db.execute('DELETE FROM kir_clases WHERE id = $1', [sessionId]);
    } catch (cleanup) {
      console.error(`${LOG} falló el rollback manual de la clase:`, cleanup);
    }
    throw error;
  }
}
