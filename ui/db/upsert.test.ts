import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { getDb } from './connection';
import { upsertRows, type RowRecord } from './upsert';
import { attachCountedHost, writeAppDb, type CountedHost } from './testSupport';

interface UpsertCase {
  name: string;
  setup: string[];
  table: string;
  key: string;
  columns: string[];
  rows: RowRecord[];
  preserve?: string[];
  /** The table's rows afterwards, ordered by its first column and then the second. */
  expected: RowRecord[];
  /** Part of the failure that reaches the caller. */
  fails?: RegExp;
  /** The error logged instead of writing. */
  logged?: string;
}

const CONTENT = 'CREATE TABLE t (id INTEGER PRIMARY KEY, nombre TEXT, extra TEXT, leido INTEGER DEFAULT 0)';
const BY_CODE = 'CREATE TABLE t (id INTEGER PRIMARY KEY, codigo TEXT, nombre TEXT, leido INTEGER DEFAULT 0)';

const cases: UpsertCase[] = [
  {
    name: 'primary key with an update set: updates, inserts, keeps leido, skips unknown columns',
    setup: [CONTENT, "INSERT INTO t VALUES (1, 'a', 'x', 1)"],
    table: 't',
    key: 'id',
    columns: ['id', 'nombre', 'extra', 'leido', 'no_existe'],
    rows: [
      { id: 1, nombre: 'b', leido: 0, no_existe: 'z' },
      { id: 2, nombre: 'c', extra: 'y', leido: 0 },
    ],
    // The field row 1 lacks is written as null over the stored value; leido stays as stored.
    expected: [
      { id: 1, nombre: 'b', extra: null, leido: 1 },
      { id: 2, nombre: 'c', extra: 'y', leido: 0 },
    ],
  },
  {
    name: 'primary key alone: insert-or-ignore never updates',
    setup: [CONTENT, "INSERT INTO t VALUES (1, 'a', 'x', 1)"],
    table: 't',
    key: 'ID',
    columns: ['id'],
    rows: [{ id: 1 }, { id: 2 }],
    expected: [
      { id: 1, nombre: 'a', extra: 'x', leido: 1 },
      { id: 2, nombre: null, extra: null, leido: 0 },
    ],
  },
  {
    name: 'key that is not a primary key: update by key, insert when nothing matched',
    setup: [BY_CODE, "INSERT INTO t VALUES (1, 'A', 'a', 1)"],
    table: 't',
    key: 'codigo',
    columns: ['codigo', 'nombre', 'leido'],
    rows: [
      { codigo: 'A', nombre: 'a2', leido: 0 },
      { codigo: 'B', nombre: 'b', leido: 0 },
    ],
    expected: [
      { id: 1, codigo: 'A', nombre: 'a2', leido: 1 },
      { id: 2, codigo: 'B', nombre: 'b', leido: 0 },
    ],
  },
  {
    name: 'key that is not a primary key, alone: counted, inserted only when missing',
    setup: [BY_CODE, "INSERT INTO t VALUES (1, 'A', 'a', 1)"],
    table: 't',
    key: 'codigo',
    columns: ['codigo'],
    rows: [{ codigo: 'A' }, { codigo: 'C' }],
    expected: [
      { id: 1, codigo: 'A', nombre: 'a', leido: 1 },
      { id: 2, codigo: 'C', nombre: null, leido: 0 },
    ],
  },
  {
    name: 'a preserve list of its own, compared exactly',
    setup: [CONTENT, "INSERT INTO t VALUES (1, 'a', 'x', 1)"],
    table: 't',
    key: 'id',
    columns: ['id', 'nombre', 'extra', 'leido'],
    rows: [{ id: 1, nombre: 'b', extra: 'y', leido: 0 }],
    preserve: ['nombre', 'EXTRA'],
    expected: [{ id: 1, nombre: 'a', extra: 'y', leido: 0 }],
  },
  {
    name: 'key column missing from the table: logged, nothing written',
    setup: [CONTENT, "INSERT INTO t VALUES (1, 'a', 'x', 1)"],
    table: 't',
    key: 'uuid',
    columns: ['uuid', 'id', 'nombre'],
    rows: [{ uuid: 'u', id: 1, nombre: 'b' }],
    expected: [{ id: 1, nombre: 'a', extra: 'x', leido: 1 }],
    logged: "[upsert] t: falta la columna clave 'uuid'; se omite el upsert",
  },
  {
    name: 'key column missing from the column list: logged, nothing written',
    setup: [CONTENT],
    table: 't',
    key: 'id',
    columns: ['nombre'],
    rows: [{ id: 1, nombre: 'b' }],
    expected: [],
    logged: "[upsert] t: falta la columna clave 'id'; se omite el upsert",
  },
  {
    name: 'a failing third row: the first two stay written',
    setup: ['CREATE TABLE t (id INTEGER PRIMARY KEY, nombre TEXT NOT NULL)'],
    table: 't',
    key: 'id',
    columns: ['id', 'nombre'],
    rows: [
      { id: 1, nombre: 'a' },
      { id: 2, nombre: 'b' },
      { id: 3 },
      { id: 4, nombre: 'd' },
    ],
    expected: [
      { id: 1, nombre: 'a' },
      { id: 2, nombre: 'b' },
    ],
    fails: /NOT NULL/,
  },
  {
    // A downloaded table may declare its key together with another column as primary key;
    // ON CONFLICT on the key alone does not match that constraint.
    name: 'key that is one column of a composite primary key',
    setup: [
      'CREATE TABLE t (id_tbl INTEGER, id_tbltitulos INTEGER, titulo TEXT, PRIMARY KEY (id_tbl, id_tbltitulos))',
      "INSERT INTO t VALUES (1, 10, 'a'), (3, 10, 'z')",
    ],
    table: 't',
    key: 'id_tbl',
    columns: ['id_tbl', 'id_tbltitulos', 'titulo'],
    rows: [
      { id_tbl: 1, id_tbltitulos: 10, titulo: 'b' },
      { id_tbl: 2, id_tbltitulos: 10, titulo: 'c' },
    ],
    expected: [
      { id_tbl: 1, id_tbltitulos: 10, titulo: 'b' },
      { id_tbl: 2, id_tbltitulos: 10, titulo: 'c' },
      { id_tbl: 3, id_tbltitulos: 10, titulo: 'z' },
    ],
  },
];

describe('upsertRows', () => {
  let counted: CountedHost;
  beforeAll(async () => {
    counted = await attachCountedHost();
  });
  afterAll(async () => {
    await counted.release();
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each(cases)('$name', async (c) => {
    await writeAppDb(counted.host, c.setup);
    const errors: string[] = [];
    vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => {
      errors.push(args.map(String).join(' '));
    });

    const run = upsertRows(c.table, c.key, c.columns, c.rows, c.preserve);
    if (c.fails) await expect(run).rejects.toMatch(c.fails);
    else await run;

    const db = await getDb();
    expect(await db.select(`SELECT * FROM ${c.table} ORDER BY 1, 2`)).toEqual(c.expected);
    expect(errors).toEqual(c.logged ? [c.logged] : []);
  });

  it('runs no statement for an empty list of rows', async () => {
    await getDb();
    const before = counted.calls.length;
    await upsertRows('no_existe', 'id', ['id'], []);
    expect(counted.calls.length).toBe(before);
  });

  it('refuses names that are not plain identifiers', async () => {
    await writeAppDb(counted.host, [CONTENT]);
    const refused: Array<[string, string, string[]]> = [
      ['t; DROP TABLE t', 'id', ['id']],
      ['t', 'id = 1 OR 1', ['id']],
      ['t', 'id', ['id', 'nombre) VALUES (1, 2); --']],
    ];
    for (const [table, key, columns] of refused) {
      await expect(upsertRows(table, key, columns, [{ id: 1 }])).rejects.toThrow();
    }
    const db = await getDb();
    expect(await db.select('SELECT * FROM t')).toEqual([]);
  });
});
