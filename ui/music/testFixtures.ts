// A small catalogue for the music query tests, built with SQL so that each case has the shape it
// needs: collections whose `id` and `id_nuevo` differ (and a trap row whose `id` is another
// collection's `id_nuevo`), hidden and unmarked collections, a theory id with two rows, links
// without an exercise row, a song without links, names that sort differently by bytes than by
// letters, and texts with quotes, accents and digits for the word search.
import type { HeadlessHost } from '../platform/testing/headlessHost';
import { writeAppDb } from '../db/testSupport';

/** Writes a fresh "app.db" of the statements, in one transaction (one sync instead of many). */
export function writeFixture(host: HeadlessHost, statements: readonly string[]): Promise<void> {
  return writeAppDb(host, ['BEGIN', ...statements, 'COMMIT']);
}

export const CATALOGUE_TABLES = [
  `CREATE TABLE kir_temas (id INTEGER PRIMARY KEY, nombre TEXT, duracion TEXT, ubicacion TEXT,
     numeracioncarpeta INTEGER, info_archivo TEXT, id_idioma INTEGER, id_interprete INTEGER,
     id_procedencia INTEGER, id_linea1 INTEGER, id_linea2 INTEGER, filtroduplicados INTEGER)`,
  `CREATE TABLE kir_temasejercicios_esp (id INTEGER PRIMARY KEY, id_tema INTEGER,
     id_ejercicio INTEGER, id_teoria INTEGER, colortema INTEGER, caracteristicasubjetiva TEXT,
     subido INTEGER, filtroduplicados INTEGER)`,
  `CREATE TABLE kir_ejercicios_esp (id INTEGER PRIMARY KEY, nombre TEXT, id_tipoejercicio INTEGER,
     id_procedencia INTEGER, filtroduplicados INTEGER, info TEXT)`,
  'CREATE TABLE kir_interpretes (id INTEGER PRIMARY KEY, nombre TEXT)',
  'CREATE TABLE kir_idiomas (id INTEGER PRIMARY KEY, nombre TEXT)',
  'CREATE TABLE kir_lineas1 (id INTEGER PRIMARY KEY, nombre TEXT)',
  'CREATE TABLE kir_lineas2 (id INTEGER PRIMARY KEY, nombre TEXT)',
  `CREATE TABLE kir_procedencias (id INTEGER PRIMARY KEY, id_nuevo INTEGER, nombre TEXT,
     filtrada INTEGER, mostrar INTEGER)`,
  // As in the downloaded file, the theory table has no key: an id may have several rows.
  'CREATE TABLE teo_teoria_esp (id INTEGER, id_tbl INTEGER, nombreejercicio TEXT)',
  'CREATE TABLE teo_teoria_tipos_esp (id_tbl INTEGER PRIMARY KEY, id_teoria INTEGER, id_tipoejercicio INTEGER)',
  'CREATE TABLE teo_palabras_esp (id_tbl INTEGER PRIMARY KEY, nombre TEXT)',
  'CREATE TABLE teo_teoria_palabras_esp (id_tbl INTEGER PRIMARY KEY, id_teoria INTEGER, id_palabra INTEGER)',
];

export const CATALOGUE_ROWS = [
  `INSERT INTO kir_interpretes VALUES (1, 'Mercedes Ñandú'), (2, 'Sinéad O''Brien'), (3, 'Los Tigres')`,
  `INSERT INTO kir_idiomas VALUES (1, 'Español'), (2, 'Portugués')`,
  `INSERT INTO kir_lineas1 VALUES (1, 'Vitalidad'), (2, 'Afectividad')`,
  `INSERT INTO kir_lineas2 VALUES (1, 'Melódica'), (2, 'Rítmica')`,
  // Songs name collections by `id_nuevo`. The row with id 10 is hidden: a join on `id` would
  // hide the songs of collection 10 and name them 'Trampa'.
  `INSERT INTO kir_procedencias VALUES
     (1, 10, 'Colección Diez', 1, 1), (2, 20, 'Colección Oculta', 0, 0),
     (3, 30, 'Colección Abierta', NULL, 1), (10, 99, 'Trampa', 0, 0)`,
  `INSERT INTO kir_ejercicios_esp VALUES
     (1, 'Respiración', 2, 10, 0, 'Sentados en ronda'), (2, 'Abrazo', 3, 10, 0, NULL),
     (3, 'Tango', 1, 30, 0, NULL), (4, 'Zapateo', 1, 10, 0, NULL), (5, 'Órbita', 4, 10, 0, NULL)`,
  `INSERT INTO teo_teoria_esp VALUES (5, 1, 'Caminar lento'), (5, 2, 'Balanceo'), (6, 3, 'Teoría sola')`,
  'INSERT INTO teo_teoria_tipos_esp VALUES (1, 5, 1)',
  `INSERT INTO teo_palabras_esp VALUES (1, 'vitalidad'), (2, 'alegría'), (3, 'Encuentro'), (4, 'calma')`,
  'INSERT INTO teo_teoria_palabras_esp VALUES (1, 5, 2), (2, 5, 3), (3, 5, 1), (4, 6, 4)',
  `INSERT INTO kir_temas VALUES
     (1, 'Luna llena', '03:10', 'P10\\luna.mp3', 1, 'Versión 100 en vivo', 1, 1, 10, 1, 1, 0),
     (2, 'Sol', '04:00', 'P20\\sol.mp3', 2, NULL, 1, 2, 20, 1, 2, 0),
     (3, 'Mar abierto', '02:30', 'P30\\mar.mp3', 3, NULL, 2, 2, 30, 2, NULL, 0),
     (4, 'Río', '05:00', 'P77\\rio.mp3', 4, NULL, NULL, NULL, 77, NULL, NULL, 0),
     (5, 'Viento', '03:00', 'P10\\viento.mp3', 5, NULL, 1, 3, 10, 1, 1, 1),
     (6, 'Nube', '01:00:05', 'P10\\nube.m4a', 6, 'Tema 1000', 1, 3, 10, 2, 2, 0),
     (7, 'Piedra', '02:00', 'P10\\piedra.mp3', 7, NULL, 1, 3, 10, 1, 1, 0),
     (8, 'Eco', '02:10', 'P30\\eco.mp3', 8, NULL, 1, 1, 30, 1, 1, NULL),
     (9, 'Silencio', '01:00', 'P10\\silencio.mp3', 9, NULL, 1, 1, 10, 1, 1, 0),
     (10, 'Canción del ñandú', '03:33', 'P10\\n.mp3', 10, '10 0', 1, 3, 10, 1, 1, 0),
     (11, 'abeja', '03:00', 'P30\\abeja.mp3', 11, NULL, 1, 1, 30, 2, 1, 0)`,
  // Song 9 has no link. Link 105 has an exercise row and a theory: the exercise's name wins.
  // Link 107 has only a theory (whose id has two rows); link 108 has neither.
  `INSERT INTO kir_temasejercicios_esp VALUES
     (101, 1, 1, 0, 1, 'Suave', 1, 0), (102, 1, 2, 0, 0, NULL, 1, 0),
     (103, 2, 1, 0, 0, NULL, 1, 0), (104, 3, 2, 0, 3, NULL, 1, 0),
     (105, 4, 1, 6, 2, NULL, 1, 0), (106, 5, 1, 0, 0, NULL, 1, 0),
     (107, 6, 999, 5, 0, NULL, 1, 0), (108, 7, 998, 0, 1, NULL, 1, 0),
     (109, 8, 3, 0, 0, NULL, 1, 0), (110, 10, 4, 0, 0, NULL, 1, 0),
     (111, 10, 5, 0, 2, NULL, 1, 0), (112, 11, 3, 0, 0, NULL, 1, 0)`,
];

export const CATALOGUE_FIXTURE = [...CATALOGUE_TABLES, ...CATALOGUE_ROWS];

/**
 * The visible rows' link ids in catalogue order: by exercise name in bytes ("Sin Ejercicio" rows
 * where "ZZZZ" sorts, "Órbita" after "Zapateo"), then by title in bytes ("Eco" before "abeja").
 */
export const VISIBLE_ORDER = [102, 104, 107, 101, 105, 109, 112, 108, 110, 111];

/** The 27 fields of a catalogue row, in order. */
export const MUSIC_ITEM_FIELDS = [
  'id',
  'nombre',
  'duracion',
  'ubicacion',
  'numeracioncarpeta',
  'info_archivo',
  'id_idioma',
  'id_interprete',
  'id_procedencia',
  'id_linea1',
  'id_linea2',
  'colortema',
  'id_tema_ejercicio',
  'id_teoria',
  'filtroduplicados',
  'ejercicio',
  'nombre_ejercicio',
  'interprete',
  'idioma',
  'linea1',
  'linea2',
  'linea',
  'procedencia',
  'id_ejercicio',
  'caracteristicasubjetiva',
  'id_tipoejercicio',
  'info',
];
