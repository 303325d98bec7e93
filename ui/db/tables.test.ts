import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { getDb } from './connection';
import { ensureMetaSync, getLastSyncAt, setLastSyncAt } from './metaSync';
import { ensureColumn, getExistingIds, tableExists, tableName } from './tables';
import { appDbPath, columnsOf, removeAppDb, attachCountedHost, writeAppDb, type CountedHost } from './testSupport';

describe('tableName', () => {
  it.each([
    ['teo_contenidos', 'esp', 'teo_contenidos_esp'],
    ['kir_titulos', 'esp', 'kir_titulos_esp'],
    ['kir_archivonotas', 'esp', 'kir_archivonotas'],
    ['kir_autores_local', 'esp', 'kir_autores_local'],
    ['kir_archivonotas', 'pt', 'kir_archivonotas_pt'],
    ['kir_autores_local', 'en', 'kir_autores_local_en'],
  ])('%s with %s is %s', (base, lang, expected) => {
    expect(tableName(base, lang)).toBe(expected);
  });
});

describe('table helpers on a real file', () => {
  let counted: CountedHost;
  beforeAll(async () => {
    counted = await attachCountedHost();
  });
  afterAll(async () => {
    await counted.release();
  });
  beforeEach(async () => {
    await writeAppDb(counted.host, [
      'CREATE TABLE vacia (id INTEGER PRIMARY KEY, nombre TEXT)',
      'CREATE TABLE notas (id INTEGER PRIMARY KEY, titulo TEXT, LEIDO INTEGER)',
      "INSERT INTO notas VALUES (1, 'uno', 0), (2, '2', 1)",
      'CREATE VIEW una_vista AS SELECT * FROM notas',
      'CREATE INDEX un_indice ON notas(titulo)',
    ]);
  });

  it('tells tables from views, indexes and missing names', async () => {
    const cases: Array<[string, boolean]> = [
      ['vacia', true],
      ['notas', true],
      ['una_vista', false],
      ['un_indice', false],
      ['no_existe', false],
      ["notas' OR '1'='1", false],
    ];
    for (const [name, expected] of cases) expect(await tableExists(name), name).toBe(expected);
  });

  it('asks the table names once per connection, anew after a schema change or a close', async () => {
    await tableExists('vacia');
    const before = counted.count('select');
    for (const name of ['vacia', 'notas', 'no_existe', 'una_vista', 'vacia']) await tableExists(name);
    expect(counted.count('select') - before).toBe(0);

    const db = await getDb();
    await db.execute('CREATE TABLE nueva (id INTEGER)');
    expect(await tableExists('nueva')).toBe(true);
    await db.execute('DROP TABLE nueva');
    expect(await tableExists('nueva')).toBe(false);
    await db.transaction([{ sql: 'ALTER TABLE vacia RENAME TO renombrada' }]);
    expect([await tableExists('vacia'), await tableExists('renombrada')]).toEqual([false, true]);

    // Another file put in place after a close is asked anew.
    await writeAppDb(counted.host, ['CREATE TABLE otra (id INTEGER)']);
    expect([await tableExists('notas'), await tableExists('otra')]).toEqual([false, true]);
  });

  it('answers false when the database cannot be opened', async () => {
    await removeAppDb(counted.host);
    mkdirSync(appDbPath(counted.host));
    expect(await tableExists('notas')).toBe(false);
    await removeAppDb(counted.host);
  });

  it('adds a column only when no column of that name exists in any letter case', async () => {
    const db = await getDb();
    await ensureColumn('notas', 'leido', 'leido INTEGER DEFAULT 0');
    expect(await columnsOf(db, 'notas')).toEqual(['id', 'titulo', 'LEIDO']);

    await ensureColumn('notas', 'vista_local', 'vista_local INTEGER DEFAULT 0');
    await ensureColumn('notas', 'VISTA_LOCAL', 'VISTA_LOCAL INTEGER DEFAULT 0');
    expect(await columnsOf(db, 'notas')).toEqual(['id', 'titulo', 'LEIDO', 'vista_local']);
    expect(await db.select('SELECT vista_local FROM notas ORDER BY id')).toEqual([
      { vista_local: 0 },
      { vista_local: 0 },
    ]);

    await expect(ensureColumn('falta', 'leido', 'leido INTEGER DEFAULT 0')).rejects.toMatch(/falta/);
  });

  it('refuses names and definitions that are not plain', async () => {
    const db = await getDb();
    const refused: Array<[string, string, string]> = [
      ['notas; DROP TABLE vacia', 'x', 'x TEXT'],
      ['notas', 'x y', 'x y TEXT'],
      ['notas', '', ' TEXT'],
      ['notas', 'x', 'x TEXT; DROP TABLE vacia'],
      ['notas', 'x', 'x TEXT -- comentario'],
      ['notas', 'x', 'otra TEXT'],
    ];
    for (const [table, column, definition] of refused) {
      await expect(ensureColumn(table, column, definition), definition).rejects.toThrow();
    }
    await expect(getExistingIds('notas', 'id FROM vacia --')).rejects.toThrow();
    expect(await tableExists('vacia')).toBe(true);
    expect(await columnsOf(db, 'notas')).toEqual(['id', 'titulo', 'LEIDO']);
  });

  it('answers the set of values as decoded', async () => {
    const ids = await getExistingIds('notas', 'id');
    expect(ids).toEqual(new Set([1, 2]));
    expect(ids.has('1')).toBe(false);
    const titles = await getExistingIds('notas', 'titulo');
    expect(titles.has('2')).toBe(true);
    expect(titles.has(2)).toBe(false);
    expect(await getExistingIds('vacia', 'id')).toEqual(new Set());
    await expect(getExistingIds('falta', 'id')).rejects.toMatch(/falta/);
  });

  it('keeps the synchronisation cursors of meta_sync', async () => {
    const db = await getDb();
    // Before the table exists the failure reaches the caller.
    await expect(getLastSyncAt('enlaces')).rejects.toMatch(/meta_sync/);

    await ensureMetaSync();
    expect(await db.select('SELECT * FROM meta_sync')).toEqual([
      { modulo: 'enlaces', last_sync_at: '', last_admin_check: null },
    ]);
    expect(await getLastSyncAt('enlaces')).toBe('');

    await setLastSyncAt('enlaces', '2024-05-01T10:00:00Z');
    expect(await getLastSyncAt('enlaces')).toBe('2024-05-01T10:00:00Z');
    // A second seeding keeps the cursor.
    await ensureMetaSync();
    expect(await getLastSyncAt('enlaces')).toBe('2024-05-01T10:00:00Z');

    // A module without a row answers "" and is not created by a write.
    expect(await getLastSyncAt('notas')).toBe('');
    await setLastSyncAt('notas', 'x');
    expect(await getLastSyncAt('notas')).toBe('');
    expect(await db.select('SELECT modulo FROM meta_sync')).toEqual([{ modulo: 'enlaces' }]);

    // A stored null reads as "".
    await db.execute('DROP TABLE meta_sync');
    await db.execute('CREATE TABLE meta_sync (modulo TEXT PRIMARY KEY, last_sync_at TEXT, last_admin_check TEXT)');
    await db.execute("INSERT INTO meta_sync VALUES ('enlaces', NULL, NULL)");
    expect(await getLastSyncAt('enlaces')).toBe('');
  });
});
