// Rows kept by columns, read one at a time, against the row objects of the host's list of objects
// (the form every decoder of the SQL bridge gives): for every kind of value, in both forms the
// host sends (the binary body and the JSON by columns), read in any order, and through the music
// list that keeps them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { MusicRows, keptMusicList, musicRowsOf } from '../music/musicRows';
import type { MusicItem } from '../music/types';
import { ROWS_INVALID, keptFromBinary, keptFromColumns, rowObjects, type ColumnRows, type KeptRows } from './keptRows';
import { Database } from './sql';
import { post } from './transport';
import { attachHeadlessHost, releaseHeadlessHost, type HeadlessHost } from './testing/headlessHost';

// The list of objects as the interface reads it: blobs as bytes.
function withBytes(rows: Array<Record<string, unknown>>): Array<Record<string, unknown>> {
  for (const row of rows) {
    for (const key of Object.keys(row)) {
      const value = row[key] as { $bytes?: string } | null;
      if (value && typeof value === 'object' && typeof value.$bytes === 'string') {
        row[key] = Uint8Array.from(Buffer.from(value.$bytes, 'base64'));
      }
    }
  }
  return rows;
}

// Each row's members in order, with each value's type, so that -0, 1 and "1" stay apart.
const shaped = (rows: ReadonlyArray<Record<string, unknown>>) =>
  rows.map((row) => [
    Object.getPrototypeOf(row) === Object.prototype,
    Object.keys(row).map((key) => {
      const value = row[key];
      const kind = value instanceof Uint8Array ? 'bytes' : Object.is(value, -0) ? '-0' : typeof value;
      return [key, kind, value];
    }),
  ]);

// Reads every row of the sets from the last to the first, then again from the first: the texts a
// row reads are cut from the set's block at the first read and kept.
function readBackwardsThenForwards(sets: readonly KeptRows[]): Array<Record<string, unknown>> {
  const backwards: Array<Record<string, unknown>> = [];
  for (const set of [...sets].reverse()) for (let r = set.count - 1; r >= 0; r--) backwards.unshift(set.row(r));
  const forwards = sets.flatMap((set) => Array.from({ length: set.count }, (_, r) => set.row(r)));
  expect(shaped(forwards)).toEqual(shaped(backwards));
  return forwards;
}

describe('rows kept by columns', () => {
  let host: HeadlessHost;
  let db: Database;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    db = await Database.load('sqlite:' + join(host.dataDir, 'kept.db'));
    await db.execute('CREATE TABLE v (n INTEGER, r REAL, t TEXT, m)');
    const rows: unknown[][] = [
      [1, 0.5, 'ñandú «á» Ümlaut', 7],
      [-9007199254740991, -0.25, '🎵 música 𝄞', 'siete'],
      [0, 1e300, '', null],
      [null, null, null, 2.5],
      [42, 0, 'e\u0301 composed, \u2028 separator', new Uint8Array([0, 255, 7])],
      [7, -0, '', ''],
      [8, 3, 'ñandú «á» Ümlaut', new Uint8Array(0)],
    ];
    for (const row of rows) await db.execute('INSERT INTO v VALUES ($1, $2, $3, $4)', row);
    await db.execute("INSERT INTO v VALUES (9223372036854775807, 1, 'big', -9223372036854775808)");
  });
  afterAll(async () => {
    await db.close();
    await releaseHeadlessHost(host);
  });

  const cases: Array<{ name: string; sql: string }> = [
    { name: 'numbers: integers, reals, past 2^53, -0', sql: 'SELECT n, r, -0.0 AS z FROM v ORDER BY rowid' },
    { name: 'texts with accents, emoji and composed characters, repeated', sql: 'SELECT t, t AS again FROM v WHERE t IS NOT NULL ORDER BY rowid' },
    { name: 'empty texts', sql: "SELECT '' AS e, t FROM v WHERE t = '' ORDER BY rowid" },
    { name: 'nulls in every kind of column', sql: 'SELECT n, r, t, m, NULL AS only FROM v ORDER BY rowid' },
    { name: 'a column of mixed types (numbers, texts, blobs, nulls)', sql: 'SELECT m, n FROM v ORDER BY rowid' },
    { name: 'a column named __proto__, and constructor and an index as names', sql: 'SELECT t AS "__proto__", n AS "constructor", r AS "1", m FROM v ORDER BY rowid' },
    { name: 'a repeated name keeps its first place and its last value', sql: 'SELECT t AS d, n AS x, m AS d FROM v ORDER BY rowid' },
    { name: 'several statements, one of them without rows', sql: "SELECT n FROM v WHERE 0; SELECT t, m FROM v ORDER BY rowid; SELECT 'x' AS a" },
  ];

  it.each(cases)('$name: each row read from the kept columns is the row object', async ({ sql }) => {
    const objects = withBytes((await post('sql', { op: 'select', db: db.path, sql, values: [] })) as Array<Record<string, unknown>>);
    const binary = await post<Uint8Array>('sql', { op: 'select', db: db.path, sql, values: [], compact: 'binary' });
    const columns = await post<ColumnRows[]>('sql', { op: 'select', db: db.path, sql, values: [], compact: 'columns' });
    // The same body at an offset that is not a multiple of 8 in its buffer.
    const shifted = new Uint8Array(binary.length + 3);
    shifted.set(binary, 3);
    for (const sets of [keptFromBinary(binary), keptFromBinary(shifted.subarray(3)), keptFromColumns(columns), await db.selectKept(sql)]) {
      expect(shaped(readBackwardsThenForwards(sets))).toEqual(shaped(objects));
      // As the music list keeps them: by position, and in a new order.
      const rows = musicRowsOf(keptMusicList(sets));
      expect(shaped(rows.toArray() as unknown as Array<Record<string, unknown>>)).toEqual(shaped(objects));
      const reversed = rows.reordered(Int32Array.from({ length: rows.length }, (_, i) => rows.length - 1 - i));
      expect(shaped(reversed.toArray() as unknown as Array<Record<string, unknown>>)).toEqual(shaped([...objects].reverse()));
    }
  });
});

describe('the music list kept by columns', () => {
  const item = (id: number, link: number, ejercicio: string, extra: Partial<MusicItem> = {}) =>
    ({ id, id_tema_ejercicio: link, ejercicio, colortema: 0, ...extra }) as MusicItem;

  it('is a read-only array of its rows to every caller', () => {
    const objects = [item(1, 10, 'b'), item(2, 20, 'a'), item(-3, -3, 'c', { source: 'personal' })];
    const list = MusicRows.of(objects).asList();
    expect(Array.isArray(list)).toBe(true);
    expect(list).toHaveLength(3);
    expect(list).toEqual(objects);
    expect([...list]).toEqual(objects);
    expect(list.map((row) => row.id)).toEqual([1, 2, -3]);
    expect(list[1]).toBe(objects[1]);
    expect(list[3]).toBeUndefined();
    expect(JSON.stringify(list)).toBe(JSON.stringify(objects));
    expect(() => {
      (list as MusicItem[]).push(objects[0]);
    }).toThrow(TypeError);
    expect(() => {
      (list as MusicItem[])[0] = objects[1];
    }).toThrow(TypeError);
    const rows = musicRowsOf(list);
    expect([rows.personal(2), rows.key(2), rows.key(0)]).toEqual([true, 'p:-3', 10]);
    const marked = rows.withMarks(20, 3);
    expect(marked.at(1)).toEqual({ ...objects[1], colortema: 3 });
    expect(marked.at(0)).toBe(objects[0]);
    expect(rows.withMarks(99, 3)).toBe(rows);
    expect(rows.filter((pos) => pos !== 1).toArray()).toEqual([objects[0], objects[2]]);
  });
});

describe('a binary rows body read exactly', () => {
  let host: HeadlessHost;
  let db: Database;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    db = await Database.load('sqlite:' + join(host.dataDir, 'bom.db'));
    await db.execute('CREATE TABLE songs (id INTEGER, title TEXT, artist TEXT)');
    // Enough rows that the answer passes the size from which it comes as one binary body.
    const rows: unknown[][] = Array.from({ length: 3000 }, (_, i) => [i + 1, `Canción ${i + 1}`, `Intérprete ${i % 40}`]);
    rows[0][1] = '\uFEFFIntroA';
    rows[1700][2] = '\uFEFFIntérprete leído de una lista';
    await db.transaction(rows.map((values) => ({ sql: 'INSERT INTO songs VALUES ($1, $2, $3)', values })));
  });
  afterAll(async () => {
    await db.close();
    await releaseHeadlessHost(host);
  });

  it.each([
    { name: 'at the start of the first text', sql: 'SELECT title, id, artist FROM songs ORDER BY id', names: ['title', 'id', 'artist'] },
    { name: 'at the start of a later text', sql: 'SELECT id, artist, title FROM songs ORDER BY id DESC', names: ['id', 'artist', 'title'] },
    { name: 'at the start of a column name', sql: 'SELECT title AS "\uFEFFtítulo", id, artist FROM songs ORDER BY id', names: ['\uFEFFtítulo', 'id', 'artist'] },
  ])('keeps a byte order mark $name, and every other text whole', async ({ sql, names }) => {
    const binary = await post<Uint8Array>('sql', { op: 'select', db: db.path, sql, values: [], compact: 'rows' });
    expect(ArrayBuffer.isView(binary)).toBe(true);
    const objects = (await post('sql', { op: 'select', db: db.path, sql, values: [] })) as Array<Record<string, unknown>>;
    const read = await db.select(sql);
    expect(read).toHaveLength(3000);
    expect(Object.keys(read[0])).toEqual(names);
    expect(read).toEqual(objects);
    expect(read.find((row) => row.id === 1)?.[names.includes('title') ? 'title' : '\uFEFFtítulo']).toBe('\uFEFFIntroA');
    expect(read.find((row) => row.id === 1701)?.artist).toBe('\uFEFFIntérprete leído de una lista');
  });
});

describe('a damaged binary rows body', () => {
  let host: HeadlessHost;
  let db: Database;
  let body: Uint8Array;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    db = await Database.load('sqlite:' + join(host.dataDir, 'damaged.db'));
    await db.execute('CREATE TABLE v (t TEXT, n INTEGER, m)');
    await db.execute("INSERT INTO v VALUES ('uno', 1, x'0102'), ('dos', 2, 'tres'), (NULL, 3, 4.5)");
    // One set of three columns: texts (kind 1), numbers (0), mixed (2).
    body = await post<Uint8Array>('sql', { op: 'select', db: db.path, sql: 'SELECT t, n, m FROM v ORDER BY rowid', values: [], compact: 'binary' });
  });
  afterAll(async () => {
    await db.close();
    await releaseHeadlessHost(host);
  });

  // The places in the body, as the host's layout gives them for this one set.
  const layout = (b: Uint8Array) => {
    const view = new DataView(b.buffer, b.byteOffset, b.byteLength);
    const u32 = (at: number) => view.getUint32(at, true);
    const [width, count, textCount, textBytes, blobCount, blobBytes] = [8, 12, 16, 20, 24, 28].map(u32);
    const head = 40;
    const headLength = 2 * width + textCount + 1 + blobCount + 1;
    const pad = (n: number) => (n + 7) & ~7;
    const texts = head + pad(4 * headLength);
    const blobs = texts + pad(textBytes);
    const textIds = blobs + pad(blobBytes);
    const numbers = textIds + pad(4 * count);
    const mixedTypes = numbers + 8 * count;
    const mixedSlots = mixedTypes + pad(count);
    return { view, width, textCount, head, textEnds: head + 4 * 2 * width, blobEnds: head + 4 * (2 * width + textCount + 1), texts, textIds, mixedTypes, mixedSlots };
  };
  const readAll = (b: Uint8Array) => rowObjects(keptFromBinary(b));

  it('reads as the host wrote it', () => {
    expect(readAll(body)).toEqual([
      { t: 'uno', n: 1, m: new Uint8Array([1, 2]) },
      { t: 'dos', n: 2, m: 'tres' },
      { t: null, n: 3, m: 4.5 },
    ]);
  });

  it.each<{ name: string; damage: (b: Uint8Array, l: ReturnType<typeof layout>) => Uint8Array }>([
    { name: 'a column name index past the texts', damage: (b, l) => (l.view.setUint32(l.head, l.textCount + 3, true), b) },
    { name: 'an unknown column kind', damage: (b, l) => (l.view.setUint32(l.head + 4 * l.width, 7, true), b) },
    { name: 'the last text end past the text block', damage: (b, l) => (l.view.setUint32(l.blobEnds - 4, 4000, true), b) },
    { name: 'text ends that go back', damage: (b, l) => (l.view.setUint32(l.textEnds + 4, 50, true), b) },
    { name: 'a first text end that is not 0', damage: (b, l) => (l.view.setUint32(l.textEnds, 1, true), b) },
    { name: 'the last blob end past the blobs', damage: (b, l) => (l.view.setUint32(l.blobEnds + 4, 99, true), b) },
    { name: 'a text index past the texts', damage: (b, l) => (l.view.setInt32(l.textIds, 1000, true), b) },
    { name: 'a negative text index other than null', damage: (b, l) => (l.view.setInt32(l.textIds + 4, -2, true), b) },
    { name: 'an unknown value type', damage: (b, l) => ((b[l.mixedTypes + 1] = 9), b) },
    { name: 'a blob index past the blobs', damage: (b, l) => (l.view.setFloat64(l.mixedSlots, 5, true), b) },
    { name: 'a text index of a mixed value that is not whole', damage: (b, l) => (l.view.setFloat64(l.mixedSlots + 8, 0.5, true), b) },
    { name: 'text that is not UTF-8', damage: (b, l) => ((b[l.texts] = 0xff), b) },
    { name: 'a set count past the sets', damage: (b, l) => (l.view.setUint32(4, 2, true), b) },
    { name: 'a row count past the body', damage: (b, l) => (l.view.setUint32(12, 1_000_000, true), b) },
    { name: 'a head past the body', damage: (b, l) => (l.view.setUint32(16, 0x3fffffff, true), b) },
    { name: 'a body cut short', damage: (b) => b.slice(0, b.length - 9) },
  ])('$name answers the one error', ({ damage }) => {
    const copy = body.slice();
    expect(() => readAll(damage(copy, layout(copy)))).toThrow(ROWS_INVALID);
  });
});
