import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { mkdirSync } from 'node:fs';
import { closeDb, getDb } from './connection';
import { runLocalMigrations } from './migrations';
import { CATALOG_PROMOTIONS_ADDED } from './schema';
import type { Database } from '../platform/sql';
import { generateCatalogue } from '../../tools/catalogue/generate';
import {
  appDbPath,
  columnsOf,
  dumpDb,
  removeAppDb,
  attachCountedHost,
  writeAppDb,
  type CountedHost,
} from './testSupport';

// The downloaded tables the migrations touch, declared as a server's file declares them.
const CATALOGUE = [
  'CREATE TABLE kir_temas (id INTEGER PRIMARY KEY, nombre TEXT, duracion TEXT, ubicacion TEXT)',
  "INSERT INTO kir_temas VALUES (1, 'Tema uno', '03:10', 'P1\\a.mp3'), (2, 'Tema dos', '04:00', 'P1\\b.mp3')",
  'CREATE TABLE kir_clases (id INTEGER PRIMARY KEY, nombre TEXT, fechaclase TEXT, papelera INTEGER)',
  "INSERT INTO kir_clases VALUES (1, 'Lunes', '2024-05-06 00:00:00', 0), (2, 'Martes', '2024-05-07 00:00:00', 0)",
  'CREATE TABLE kir_temasclases (id INTEGER PRIMARY KEY, id_clase INTEGER, id_tema INTEGER, orden INTEGER)',
  'INSERT INTO kir_temasclases VALUES (1, 1, 1, 1), (2, 2, 2, 1)',
  'CREATE TABLE teo_contenidos_esp (id_tbl INTEGER PRIMARY KEY, titulo TEXT, nota TEXT)',
  "INSERT INTO teo_contenidos_esp VALUES (7, 'Nota', 'texto')",
  'CREATE TABLE kir_titulos_esp (id INTEGER PRIMARY KEY, titulo TEXT)',
];

// A file written by an earlier version: its own tables without the columns added later.
const OLDER_FILE = [
  ...CATALOGUE,
  `CREATE TABLE personal_collections (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL,
     ruta_carpeta TEXT NOT NULL, total_mp3s INTEGER DEFAULT 0, duracion_total INTEGER DEFAULT 0,
     fecha_importacion TEXT NOT NULL, ultima_actualizacion TEXT, uuid TEXT UNIQUE NOT NULL)`,
  `CREATE TABLE personal_items (id INTEGER PRIMARY KEY AUTOINCREMENT, collection_id INTEGER NOT NULL,
     nombre TEXT NOT NULL, artista TEXT, duracion TEXT, duracion_segundos INTEGER,
     ruta_archivo TEXT NOT NULL, tipo TEXT NOT NULL DEFAULT 'mp3', created_at TEXT NOT NULL,
     uuid TEXT UNIQUE NOT NULL,
     FOREIGN KEY (collection_id) REFERENCES personal_collections(id) ON DELETE CASCADE)`,
  `CREATE TABLE personal_temasclases (id INTEGER PRIMARY KEY AUTOINCREMENT, id_clase INTEGER NOT NULL,
     id_personal_item INTEGER NOT NULL, orden INTEGER NOT NULL, nombre TEXT NOT NULL, artista TEXT,
     duracion TEXT, ruta_archivo TEXT NOT NULL,
     FOREIGN KEY (id_clase) REFERENCES kir_clases(id) ON DELETE CASCADE,
     FOREIGN KEY (id_personal_item) REFERENCES personal_items(id) ON DELETE CASCADE)`,
  `CREATE TABLE catalog_promotions (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT UNIQUE NOT NULL,
     nombre TEXT NOT NULL, artista TEXT, duracion TEXT, ubicacion TEXT NOT NULL, created_at TEXT NOT NULL)`,
  "INSERT INTO personal_collections VALUES (1, 'Mías', '/m', 4, 0, '2024-01-01T00:00:00.000Z', NULL, 'c1')",
  `INSERT INTO personal_items (id, collection_id, nombre, duracion, ruta_archivo, created_at, uuid) VALUES
     (1, 1, 'a', '03:25', '/m/a.mp3', 't', 'i1'), (2, 1, 'b', '3:25', '/m/b.mp3', 't', 'i2'),
     (3, 1, 'c', '01:03:25', '/m/c.mp3', 't', 'i3'), (4, 1, 'd', '', '/m/d.mp3', 't', 'i4'),
     (5, 1, 'e', NULL, '/m/e.mp3', 't', 'i5'), (6, 1, 'f', 'ab:cd', '/m/f.mp3', 't', 'i6')`,
  `INSERT INTO personal_temasclases (id_clase, id_personal_item, orden, nombre, duracion, ruta_archivo)
     VALUES (1, 1, 2, 'a', '12:59', '/m/a.mp3'), (2, 2, 2, 'b', '2:05', '/m/b.mp3')`,
  "INSERT INTO catalog_promotions VALUES (1, 'p1', 'Promovida', NULL, '00:02:00', 'P9\\x.mp3', 't')",
];

const OWN_TABLES: Record<string, string[]> = {
  kir_share_cabecera: [
    'id', 'version', 'id_origen', 'nombreorigen', 'id_destino', 'nombredestino', 'fechasesion',
    'nombresesion', 'nombregrupo', 'id_grupo', 'nombretematica', 'id_tematica', 'objetivo',
    'descargado', 'comentario', 'clasedada',
  ],
  kir_share_ejercicios: [
    'id_cabecera', 'orden', 'id_ejercicio', 'nombreejercicio', 'aliasejercicio', 'id_coleccion',
    'nombrecoleccion', 'nombretema', 'id_tema', 'ubicacion', 'id_interprete', 'nombreinterprete',
    'duracion', 'consigna', 'posicioninicial', 'posicionfinal', 'opttotal', 'repite', 'tiempofade',
    'fade', 'id_tipoejercicio', 'nombretipoejercicio',
  ],
  personal_collections: [
    'id', 'nombre', 'ruta_carpeta', 'total_mp3s', 'duracion_total', 'fecha_importacion',
    'ultima_actualizacion', 'uuid',
  ],
  personal_items: [
    'id', 'collection_id', 'nombre', 'artista', 'duracion', 'duracion_segundos', 'ruta_archivo',
    'tipo', 'created_at', 'uuid', 'info_archivo',
  ],
  personal_temasclases: [
    'id', 'id_clase', 'id_personal_item', 'orden', 'nombre', 'artista', 'duracion', 'ruta_archivo',
    'alias_ejercicio',
  ],
  catalog_promotions: [
    'id', 'uuid', 'nombre', 'artista', 'duracion', 'ubicacion', 'created_at', ...CATALOG_PROMOTIONS_ADDED,
  ],
};

const INDEXES: Array<[string, string]> = [
  ['idx_pitems_collection', 'personal_items'],
  ['idx_ptc_clase', 'personal_temasclases'],
  ['idx_ptc_item', 'personal_temasclases'],
];

async function expectOwnSchema(db: Database): Promise<void> {
  for (const [table, columns] of Object.entries(OWN_TABLES)) {
    expect(await columnsOf(db, table), table).toEqual(columns);
  }
  const indexes = await db.select<{ name: string; tbl_name: string }>(
    "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name",
  );
  expect(indexes.map((i) => [i.name, i.tbl_name])).toEqual(INDEXES);
  const pk = await db.select<{ name: string; pk: number }>(
    'SELECT name, pk FROM pragma_table_info($1) WHERE pk > 0 ORDER BY pk',
    ['kir_share_ejercicios'],
  );
  expect(pk.map((c) => c.name)).toEqual(['id_cabecera', 'orden']);
}

async function expectAddedColumns(db: Database): Promise<void> {
  expect(await columnsOf(db, 'teo_contenidos_esp')).toContain('leido');
  expect(await columnsOf(db, 'kir_titulos_esp')).toContain('leido');
  expect((await columnsOf(db, 'kir_clases')).slice(-2)).toEqual(['vista_local', 'es_itunes']);
  const [sessions] = await db.select<{ total: number; unmarked: number }>(
    'SELECT COUNT(*) AS total, SUM(vista_local = 0 AND es_itunes = 0) AS unmarked FROM kir_clases',
  );
  expect(sessions.total).toBeGreaterThan(0);
  expect(sessions.unmarked).toBe(sessions.total);
}

describe('runLocalMigrations', () => {
  let counted: CountedHost;
  let errors: string[];
  beforeAll(async () => {
    counted = await attachCountedHost();
  });
  afterAll(async () => {
    await counted.release();
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });
  const captureErrors = () => {
    errors = [];
    vi.spyOn(console, 'error').mockImplementation((message: unknown) => {
      errors.push(String(message));
    });
  };

  it.each([
    ['the small sample catalogue', async () => {
      await removeAppDb(counted.host);
      await generateCatalogue({ size: 'small', seed: 7, out: appDbPath(counted.host) });
    }],
    ['a catalogue without the local columns', () => writeAppDb(counted.host, CATALOGUE)],
    ['a file of an earlier version', () => writeAppDb(counted.host, OLDER_FILE)],
  ])('brings %s up to the schema; a second run changes nothing', async (_name, write) => {
    await write();
    // A connection opened before is closed first, so the steps work on the file in place.
    const before = await getDb();
    const closes = counted.count('close');
    captureErrors();
    await runLocalMigrations();
    expect(counted.count('close')).toBeGreaterThan(closes);
    expect(errors).toEqual([]);

    const db = await getDb();
    expect(db).not.toBe(before);
    await expectOwnSchema(db);
    await expectAddedColumns(db);

    const first = await dumpDb(db);
    await runLocalMigrations();
    expect(errors).toEqual([]);
    expect(await dumpDb(await getDb())).toEqual(first);
  });

  it('keeps the rows and reads personal durations as hours, minutes and seconds', async () => {
    await writeAppDb(counted.host, OLDER_FILE);
    await runLocalMigrations();
    const db = await getDb();
    expect(await db.select('SELECT id, duracion, info_archivo FROM personal_items ORDER BY id')).toEqual([
      { id: 1, duracion: '00:03:25', info_archivo: null },
      { id: 2, duracion: '3:25', info_archivo: null },
      { id: 3, duracion: '01:03:25', info_archivo: null },
      { id: 4, duracion: '', info_archivo: null },
      { id: 5, duracion: null, info_archivo: null },
      { id: 6, duracion: 'ab:cd', info_archivo: null },
    ]);
    expect(await db.select('SELECT duracion, alias_ejercicio FROM personal_temasclases ORDER BY id')).toEqual([
      { duracion: '00:12:59', alias_ejercicio: null },
      { duracion: '2:05', alias_ejercicio: null },
    ]);
    expect(await db.select('SELECT uuid, nombre, coleccion, ejercicios FROM catalog_promotions')).toEqual([
      { uuid: 'p1', nombre: 'Promovida', coleccion: null, ejercicios: null },
    ]);
    expect(await db.select('SELECT id_tbl, titulo, leido FROM teo_contenidos_esp')).toEqual([
      { id_tbl: 7, titulo: 'Nota', leido: 0 },
    ]);
  });

  const MSG = '[migrations] runLocalMigrations:';
  it.each([
    {
      name: 'an empty file, before any catalogue',
      fixture: [] as string[],
      logged: [
        `${MSG} no se pudo asegurar teo_contenidos_esp.leido:`,
        `${MSG} no se pudo asegurar kir_titulos_esp.leido:`,
        `${MSG} no se pudo asegurar kir_clases.vista_local:`,
        `${MSG} no se pudo asegurar kir_clases.es_itunes:`,
      ],
      catalogue: false,
    },
    {
      name: 'a catalogue without the library notes',
      fixture: CATALOGUE.filter((s) => !s.includes('teo_contenidos_esp')),
      logged: [`${MSG} no se pudo asegurar teo_contenidos_esp.leido:`],
      catalogue: true,
    },
    {
      name: 'a view in the place of personal_items',
      fixture: [...CATALOGUE, 'CREATE VIEW personal_items AS SELECT 1 AS id'],
      logged: [`${MSG} no se pudieron crear las tablas personal_*:`, '[migrations] ensurePersonalDurations:'],
      catalogue: true,
      brokenPersonal: true,
    },
    {
      name: 'a view in the place of catalog_promotions',
      fixture: [...CATALOGUE, 'CREATE VIEW catalog_promotions AS SELECT 1 AS id'],
      logged: [`${MSG} no se pudo ampliar catalog_promotions:`],
      catalogue: true,
      brokenPromotions: true,
    },
  ])('logs a failing step of $name and runs the others', async (c) => {
    await writeAppDb(counted.host, c.fixture);
    captureErrors();
    await runLocalMigrations();
    expect(errors).toEqual(c.logged);

    const db = await getDb();
    if (c.catalogue) {
      expect((await columnsOf(db, 'kir_clases')).slice(-2)).toEqual(['vista_local', 'es_itunes']);
    }
    expect(await columnsOf(db, 'kir_share_cabecera')).toEqual(OWN_TABLES.kir_share_cabecera);
    expect(await columnsOf(db, 'kir_share_ejercicios')).toEqual(OWN_TABLES.kir_share_ejercicios);
    expect(await columnsOf(db, 'personal_collections')).toEqual(OWN_TABLES.personal_collections);
    expect(await columnsOf(db, 'personal_temasclases')).toEqual(OWN_TABLES.personal_temasclases);
    if (!c.brokenPersonal) {
      expect(await columnsOf(db, 'personal_items')).toEqual(OWN_TABLES.personal_items);
    }
    if (!c.brokenPromotions) {
      expect(await columnsOf(db, 'catalog_promotions')).toEqual(OWN_TABLES.catalog_promotions);
    }
  });

  it('never fails when the file cannot be opened: every step logs its own message', async () => {
    await removeAppDb(counted.host);
    mkdirSync(appDbPath(counted.host));
    captureErrors();
    await expect(runLocalMigrations()).resolves.toBeUndefined();
    expect(errors).toEqual([
      `${MSG} no se pudo asegurar teo_contenidos_esp.leido:`,
      `${MSG} no se pudo asegurar kir_titulos_esp.leido:`,
      `${MSG} no se pudo asegurar kir_clases.vista_local:`,
      `${MSG} no se pudo asegurar kir_clases.es_itunes:`,
      `${MSG} no se pudieron crear las tablas kir_share:`,
      `${MSG} no se pudieron crear las tablas personal_*:`,
      `${MSG} no se pudo crear catalog_promotions:`,
      `${MSG} no se pudo ampliar catalog_promotions:`,
      '[migrations] ensurePersonalDurations:',
    ]);
    await removeAppDb(counted.host);
  });

  it('removes session places with their session, and items with their collection', async () => {
    await writeAppDb(counted.host, CATALOGUE);
    await runLocalMigrations();
    const db = await getDb();
    await db.execute(
      `INSERT INTO personal_collections (id, nombre, ruta_carpeta, fecha_importacion, uuid)
       VALUES (1, 'Uno', '/uno', 't', 'c1'), (2, 'Dos', '/dos', 't', 'c2')`,
    );
    await db.execute(
      `INSERT INTO personal_items (id, collection_id, nombre, ruta_archivo, created_at, uuid)
       VALUES (1, 1, 'a', '/uno/a.mp3', 't', 'i1'), (2, 1, 'b', '/uno/b.mp3', 't', 'i2'),
              (3, 2, 'c', '/dos/c.mp3', 't', 'i3')`,
    );
    await db.execute(
      `INSERT INTO personal_temasclases (id, id_clase, id_personal_item, orden, nombre, ruta_archivo)
       VALUES (1, 1, 1, 1, 'a', '/uno/a.mp3'), (2, 2, 1, 1, 'a', '/uno/a.mp3'),
              (3, 2, 3, 2, 'c', '/dos/c.mp3')`,
    );
    const places = async () =>
      (await db.select<{ id: number }>('SELECT id FROM personal_temasclases ORDER BY id')).map((r) => r.id);

    await db.execute('DELETE FROM kir_clases WHERE id = $1', [1]);
    expect(await places()).toEqual([2, 3]);

    await db.execute('DELETE FROM personal_collections WHERE id = $1', [1]);
    expect(await db.select('SELECT id FROM personal_items ORDER BY id')).toEqual([{ id: 3 }]);
    expect(await places()).toEqual([3]);

    // The same holds on a connection opened anew, which switches foreign keys on again.
    await closeDb();
    const again = await getDb();
    await again.execute('DELETE FROM personal_items WHERE id = $1', [3]);
    expect(await again.select('SELECT id FROM personal_temasclases')).toEqual([]);
  });
});
