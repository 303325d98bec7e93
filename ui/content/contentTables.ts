// The five content tables of the library and the links. They may arrive with the downloaded
// catalogue, possibly without the program's local columns; they are created when missing and
// completed before every synchronisation. Whatever the interface language, the content lives in
// the "_esp" tables (the language decides what the server sends, not where it is kept).
import { ensureColumn, getDb, tableName } from '../db';

export const BIBLIOTECA_TABLE = tableName('teo_contenidos', 'esp');
export const ARCHIVOS_TABLE = tableName('kir_archivonotas', 'esp');
export const AUTORES_TABLE = tableName('kir_autores_local', 'esp');
export const TOPICOS_TABLE = tableName('kir_titulos', 'esp');
export const LINKS_TABLE = tableName('kir_videostitulos', 'esp');

const CREATE_BIBLIOTECA = `CREATE TABLE IF NOT EXISTS ${BIBLIOTECA_TABLE} (
  id_tbl INTEGER PRIMARY KEY,
  titulo TEXT,
  nota TEXT,
  fecha TEXT,
  glosario INTEGER DEFAULT 0,
  id_fuente INTEGER,
  link TEXT,
  id_archivonotas INTEGER,
  esvideo INTEGER DEFAULT 0,
  adicional TEXT,
  fecha_subida TEXT,
  updated_at TEXT,
  leido INTEGER DEFAULT 0
)`;

const CREATE_ARCHIVOS = `CREATE TABLE IF NOT EXISTS ${ARCHIVOS_TABLE} (
  id INTEGER PRIMARY KEY,
  id_nota INTEGER,
  archivo TEXT,
  titulo TEXT,
  fecha_subida TEXT,
  updated_at TEXT
)`;

const CREATE_AUTORES = `CREATE TABLE IF NOT EXISTS ${AUTORES_TABLE} (
  id INTEGER PRIMARY KEY,
  nombre TEXT
)`;

const CREATE_TOPICOS = `CREATE TABLE IF NOT EXISTS ${TOPICOS_TABLE} (
  id INTEGER PRIMARY KEY,
  titulo TEXT,
  descripcion TEXT,
  autor TEXT,
  gratis INTEGER DEFAULT 0,
  modulo TEXT,
  updated_at TEXT,
  leido INTEGER DEFAULT 0
)`;

const CREATE_LINKS = `CREATE TABLE IF NOT EXISTS ${LINKS_TABLE} (
  id_tbl INTEGER PRIMARY KEY,
  id_tbltitulos INTEGER,
  titulo TEXT,
  descripcion TEXT,
  link TEXT,
  updated_at TEXT
)`;

/** Creates the library tables when missing and adds the local columns an older file lacks. */
export async function ensureBibliotecaTables(lang: string): Promise<{ tNotas: string }> {
  const tNotas = tableName('teo_contenidos', lang);
  const db = await getDb();
  await db.execute(CREATE_BIBLIOTECA);
  await ensureColumn(BIBLIOTECA_TABLE, 'updated_at', 'updated_at TEXT');
  await ensureColumn(BIBLIOTECA_TABLE, 'fecha_subida', 'fecha_subida TEXT');
  await ensureColumn(BIBLIOTECA_TABLE, 'leido', 'leido INTEGER DEFAULT 0');
  await db.execute(CREATE_ARCHIVOS);
  await db.execute(CREATE_AUTORES);
  return { tNotas };
}

/** Creates the topic and link tables when missing and adds the local columns. */
export async function ensureEnlacesTables(lang: string): Promise<{ tTopicos: string; tLinks: string }> {
  const db = await getDb();
  await db.execute(CREATE_TOPICOS);
  await ensureColumn(TOPICOS_TABLE, 'updated_at', 'updated_at TEXT');
  await ensureColumn(TOPICOS_TABLE, 'leido', 'leido INTEGER DEFAULT 0');
  await db.execute(CREATE_LINKS);
  await ensureColumn(LINKS_TABLE, 'updated_at', 'updated_at TEXT');
  return { tTopicos: tableName('kir_titulos', lang), tLinks: tableName('kir_videostitulos', lang) };
}
