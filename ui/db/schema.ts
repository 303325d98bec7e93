// Declarations of the program's own tables in "app.db". A downloaded catalogue never brings
// these; the migrations create them when missing and never change what exists. Columns that
// older files lack are not declared here but added afterwards by column additions, so that a
// new file and an upgraded one end up with the same table declarations.

export const META_SYNC = `CREATE TABLE IF NOT EXISTS meta_sync (
  modulo TEXT PRIMARY KEY,
  last_sync_at TEXT NOT NULL DEFAULT '',
  last_admin_check TEXT
)`;

export const KIR_SHARE_CABECERA = `CREATE TABLE IF NOT EXISTS kir_share_cabecera (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  version TEXT,
  id_origen INTEGER,
  nombreorigen TEXT,
  id_destino INTEGER,
  nombredestino TEXT,
  fechasesion TEXT,
  nombresesion TEXT,
  nombregrupo TEXT,
  id_grupo INTEGER,
  nombretematica TEXT,
  id_tematica INTEGER,
  objetivo TEXT,
  descargado INTEGER DEFAULT 0,
  comentario TEXT,
  clasedada INTEGER DEFAULT 1
)`;

export const KIR_SHARE_EJERCICIOS = `CREATE TABLE IF NOT EXISTS kir_share_ejercicios (
  id_cabecera INTEGER,
  orden INTEGER,
  id_ejercicio INTEGER,
  nombreejercicio TEXT,
  aliasejercicio TEXT,
  id_coleccion INTEGER,
  nombrecoleccion TEXT,
  nombretema TEXT,
  id_tema INTEGER,
  ubicacion TEXT,
  id_interprete INTEGER,
  nombreinterprete TEXT,
  duracion TEXT,
  consigna TEXT,
  posicioninicial TEXT,
  posicionfinal TEXT,
  opttotal INTEGER DEFAULT 1,
  repite INTEGER DEFAULT 0,
  tiempofade INTEGER,
  fade INTEGER DEFAULT 0,
  id_tipoejercicio INTEGER,
  nombretipoejercicio TEXT,
  PRIMARY KEY (id_cabecera, orden)
)`;

export const PERSONAL_COLLECTIONS = `CREATE TABLE IF NOT EXISTS personal_collections (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  nombre TEXT NOT NULL,
  ruta_carpeta TEXT NOT NULL,
  total_mp3s INTEGER DEFAULT 0,
  duracion_total INTEGER DEFAULT 0,
  fecha_importacion TEXT NOT NULL,
  ultima_actualizacion TEXT,
  uuid TEXT UNIQUE NOT NULL
)`;

// info_archivo is added by a column addition.
export const PERSONAL_ITEMS = `CREATE TABLE IF NOT EXISTS personal_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  collection_id INTEGER NOT NULL,
  nombre TEXT NOT NULL,
  artista TEXT,
  duracion TEXT,
  duracion_segundos INTEGER,
  ruta_archivo TEXT NOT NULL,
  tipo TEXT NOT NULL DEFAULT 'mp3',
  created_at TEXT NOT NULL,
  uuid TEXT UNIQUE NOT NULL,
  FOREIGN KEY (collection_id) REFERENCES personal_collections(id) ON DELETE CASCADE
)`;

export const PERSONAL_TEMASCLASES = `CREATE TABLE IF NOT EXISTS personal_temasclases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  id_clase INTEGER NOT NULL,
  id_personal_item INTEGER NOT NULL,
  orden INTEGER NOT NULL,
  nombre TEXT NOT NULL,
  artista TEXT,
  duracion TEXT,
  ruta_archivo TEXT NOT NULL,
  alias_ejercicio TEXT,
  FOREIGN KEY (id_clase) REFERENCES kir_clases(id) ON DELETE CASCADE,
  FOREIGN KEY (id_personal_item) REFERENCES personal_items(id) ON DELETE CASCADE
)`;

export const PERSONAL_INDEXES = [
  'CREATE INDEX IF NOT EXISTS idx_pitems_collection ON personal_items(collection_id)',
  'CREATE INDEX IF NOT EXISTS idx_ptc_clase ON personal_temasclases(id_clase)',
  'CREATE INDEX IF NOT EXISTS idx_ptc_item ON personal_temasclases(id_personal_item)',
] as const;

// The six later columns are added by column additions, in the order of CATALOG_PROMOTIONS_ADDED.
export const CATALOG_PROMOTIONS = `CREATE TABLE IF NOT EXISTS catalog_promotions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT UNIQUE NOT NULL,
  nombre TEXT NOT NULL,
  artista TEXT,
  duracion TEXT,
  ubicacion TEXT NOT NULL,
  created_at TEXT NOT NULL
)`;

export const CATALOG_PROMOTIONS_ADDED = [
  'coleccion',
  'idioma',
  'linea1',
  'linea2',
  'info_archivo',
  'ejercicios',
] as const;
