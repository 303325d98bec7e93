import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { existsSync } from 'node:fs';
import { Database } from '../platform/sql';
import { closeDb, getDb, withDbClosed } from './connection';
import { appDbPath, removeAppDb, attachCountedHost, type CountedHost } from './testSupport';

describe('holding the shared connection closed', () => {
  let counted: CountedHost;

  beforeAll(async () => {
    counted = await attachCountedHost();
  });
  afterAll(async () => {
    await counted.release();
  });
  afterEach(async () => {
    await removeAppDb(counted.host);
  });

  it('closes the connection, keeps new openings waiting until the work is done, then opens anew', async () => {
    const before = await getDb();
    const events: string[] = [];
    let loadsAtStart = -1;
    let loadsAtEnd = -1;
    let waiting: Promise<unknown> | null = null;
    const answer = await withDbClosed(async () => {
      loadsAtStart = counted.count('load');
      waiting = getDb().then((db) => {
        events.push('getDb answered');
        return db;
      });
      // Give the waiting caller every chance to run: it must not open the file meanwhile.
      for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 5));
      loadsAtEnd = counted.count('load');
      events.push('work done');
      return 42;
    });
    expect(answer).toBe(42);
    const after = await waiting!;
    expect(loadsAtEnd).toBe(loadsAtStart);
    expect(counted.count('load')).toBe(loadsAtStart + 1);
    expect(events).toEqual(['work done', 'getDb answered']);
    expect(after).not.toBe(before);
    expect(await getDb()).toBe(after);
  });

  it('closes an opening in flight before the work runs', async () => {
    await closeDb();
    const opening = getDb();
    let openDuringWork: boolean | null = null;
    await withDbClosed(async () => {
      // The opening finished and was closed again: a close was posted after the load.
      const ops = counted.calls.filter((c) => c.channel === 'sql').map((c) => c.op);
      openDuringWork = ops.lastIndexOf('close') < ops.lastIndexOf('load');
    });
    expect(openDuringWork).toBe(false);
    // The caller of the opening still gets its handle on "app.db".
    const handle = await opening;
    expect(handle).toBeInstanceOf(Database);
    expect(handle.path).toBe('sqlite:' + appDbPath(counted.host));
  });

  it('runs holds one after another and releases the hold when the work fails', async () => {
    const order: string[] = [];
    const first = withDbClosed(async () => {
      order.push('first start');
      await new Promise((r) => setTimeout(r, 30));
      order.push('first end');
    });
    const second = withDbClosed(async () => {
      order.push('second');
      throw new Error('falló el trabajo');
    });
    await first;
    await expect(second).rejects.toThrow('falló el trabajo');
    expect(order).toEqual(['first start', 'first end', 'second']);

    // Nothing is held any more: the file opens at once.
    const db = await getDb();
    expect(existsSync(appDbPath(counted.host))).toBe(true);
    expect(await db.select('SELECT 1 AS one')).toEqual([{ one: 1 }]);
  });
});
