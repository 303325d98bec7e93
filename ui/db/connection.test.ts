import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { existsSync, mkdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Database } from '../platform/sql';
import { closeDb, getDb, getReadDb } from './connection';
import { appDbPath, removeAppDb, attachCountedHost, writeAppDb, type CountedHost } from './testSupport';

describe('shared connection', () => {
  let counted: CountedHost;
  let logs: string[];

  beforeAll(async () => {
    counted = await attachCountedHost();
  });
  afterAll(async () => {
    await counted.release();
  });
  afterEach(async () => {
    vi.restoreAllMocks();
    await removeAppDb(counted.host);
  });

  const captureLogs = () => {
    logs = [];
    vi.spyOn(console, 'log').mockImplementation((...args: unknown[]) => {
      logs.push(args.map(String).join(' '));
    });
  };
  const connString = () => 'sqlite:' + appDbPath(counted.host);

  it('answers a read on the reading connection while a long select still runs on the shared one', async () => {
    await writeAppDb(counted.host, ["CREATE TABLE t (n INTEGER)", 'INSERT INTO t VALUES (1), (2)']);
    const db = await getDb();
    const reader = await getReadDb();
    expect(reader.path).not.toBe(db.path);
    const order: string[] = [];
    const slow = db
      .select(
        'WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000000) SELECT COUNT(*) AS n FROM c',
      )
      .then(() => order.push('slow'));
    const quick = reader.select('SELECT COUNT(*) AS n FROM t').then((rows) => {
      order.push('quick');
      return rows;
    });
    expect(await quick).toEqual([{ n: 2 }]);
    await slow;
    expect(order).toEqual(['quick', 'slow']);
    // It only reads, and closes with the shared connection.
    await expect(reader.execute('INSERT INTO t VALUES (3)')).rejects.toBeTruthy();
    await closeDb();
    const again = await getReadDb();
    expect(await again.select('SELECT COUNT(*) AS n FROM t')).toEqual([{ n: 2 }]);
  });

  it('joins overlapping calls on one opening with write-ahead log and foreign keys', async () => {
    captureLogs();
    const loadsBefore = counted.count('load');
    const [a, b] = await Promise.all([getDb(), getDb()]);
    expect(a).toBe(b);
    expect(await getDb()).toBe(a);
    expect(counted.count('load') - loadsBefore).toBe(1);
    expect(a.path).toBe(connString());
    expect(existsSync(appDbPath(counted.host))).toBe(true);
    expect(logs).toEqual([`[DB] Conexión SQLite abierta: ${connString()}`]);

    const [mode] = await a.select<{ journal_mode: string }>('PRAGMA journal_mode');
    expect(mode.journal_mode.toLowerCase()).toBe('wal');
    const [fk] = await a.select<{ foreign_keys: number }>('PRAGMA foreign_keys');
    expect(fk.foreign_keys).toBe(1);
  });

  it('closes once, then opens again on the next call', async () => {
    const first = await getDb();
    captureLogs();
    const closesBefore = counted.count('close');
    await closeDb();
    expect(counted.count('close') - closesBefore).toBe(1);
    expect(logs).toEqual(['[DB] Conexión SQLite cerrada']);

    // Nothing is open any more: a second close makes no bridge call and logs nothing.
    const callsBefore = counted.calls.length;
    await closeDb();
    expect(counted.calls.length).toBe(callsBefore);
    expect(logs).toHaveLength(1);

    const loadsBefore = counted.count('load');
    const second = await getDb();
    expect(second).not.toBe(first);
    expect(counted.count('load') - loadsBefore).toBe(1);
    expect(await second.select('SELECT 1 AS one')).toEqual([{ one: 1 }]);
  });

  it('forgets a failed opening and retries it on the next call', async () => {
    // A folder where the file should be: the engine cannot open it.
    mkdirSync(appDbPath(counted.host), { recursive: true });
    captureLogs();
    const loadsBefore = counted.count('load');
    const results = await Promise.allSettled([getDb(), getDb()]);
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    const [ra, rb] = results as PromiseRejectedResult[];
    expect(typeof ra.reason).toBe('string');
    expect(rb.reason).toBe(ra.reason);
    expect(counted.count('load') - loadsBefore).toBe(1);
    expect(logs).toEqual([]);

    // Nothing was cached: closing has nothing to do.
    const callsBefore = counted.calls.length;
    await closeDb();
    expect(counted.calls.length).toBe(callsBefore);

    rmSync(appDbPath(counted.host), { recursive: true });
    const db = await getDb();
    expect(counted.count('load') - loadsBefore).toBe(2);
    expect(await db.select('SELECT 2 AS two')).toEqual([{ two: 2 }]);
  });

  it('lets go of a file it could load but not open, so a file put in its place opens', async () => {
    writeFileSync(appDbPath(counted.host), 'esto no es una base de datos, pero ocupa sitio'.repeat(40));
    const closesBefore = counted.count('close');
    await expect(getDb()).rejects.toMatch(/not a database/);
    expect(counted.count('close') - closesBefore).toBe(1);

    const replacement = join(counted.host.dataDir, 'nuevo.db');
    const other = await Database.load('sqlite:' + replacement);
    await other.execute('CREATE TABLE nuevo (x)');
    await other.close();
    renameSync(replacement, appDbPath(counted.host));

    const db = await getDb();
    expect(await db.select('SELECT COUNT(*) AS n FROM nuevo')).toEqual([{ n: 0 }]);
  });

  it('closes what an opening in flight opened, before anything replaces the file', async () => {
    captureLogs();
    const loadsBefore = counted.count('load');
    const closesBefore = counted.count('close');
    const opening = getDb();
    const closed = closeDb();
    // A call made while the close runs gets a connection opened after it.
    const later = getDb();
    await closed;
    const early = await opening;
    expect(counted.count('close') - closesBefore).toBe(1);
    expect(logs).toEqual([
      `[DB] Conexión SQLite abierta: ${connString()}`,
      '[DB] Conexión SQLite cerrada',
    ]);

    const reopened = await later;
    expect(reopened).not.toBe(early);
    expect(counted.count('load') - loadsBefore).toBe(2);
    expect(await getDb()).toBe(reopened);
    const [mode] = await reopened.select<{ journal_mode: string }>('PRAGMA journal_mode');
    expect(mode.journal_mode.toLowerCase()).toBe('wal');
  });

  it('opens the file put in place after closing an opening in flight', async () => {
    await writeAppDb(counted.host, ['CREATE TABLE viejo (x)']);
    const opening = getDb();
    await closeDb();
    await opening;

    // Another file takes the place of "app.db", as a download or a restore does.
    const replacement = join(counted.host.dataDir, 'nuevo.db');
    const other = await Database.load('sqlite:' + replacement);
    await other.execute('CREATE TABLE nuevo (x)');
    await other.execute('INSERT INTO nuevo VALUES (1)');
    await other.close();
    renameSync(replacement, appDbPath(counted.host));

    const db = await getDb();
    expect(await db.select('SELECT x FROM nuevo')).toEqual([{ x: 1 }]);
    const tables = await db.select<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'table'");
    expect(tables.map((t) => t.name)).toEqual(['nuevo']);
  });
});
