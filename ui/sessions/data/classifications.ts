// The two small tables that classify sessions: groups (`kir_tipoclases`) and themes
// (`kir_favoritos`). Names are stored as given; nothing deletes a row of either.
import { getDb, tableExists } from '../../db';
import { SYNC_REQUIRED } from '../../music/musicQueries';
import { nextId, withIdQueue } from '../../db/writeQueue';
import type { SessionGroup, SessionThematic } from './types';

// The table of each kind and the `kir_clases` column that refers to it.
const KINDS = {
  group: { table: 'kir_tipoclases', column: 'id_tipoclase' },
  thematic: { table: 'kir_favoritos', column: 'id_tematica' },
} as const;

type Kind = keyof typeof KINDS;

interface NamedRow {
  id: number;
  nombre: string | null;
}

async function requireTable(table: string): Promise<void> {
  if (!(await tableExists(table))) throw new Error(SYNC_REQUIRED);
}

// The rows that at least one session outside the trash refers to.
async function used(kind: Kind): Promise<NamedRow[]> {
  const { table, column } = KINDS[kind];
  await requireTable(table);
  const db = await getDb();
  return db.select<NamedRow>(
    `SELECT DISTINCT x.id AS id, x.nombre AS nombre
     FROM ${table} x JOIN kir_clases c ON c.${column} = x.id
     WHERE c.papelera = 0
     ORDER BY x.nombre ASC`,
  );
}

async function all(kind: Kind): Promise<NamedRow[]> {
  const { table } = KINDS[kind];
  await requireTable(table);
  const db = await getDb();
  return db.select<NamedRow>(`SELECT id, nombre FROM ${table} ORDER BY nombre ASC`);
}

function create(kind: Kind, name: string): Promise<number> {
  const { table } = KINDS[kind];
  return withIdQueue(async () => {
    const db = await getDb();
    const id = await nextId(db, table);
    await db.execute(`INSERT INTO ${table} (id, nombre) VALUES ($1, $2)`, [id, name]);
    return id;
  });
}

async function rename(kind: Kind, id: number, name: string): Promise<void> {
  const { table } = KINDS[kind];
  const db = await getDb();
  await db.execute(`UPDATE ${table} SET nombre = $1 WHERE id = $2`, [name, id]);
}

/** Groups of at least one session outside the trash, by name; "SYNC_REQUIRED" without the table. */
export const getUsedGroups = (): Promise<SessionGroup[]> => used('group');
/** Themes of at least one session outside the trash, by name; "SYNC_REQUIRED" without the table. */
export const getUsedThematics = (): Promise<SessionThematic[]> => used('thematic');
/** Every group by name. "SYNC_REQUIRED" without the table. */
export const getAllGroups = (): Promise<SessionGroup[]> => all('group');
/** Every theme by name. "SYNC_REQUIRED" without the table. */
export const getAllThematics = (): Promise<SessionThematic[]> => all('thematic');
/** Inserts a group with the next id; answers the id. */
export const createGroup = (name: string): Promise<number> => create('group', name);
/** Inserts a theme with the next id; answers the id. */
export const createThematic = (name: string): Promise<number> => create('thematic', name);
export const renameGroup = (id: number, name: string): Promise<void> => rename('group', id, name);
export const renameThematic = (id: number, name: string): Promise<void> =>
  rename('thematic', id, name);
