// The bulk path through the headless host: large answers leave the host by a one-time token and
// arrive as they were, and a token serves once, never after its lifetime.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { readFile } from './fs';
import { invoke } from './invoke';
import {
  Database,
  rowsFromBinary,
  rowsFromColumns,
  rowsFromCompact,
  type ColumnRows,
  type CompactRows,
} from './sql';
import { BULK, post, setTransport } from './transport';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from './testing/headlessHost';

const LIFETIME_MS = 400;
const GONE = 'la respuesta ya no está disponible';

async function waitFor(check: () => Promise<boolean>): Promise<void> {
  for (let i = 0; i < 200 && !(await check()); i++) await new Promise((r) => setTimeout(r, 25));
}

describe('the bulk path through the headless host', () => {
  let host: HeadlessHost;
  let folder: string;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    folder = join(host.dataDir, 'bulk');
    mkdirSync(folder, { recursive: true });
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  it('brings every byte value and a 50 MB file intact, without base64', { timeout: 120_000 }, async () => {
    const every = Uint8Array.from({ length: 256 }, (_, i) => i);
    // Every byte value, in a period (251) that no power of two divides.
    const pattern = Uint8Array.from({ length: 251 }, (_, i) => (i * 97 + 13) & 0xff);
    const large = Buffer.alloc(50 * 1024 * 1024, pattern);
    writeFileSync(join(folder, 'every.bin'), every);
    writeFileSync(join(folder, 'large.bin'), large);
    writeFileSync(join(folder, 'empty.bin'), new Uint8Array(0));

    expect(await readFile(join(folder, 'every.bin'))).toEqual(every);
    expect(await readFile(join(folder, 'empty.bin'))).toEqual(new Uint8Array(0));
    const read = await readFile(join(folder, 'large.bin'));
    expect(read.length).toBe(large.length);
    expect(Buffer.compare(Buffer.from(read.buffer, read.byteOffset, read.length), large)).toBe(0);
    const viaCommand = await invoke<Uint8Array>('read_file_bytes', {
      path: join(folder, 'every.bin'),
      binary: true,
    });
    expect(viaCommand).toEqual(every);
    // Without the switch the command answers its list of numbers, as before.
    expect(await invoke('read_file_bytes', { path: join(folder, 'every.bin') })).toEqual(
      Array.from(every),
    );
    expect(await host.bulkHeld()).toEqual({ count: 0, bytes: 0 });
  });

  it('keeps many answers at once apart', async () => {
    const names = Array.from({ length: 24 }, (_, i) => `part${i}.bin`);
    names.forEach((name, i) => writeFileSync(join(folder, name), new Uint8Array(70_000 + i).fill(i)));
    const db = await Database.load('sqlite:' + join(host.dataDir, 'bulk.db'));
    await db.execute('CREATE TABLE t (n INTEGER, texto TEXT)');
    await db.execute(
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5000) INSERT INTO t SELECT n, printf('fila %d', n) FROM c",
    );
    const [files, selects] = await Promise.all([
      Promise.all(names.map((name) => readFile(join(folder, name)))),
      Promise.all(
        names.map((_, i) => db.select<{ n: number }>('SELECT n, texto FROM t WHERE n > ?', [i])),
      ),
    ]);
    files.forEach((bytes, i) => {
      expect(bytes.length).toBe(70_000 + i);
      expect(bytes.every((b) => b === i)).toBe(true);
    });
    selects.forEach((rows, i) => {
      expect(rows.length).toBe(5000 - i);
      expect(rows[0]).toEqual({ n: i + 1, texto: `fila ${i + 1}` });
    });
    await db.close();
  });

  it('refuses an unknown, reused or lapsed token and frees an answer never fetched', async () => {
    // A host of its own, whose answers lapse soon.
    await releaseHeadlessHost(host);
    host = await attachHeadlessHost({ bulkLifetimeMs: LIFETIME_MS });
    folder = join(host.dataDir, 'bulk');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'once.bin'), new Uint8Array([1, 2, 3]));
    const answer = await host.post('fs', { op: 'read_file', path: join(folder, 'once.bin'), binary: true });
    const token = (answer as { [BULK]: { fetch: () => Promise<Response> } })[BULK];
    expect(new Uint8Array(await (await token.fetch()).arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
    expect((await token.fetch()).ok).toBe(false); // reused
    expect((await host.fetchBulk('0123456789abcdef0123456789abcdef')).ok).toBe(false); // unknown
    expect((await host.fetchBulk('../../etc/passwd')).ok).toBe(false);

    // An answer nobody fetches is kept for its lifetime only.
    const unread = await host.post('fs', { op: 'read_file', path: join(folder, 'once.bin'), binary: true });
    expect(await host.bulkHeld()).toEqual({ count: 1, bytes: 3 });
    await waitFor(async () => (await host.bulkHeld()).count === 0);
    expect(await host.bulkHeld()).toEqual({ count: 0, bytes: 0 });
    const lapsed = (unread as { [BULK]: { fetch: () => Promise<Response> } })[BULK];
    expect((await lapsed.fetch()).ok).toBe(false);
    // Through the transport, a refused fetch is one plain error text.
    const refused = { [BULK]: { kind: 'bytes', fetch: () => host.fetchBulk('f'.repeat(32)) } };
    setTransport(async () => refused);
    try {
      await expect(post('fs', {})).rejects.toBe(GONE);
    } finally {
      setTransport(host.post);
    }
  });
});

describe('compact rows', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  it('decode to exactly the row objects of the list of objects, for every kind of value', async () => {
    const db = await Database.load('sqlite:' + join(host.dataDir, 'kinds.db'));
    const escapes = Array.from({ length: 32 }, (_, i) => String.fromCharCode(i)).join('');
    const texts = [
      '',
      'plain',
      `"quoted" \\ back/slash ${escapes}`,
      'ñandú – «á» 🎵 \u2028\u2029 \uFEFF',
      '\u00a0'.repeat(3),
    ];
    await db.execute('CREATE TABLE v (k TEXT, x)');
    const values: unknown[] = [
      null,
      0,
      -1,
      2 ** 53 - 1,
      1.5,
      -0.25,
      1e300,
      ...texts,
      new Uint8Array([0, 1, 254, 255]),
      new Uint8Array(0),
    ];
    for (const [i, value] of values.entries()) {
      await db.execute('INSERT INTO v VALUES ($1, $2)', [`k${i}`, value]);
    }
    // Past 2^53, and past int64 by way of SQL.
    await db.execute("INSERT INTO v VALUES ('big', 9223372036854775807), ('small', -9223372036854775808)");
    await db.execute("INSERT INTO v VALUES ('nine', 9007199254740993)");

    const statements = [
      'SELECT k, x FROM v ORDER BY rowid',
      'SELECT k AS "__proto__", x AS "constructor", x AS "1", k AS "a b" FROM v ORDER BY rowid',
      'SELECT k AS d, x AS d FROM v ORDER BY rowid', // a repeated name
      'SELECT k FROM v WHERE 0', // no rows
      "SELECT 1 AS a; SELECT 'b' AS b, 2 AS c", // two statements
    ];
    for (const sql of statements) {
      const objects = (await host.post('sql', { op: 'select', db: db.path, sql, values: [] })) as unknown;
      const compact = (await host.post('sql', {
        op: 'select',
        db: db.path,
        sql,
        values: [],
        compact: true,
      })) as CompactRows[];
      const fromObjects = JSON.parse(JSON.stringify(objects)) as Array<Record<string, unknown>>;
      // The list of objects as the interface read it: blobs as bytes.
      for (const row of fromObjects) {
        for (const key of Object.keys(row)) {
          const value = row[key] as { $bytes?: string } | null;
          if (value && typeof value === 'object' && typeof value.$bytes === 'string') {
            row[key] = Uint8Array.from(Buffer.from(value.$bytes, 'base64'));
          }
        }
      }
      const decoded = rowsFromCompact(compact);
      expect(decoded, sql).toEqual(fromObjects);
      expect(decoded.map((row) => Object.keys(row)), sql).toEqual(fromObjects.map((row) => Object.keys(row)));
      expect(decoded.every((row) => Object.getPrototypeOf(row) === Object.prototype), sql).toBe(true);
      expect(await db.select(sql), sql).toEqual(decoded);
      // The binary body, whatever its size, gives the same rows.
      const binary = await post<Uint8Array>('sql', { op: 'select', db: db.path, sql, values: [], compact: 'binary' });
      expect(ArrayBuffer.isView(binary), sql).toBe(true);
      const fromBinary = rowsFromBinary(binary);
      expect(fromBinary, sql).toEqual(fromObjects);
      expect(fromBinary.map((row) => Object.keys(row)), sql).toEqual(fromObjects.map((row) => Object.keys(row)));
      expect(fromBinary.every((row) => Object.getPrototypeOf(row) === Object.prototype), sql).toBe(true);
    }
    const rows = await db.select<{ k: string; x: unknown }>('SELECT k, x FROM v ORDER BY rowid');
    expect(rows.find((r) => r.k === 'nine')?.x).toBe(9007199254740992);
    expect(rows.find((r) => r.k === `k${values.length - 2}`)?.x).toEqual(new Uint8Array([0, 1, 254, 255]));
    await db.close();
  });
});

describe('rows by columns through the headless host', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  it('give the row objects of the compact form, each text sent once', async () => {
    const db = await Database.load('sqlite:' + join(host.dataDir, 'columns.db'));
    await db.execute('CREATE TABLE c (a TEXT, b, n INTEGER)');
    // Column a: texts and nulls only, repeated; b: texts first, then other kinds (the column
    // changes form part way); n: only nulls.
    const rows: unknown[][] = [
      ['uno', 'uno', null],
      ['dos', 'uno', null],
      [null, 'ñ «á» 🎵', null],
      ['uno', '', null],
      ['', 7, null],
      ['dos', 1.5, null],
      ['uno', new Uint8Array([0, 255]), null],
      ['tres', 'dos', null],
    ];
    for (const row of rows) await db.execute('INSERT INTO c VALUES ($1, $2, $3)', row);
    const statements = [
      'SELECT a, b, n FROM c ORDER BY rowid',
      'SELECT a AS x, b AS x, a AS "__proto__" FROM c ORDER BY rowid',
      'SELECT a FROM c WHERE 0',
      "SELECT a FROM c ORDER BY rowid; CREATE TEMP TABLE IF NOT EXISTS t (z); SELECT 'dos' AS d, a FROM c",
      'SELECT b FROM c WHERE typeof(b) <> \'text\' ORDER BY rowid', // no text at all
    ];
    for (const sql of statements) {
      const ask = (compact: unknown) => host.post('sql', { op: 'select', db: db.path, sql, values: [], compact });
      const compact = (await ask(true)) as CompactRows[];
      const columns = (await ask('columns')) as ColumnRows[];
      expect(columns.map((set) => set.count), sql).toEqual(compact.map((set) => set.rows.length));
      for (const set of columns) expect(new Set(set.texts).size, sql).toBe(set.texts.length);
      const expected = rowsFromCompact(compact);
      const binary = await post<Uint8Array>('sql', { op: 'select', db: db.path, sql, values: [], compact: 'binary' });
      for (const decoded of [rowsFromColumns(columns), rowsFromBinary(binary)]) {
        expect(decoded, sql).toEqual(expected);
        expect(decoded.map((row) => Object.keys(row)), sql).toEqual(expected.map((row) => Object.keys(row)));
        expect(decoded.every((row) => Object.getPrototypeOf(row) === Object.prototype), sql).toBe(true);
      }
    }
    const [set] = (await host.post('sql', {
      op: 'select',
      db: db.path,
      sql: 'SELECT a FROM c ORDER BY rowid',
      values: [],
      compact: 'columns',
    })) as ColumnRows[];
    expect(set.texts).toEqual(['uno', 'dos', '', 'tres']);
    expect(set.data).toEqual([{ t: [0, 1, null, 0, 2, 1, 0, 3] }]);
    await db.close();
  });
});

describe('rows as a binary body through the headless host', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  // Each value with its type spelled out, so that -0 and 0, 1 and "1" differ.
  const typed = (rows: Array<Record<string, unknown>>) =>
    rows.map((row) =>
      Object.entries(row).map(([key, value]) => {
        if (value instanceof Uint8Array) return [key, `bytes:${Buffer.from(value).toString('hex')}`];
        if (typeof value === 'number') return [key, Object.is(value, -0) ? 'number:-0' : `number:${value}`];
        return [key, `${typeof value}:${String(value)}`];
      }),
    );

  it('gives the row objects of the compact form in every edge case', async () => {
    const db = await Database.load('sqlite:' + join(host.dataDir, 'binary.db'));
    await db.execute('CREATE TABLE e (a TEXT, b)');
    for (const row of [['uno', 1], ['dos', 'uno'], [null, new Uint8Array([9, 0])], ['uno', 2.5]]) {
      await db.execute('INSERT INTO e VALUES ($1, $2)', row);
    }
    // A file kept as UTF-16, whose texts may hold a lone surrogate.
    const wide = await Database.load('sqlite:' + join(host.dataDir, 'wide.db'));
    await wide.execute("PRAGMA encoding = 'UTF-16le'");
    await wide.execute('CREATE TABLE w (t TEXT)');
    await wide.execute("INSERT INTO w VALUES (CAST(x'00d8' AS TEXT)), (CAST(x'3cd8b5df' AS TEXT)), (CAST(x'61000000dc62' AS TEXT))");
    const cases: Array<{ name: string; db: Database; sql: string; values?: unknown[] }> = [
      { name: 'no rows', db, sql: 'SELECT a, b FROM e WHERE 0' },
      { name: 'no columns', db, sql: 'CREATE TEMP TABLE IF NOT EXISTS z (q)' },
      { name: 'a statement without columns among others', db, sql: 'SELECT 1 AS a; CREATE TEMP TABLE IF NOT EXISTS z (q); SELECT 2 AS a' },
      { name: 'only nulls', db, sql: 'SELECT NULL AS a, NULL AS b FROM e' },
      {
        name: 'numbers at the edges',
        db,
        sql: 'SELECT 9007199254740993 AS n, -9223372036854775808 AS m, 9223372036854775807 AS x, -0.0 AS z, 1e999 AS inf, -1e999 AS ninf, 0.1 AS d, 5e-324 AS tiny, 0 AS zero',
      },
      { name: 'a bound -0 and 2^53 + 1 as text', db, sql: 'SELECT $1 AS z, $2 AS t, CAST($2 AS INTEGER) AS i', values: [-0, '9007199254740993'] },
      { name: 'long texts', db, sql: "SELECT replace(hex(zeroblob(200000)), '00', 'ñá🎵') AS t, printf('%.*c', 100000, 'x') AS x" },
      { name: 'characters past the basic plane and composed ones', db, sql: 'SELECT $1 AS a, $2 AS b, $1 || $2 AS c', values: ['🎵𝄞 \u{10FFFF}', 'e\u0301 ñ'] },
      {
        name: 'bytes that are not UTF-8, and NUL',
        db,
        sql: "SELECT CAST(x'61ff62c3' AS TEXT) AS t, CAST(x'eda080' AS TEXT) AS s, CAST(x'f4908080' AS TEXT) AS big, CAST(x'610062' AS TEXT) AS nul, CAST(x'c0af' AS TEXT) AS overlong",
      },
      { name: 'texts of a UTF-16 file, a lone surrogate among them', db: wide, sql: 'SELECT t, length(t) AS n FROM w ORDER BY rowid' },
      { name: 'a column of every kind, and one of blobs only', db, sql: "SELECT b, CAST(b AS BLOB) AS raw, a || '' AS a FROM e ORDER BY rowid" },
      {
        name: 'a column named __proto__ over more rows than a call takes arguments',
        db,
        sql: 'WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 300000) SELECT n AS "__proto__" FROM c',
      },
      {
        name: 'many statements in one call, texts repeated across them',
        db,
        sql: "SELECT 1 AS a; SELECT 'uno' AS a, 'uno' AS b; SELECT a FROM e ORDER BY rowid; SELECT 'x' AS b WHERE 0; SELECT b AS uno FROM e ORDER BY rowid",
      },
    ];
    for (const { name, db: on, sql, values = [] } of cases) {
      const compact = await post<CompactRows[]>('sql', { op: 'select', db: on.path, sql, values, compact: true });
      const expected = rowsFromCompact(compact);
      const binary = await post<Uint8Array>('sql', { op: 'select', db: on.path, sql, values, compact: 'binary' });
      expect(ArrayBuffer.isView(binary), name).toBe(true);
      const decoded = rowsFromBinary(binary);
      expect(typed(decoded), name).toEqual(typed(expected));
      // The same body at an offset that is not a multiple of 8 in its buffer.
      const shifted = new Uint8Array(binary.length + 3);
      shifted.set(binary, 3);
      expect(typed(rowsFromBinary(shifted.subarray(3))), name).toEqual(typed(expected));
      expect(typed(await on.select(sql, values)), name).toEqual(typed(expected));
    }
    await wide.close();
    await db.close();
  });

  it('answers small selects in the reply and large ones as the binary body', async () => {
    const db = await Database.load('sqlite:' + join(host.dataDir, 'sizes.db'));
    // Texts that repeat (t), and texts that never do (u), in the same answer.
    await db.execute('CREATE TABLE s (n INTEGER, t TEXT, r REAL, u TEXT)');
    await db.execute(
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 20000) INSERT INTO s SELECT n, 'texto ' || (n % 300) || ' ñ', n / 7.0, 'único 🎵 ' || n FROM c",
    );
    for (const [sql, large] of [
      ['SELECT * FROM s WHERE n <= 10 ORDER BY n', false],
      ['SELECT * FROM s ORDER BY n', true],
    ] as const) {
      const answer = await post<unknown>('sql', { op: 'select', db: db.path, sql, values: [], compact: 'rows' });
      expect(ArrayBuffer.isView(answer), sql).toBe(large);
      const compact = await post<CompactRows[]>('sql', { op: 'select', db: db.path, sql, values: [], compact: true });
      expect(typed(await db.select(sql)), sql).toEqual(typed(rowsFromCompact(compact)));
    }
    expect(await host.bulkHeld()).toEqual({ count: 0, bytes: 0 });
    await db.close();
  });

  it('refuses a body that is not one', () => {
    const whole = new Uint8Array(new Uint32Array([0x3157524b, 1, 2, 5, 0, 0, 0, 0, 0, 0]).buffer);
    const refusal = (body: Uint8Array): unknown => {
      try {
        rowsFromBinary(body);
        return null;
      } catch (e) {
        return e;
      }
    };
    // Empty, without the mark, and cut short after a set's counts.
    for (const body of [new Uint8Array(0), new Uint8Array(8), whole]) {
      expect(refusal(body)).toBe('la respuesta de filas no es válida');
    }
  });
});

describe('compact rows into objects', () => {
  const bytes = (list: number[]) => ({ $bytes: Buffer.from(list).toString('base64') });
  // Each case: the sets as the host writes them (JSON text, read as the transport reads it), and
  // the rows with their members in order.
  const cases: Array<{ name: string; json: string; rows: Array<Array<[string, unknown]>> }> = [
    {
      name: 'a repeated name keeps its first place and its last value',
      json: JSON.stringify([{ columns: ['a', 'b', 'a'], rows: [[1, 2, 3], [null, 'x', 'y']] }]),
      rows: [
        [['a', 3], ['b', 2]],
        [['a', 'y'], ['b', 'x']],
      ],
    },
    {
      name: 'a column named __proto__ is an own member',
      json: JSON.stringify([{ columns: ['x', '__proto__', 'y'], rows: [[1, { $bytes: 'AQ==' }, 2], [3, 'p', 4]] }]),
      rows: [
        [['x', 1], ['__proto__', new Uint8Array([1])], ['y', 2]],
        [['x', 3], ['__proto__', 'p'], ['y', 4]],
      ],
    },
    {
      name: 'blobs in a column that also holds nulls and texts',
      json: JSON.stringify([
        { columns: ['b'], rows: [[null], [bytes([0, 255])], [null], [bytes([])], ['$bytes']] },
      ]),
      rows: [[['b', null]], [['b', new Uint8Array([0, 255])]], [['b', null]], [['b', new Uint8Array(0)]], [['b', '$bytes']]],
    },
    {
      name: 'integers past 2^53 as the host writes them',
      json: '[{"columns":["n","m"],"rows":[[9007199254740993,-9223372036854775808],[9223372036854775807,1.5]]}]',
      rows: [
        [['n', 9007199254740992], ['m', -9223372036854775808]],
        [['n', 9223372036854775807], ['m', 1.5]],
      ],
    },
    {
      name: 'names that are indices come first, as in any object; sets keep their own names',
      json: JSON.stringify([
        { columns: ['b', '1', 'a'], rows: [['x', 'y', 'z']] },
        { columns: ['c'], rows: [[7]] },
      ]),
      rows: [
        [['1', 'y'], ['b', 'x'], ['a', 'z']],
        [['c', 7]],
      ],
    },
  ];
  it.each(cases)('$name', ({ json, rows }) => {
    const decoded = rowsFromCompact(JSON.parse(json) as CompactRows[]);
    expect(decoded.map((row) => Object.entries(row))).toEqual(rows);
    expect(decoded.every((row) => Object.getPrototypeOf(row) === Object.prototype)).toBe(true);
  });

  it('gives every row an object of its own', () => {
    const [first, second] = rowsFromCompact([{ columns: ['a', 'b'], rows: [[1, 2], [3, 4]] }]);
    first.a = 'changed';
    first.extra = true;
    delete first.b;
    expect(second).toEqual({ a: 3, b: 4 });
    expect(rowsFromCompact([{ columns: ['a', 'b'], rows: [[5, 6]] }])).toEqual([{ a: 5, b: 6 }]);
  });
});
