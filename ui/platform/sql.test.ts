import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Database } from './sql';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from './testing/headlessHost';

describe('Database through the headless host', () => {
  let host: HeadlessHost;
  let conn: string;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    mkdirSync(host.dataDir, { recursive: true });
    conn = 'sqlite:' + join(host.dataDir, 'app.db');
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  it('loads, writes, reads and closes a database file', async () => {
    const db = await Database.load(conn);
    expect(db.path).toBe(conn);
    expect(existsSync(join(host.dataDir, 'app.db'))).toBe(true);

    await db.execute(
      'CREATE TABLE kir_temas (id INTEGER PRIMARY KEY, titulo TEXT, nota REAL, extra)',
    );
    const first = await db.execute('INSERT INTO kir_temas (titulo, nota) VALUES ($1, $2)', [
      'Canción 🎵 «uno»',
      7.5,
    ]);
    expect(first).toEqual({ rowsAffected: 1, lastInsertId: 1 });
    await db.execute('INSERT INTO kir_temas (titulo, nota, extra) VALUES ($1, $2, $3)', [
      'Otra',
      null,
      true,
    ]);
    // "$2" is the second value wherever it stands in the text.
    const update = await db.execute('UPDATE kir_temas SET titulo = $2 WHERE id = $1', [
      2,
      'Segunda',
    ]);
    expect(update).toEqual({ rowsAffected: 1, lastInsertId: 2 });

    const rows = await db.select<{ id: number; t: string; nota: number | null; extra: unknown }>(
      'SELECT id, titulo AS t, nota, extra FROM kir_temas ORDER BY id',
    );
    expect(rows).toEqual([
      { id: 1, t: 'Canción 🎵 «uno»', nota: 7.5, extra: null },
      { id: 2, t: 'Segunda', nota: null, extra: 1 },
    ]);
    expect(Object.keys(rows[0])).toEqual(['id', 't', 'nota', 'extra']);
    const counted = await db.select(
      'SELECT COUNT(*) as count FROM kir_temas WHERE titulo = ?',
      ['Canción 🎵 «uno»'],
    );
    expect(counted).toEqual([{ count: 1 }]);
    expect(await db.select('SELECT ?2 AS a, ?1 AS b', ['x', 'y'])).toEqual([{ a: 'y', b: 'x' }]);

    expect(await db.close()).toBe(true);
    expect(await db.close()).toBe(true);
    const again = await Database.load(conn);
    expect(await again.select('SELECT titulo FROM kir_temas WHERE id = $1', [2])).toEqual([
      { titulo: 'Segunda' },
    ]);
  });

  it('round-trips a blob of all 256 byte values', async () => {
    const db = await Database.load(conn);
    const bytes = new Uint8Array(256).map((_, i) => i);
    await db.execute('CREATE TABLE archivos (id INTEGER PRIMARY KEY, datos BLOB)');
    await db.execute('INSERT INTO archivos (id, datos) VALUES ($1, $2)', [1, bytes]);
    await db.execute('INSERT INTO archivos (id, datos) VALUES ($1, $2)', [2, new Uint8Array(0)]);
    const rows = await db.select<{ id: number; datos: Uint8Array; tipo: string }>(
      'SELECT id, datos, typeof(datos) AS tipo FROM archivos ORDER BY id',
    );
    expect(rows[0].tipo).toBe('blob');
    expect(rows[0].datos).toBeInstanceOf(Uint8Array);
    expect(Array.from(rows[0].datos)).toEqual(Array.from(bytes));
    expect(rows[1].datos).toEqual(new Uint8Array(0));
    const stored = await db.select(
      'SELECT length(datos) AS n, hex(datos) = $1 AS igual FROM archivos WHERE id = 1',
      [Buffer.from(bytes).toString('hex').toUpperCase()],
    );
    expect(stored).toEqual([{ n: 256, igual: 1 }]);
  });

  it('rejects with the engine message as a plain string', async () => {
    const db = await Database.load(conn);
    await expect(db.select('SELECT COUNT(*) as count FROM kir_lineas1')).rejects.toBe(
      'no such table: kir_lineas1',
    );
    await expect(db.execute('INSERT INTO kir_temas (id) VALUES ($1)', [1])).rejects.toBe(
      'UNIQUE constraint failed: kir_temas.id',
    );
    await expect(Database.load('sqlite:' + join(host.dataDir, 'falta', 'app.db'))).rejects.toBe(
      'unable to open database file',
    );
    await expect(Database.load('mysql://x')).rejects.toMatch(/^cadena de conexión no admitida/);
  });

  it('runs statements sent together in the order they were sent', async () => {
    const db = await Database.load(conn);
    await db.execute('CREATE TABLE orden (id INTEGER PRIMARY KEY, n INTEGER)');
    const sent = Array.from({ length: 100 }, (_, i) =>
      db.execute('INSERT INTO orden (n) VALUES ($1)', [i]),
    );
    const count = db.select<{ c: number }>('SELECT count(*) AS c FROM orden');
    const results = await Promise.all(sent);
    expect(results.map((r) => r.lastInsertId)).toEqual(
      Array.from({ length: 100 }, (_, i) => i + 1),
    );
    expect(await count).toEqual([{ c: 100 }]);
    expect(await db.select('SELECT count(*) AS c FROM orden WHERE id <> n + 1')).toEqual([
      { c: 0 },
    ]);
  });
});
