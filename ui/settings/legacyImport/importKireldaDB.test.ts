// The import of the older product's database through the headless host: a generated catalogue as
// "app.db" and a small older file written for each case.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { generateCatalogue } from '../../../tools/catalogue/generate';
import { closeDb, getDb, runLocalMigrations } from '../../db';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../../platform/testing/headlessHost';
import { Database } from '../../platform/sql';
import { listBackups } from '../backups';
import { NO_MANUAL_COPY, columnTypeDefault, importKireldaDB, legacyImportTables } from './importKireldaDB';

describe('columnTypeDefault', () => {
  it.each([
    ['INTEGER', 0],
    ['int', 0],
    ['NUMERIC', 0],
    ['number', 0],
    ['DOUBLE', ''],
    ['DOUBLE PRECISION', ''],
    ['REAL', 0],
    ['FLOAT', 0],
    ['DECIMAL(10,2)', ''],
    ['BOOLEAN', ''],
    ['DATETIME', ''],
    ['POINT', 0],
    ['VARCHAR(100)', ''],
    ['TEXT', ''],
    ['CLOB', ''],
    ['BLOB', ''],
    ['', ''],
    [null, ''],
  ])('%s gives %j', (type, expected) => {
    expect(columnTypeDefault(type)).toBe(expected);
  });
});

describe('importKireldaDB', () => {
  let host: HeadlessHost;
  let catalogue: string;
  let older: string;
  const appDb = () => join(host.dataDir, 'app.db');

  beforeAll(async () => {
    host = await attachHeadlessHost();
    mkdirSync(host.dataDir, { recursive: true });
    catalogue = join(mkdtempSync(join(tmpdir(), 'kir-legacy-')), 'catalogue.db');
    await generateCatalogue({ size: 'small', seed: 3, out: catalogue });
    older = join(host.dataDir, 'older.db');
  });
  afterAll(async () => {
    await closeDb();
    await releaseHeadlessHost(host);
  });
  beforeEach(async () => {
    await closeDb();
    for (const name of ['app.db', 'app.db-wal', 'app.db-shm', 'backups', 'older.db']) {
      rmSync(join(host.dataDir, name), { force: true, recursive: true });
    }
    writeFileSync(appDb(), readFileSync(catalogue));
    await runLocalMigrations();
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });

  async function writeOlder(statements: string[]): Promise<void> {
    const db = await Database.load('sqlite:' + older);
    try {
      for (const sql of statements) await db.execute(sql);
    } finally {
      await db.close();
    }
  }
  const rows = async (sql: string) => (await getDb()).select<Record<string, unknown>>(sql);
  const count = async (table: string) => Number((await rows(`SELECT COUNT(*) AS n FROM ${table}`))[0].n);

  it('replaces the tables it shares with the older file, column by column', async () => {
    const db = await getDb();
    const [session] = await db.select<{ id: number }>('SELECT id FROM kir_clases LIMIT 1');
    // A personal song placed in a local session: it goes with the session.
    await db.execute(
      `INSERT INTO personal_collections (nombre, ruta_carpeta, fecha_importacion, uuid) VALUES ('c', '/m', '2026-01-01', 'u1')`,
    );
    await db.execute(
      `INSERT INTO personal_items (collection_id, nombre, ruta_archivo, created_at, uuid) VALUES (1, 's', '/m/s.mp3', '2026-01-01', 'u2')`,
    );
    await db.execute(
      `INSERT INTO personal_temasclases (id_clase, id_personal_item, orden, nombre, ruta_archivo) VALUES ($1, 1, 1, 's', '/m/s.mp3')`,
      [session.id],
    );
    const interpretes = await count('kir_interpretes');
    const idiomas = await count('kir_idiomas');
    await writeOlder([
      'CREATE TABLE kir_temas (ID INTEGER, Nombre VARCHAR(100), Duracion TEXT, solo_viejo TEXT)',
      `INSERT INTO kir_temas VALUES (1, 'Viejo uno', '3:10', 'x'), (2, NULL, NULL, 'y')`,
      'CREATE TABLE kir_clases (id INTEGER, nombre TEXT, fechaclase TEXT)',
      `INSERT INTO kir_clases VALUES (40, 'Sesión vieja', '2020-02-02')`,
      'CREATE TABLE kir_favoritos (id INTEGER, nombre TEXT)',
      'CREATE TABLE kir_lineas1 (otra INTEGER)',
      'INSERT INTO kir_lineas1 VALUES (1)',
      // Two rows with the same key: the copy fails at the second one.
      'CREATE TABLE kir_interpretes (id INTEGER, nombre TEXT)',
      `INSERT INTO kir_interpretes VALUES (1, 'A'), (1, 'B')`,
      'CREATE TABLE solo_en_el_viejo (id INTEGER)',
    ]);
    const before = readFileSync(older);
    const progress: string[] = [];

    const result = await importKireldaDB(older, (table, current, total) => progress.push(`${current}/${total} ${table}`));

    expect(result).toEqual({
      imported: ['kir_temas', 'kir_clases', 'kir_favoritos'],
      skipped: legacyImportTables.filter(
        (t) => !['kir_temas', 'kir_clases', 'kir_favoritos', 'kir_interpretes'].includes(t),
      ),
      errors: ['kir_interpretes'],
    });
    expect(progress).toEqual(legacyImportTables.map((t, i) => `${i + 1}/12 ${t}`));
    // Matched without regard to case; local-only columns get their type's default.
    expect(await rows('SELECT id, nombre, duracion, ubicacion, numeracioncarpeta FROM kir_temas ORDER BY id')).toEqual([
      { id: 1, nombre: 'Viejo uno', duracion: '3:10', ubicacion: '', numeracioncarpeta: 0 },
      { id: 2, nombre: null, duracion: null, ubicacion: '', numeracioncarpeta: 0 },
    ]);
    expect(await rows('SELECT id, nombre, vista_local, es_itunes FROM kir_clases')).toEqual([
      { id: 40, nombre: 'Sesión vieja', vista_local: 0, es_itunes: 0 },
    ]);
    expect(await count('personal_temasclases')).toBe(0);
    expect(await count('kir_favoritos')).toBe(0);
    // The failed table keeps its rows; the skipped ones are untouched.
    expect(await count('kir_interpretes')).toBe(interpretes);
    expect(await count('kir_idiomas')).toBe(idiomas);
    // A manual copy was made first; the older file was only read.
    expect((await listBackups()).map((b) => b.kind)).toEqual(['manual']);
    expect(readFileSync(older).equals(before)).toBe(true);
    expect(existsSync(older + '-wal')).toBe(false);
  });

  it('changes nothing when the manual copy cannot be made', async () => {
    await writeOlder(['CREATE TABLE kir_favoritos (id INTEGER, nombre TEXT)']);
    const favoritos = await count('kir_favoritos');
    expect(favoritos).toBeGreaterThan(0);
    // A file where the backups folder should be: the copy cannot be written.
    writeFileSync(join(host.dataDir, 'backups'), 'no es una carpeta');

    await expect(importKireldaDB(older)).rejects.toThrow(NO_MANUAL_COPY);
    expect(await count('kir_favoritos')).toBe(favoritos);
  });

  it('throws when the older file cannot be opened', async () => {
    await expect(importKireldaDB(join(host.dataDir, 'missing.db'))).rejects.toBeTruthy();
    expect(existsSync(join(host.dataDir, 'missing.db'))).toBe(false);
  });
});
