// Fixtures for the theory tests: small "app.db" files with the theory, word, exercise and link
// tables declared as the downloaded catalogue declares them, rows written with bound values, and
// readers of the stored rows.
import { getDb } from '../db';
import { appDbPath, removeAppDb, writeFixture } from '../db/testSupport';
import type { HeadlessHost } from '../platform/testing/headlessHost';
import { catalogueTables, createTableSql } from '../../tools/catalogue/schema';

export type FixtureRow = Record<string, string | number | null>;
export type FixtureRows = Record<string, FixtureRow[]>;

const declared = (name: string): string => {
  const table = catalogueTables.find((t) => t.name === name);
  if (!table) throw new Error(`tabla desconocida: ${name}`);
  return createTableSql(table);
};

/** The four tables of the theory data, as in the downloaded catalogue (no key on the theory table). */
export const THEORY_SCHEMA = [
  declared('teo_teoria_esp'),
  declared('teo_palabras_esp'),
  declared('teo_teoria_palabras_esp'),
  declared('kir_ejercicios_esp'),
  declared('kir_temasejercicios_esp'),
];

export const BUTTONS = Array.from({ length: 10 }, (_, i) => `boton${String(i + 1).padStart(2, '0')}`);

/** A full theory row: every text empty unless given. */
export function theoryRow(id: number, nombreejercicio: string | null, texts: FixtureRow = {}): FixtureRow {
  const row: FixtureRow = { id, id_tbl: id, nombreejercicio };
  for (const b of BUTTONS) row[b] = '';
  Object.assign(row, {
    zelur2009: '',
    otros: '',
    video1: '',
    video2: '',
    archivo1: '',
    archivo2: '',
    campomagico: '',
    link: '',
    tienelink: 0,
    nombrelink: '',
    descripcionlink: '',
  });
  return { ...row, ...texts };
}

/** An exercise row with the given older theory texts (the others NULL). */
export function exerciseRow(id: number, nombre: string, legacy: FixtureRow = {}): FixtureRow {
  return {
    id,
    nombre,
    id_tipoejercicio: 1,
    id_procedencia: 1,
    filtroduplicados: 0,
    info: null,
    descripcion: null,
    descripcionmovimiento: null,
    notazelur: null,
    explicacionobjetivo: null,
    efectoregulador: null,
    ...legacy,
  };
}

/** Writes a fresh "app.db" of the statements and then the rows, on a connection of its own. */
export async function writeTheoryDb(
  host: HeadlessHost,
  rows: FixtureRows = {},
  schema: readonly string[] = THEORY_SCHEMA,
): Promise<void> {
  await removeAppDb(host);
  await writeFixture(appDbPath(host), schema, rows);
}

/** Every row of a table on the shared connection, in insertion order. */
export async function rowsOf(table: string): Promise<Array<Record<string, unknown>>> {
  const db = await getDb();
  return db.select(`SELECT * FROM ${table} ORDER BY rowid`);
}
