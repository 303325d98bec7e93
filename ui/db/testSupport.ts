// Helpers for the database tests: a headless host whose bridge calls are counted, fixture files
// written through the real SQL bridge, and a dump of a file's schema and rows.
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { resetPathCache } from '../platform/path';
import { Database } from '../platform/sql';
import { setTransport } from '../platform/transport';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { closeDb } from './connection';

export interface BridgeCall {
  channel: string;
  op: string;
}

export interface CountedHost {
  host: HeadlessHost;
  calls: BridgeCall[];
  /** The SQL bridge operations of that name so far. */
  count(op: string): number;
  /**
   * Resolves once every request posted so far has been answered and nothing new was posted for a
   * few turns of the event loop: the work those answers started has run.
   */
  whenIdle(): Promise<void>;
  release(): Promise<void>;
}

/** Starts a headless host and records every operation the interface posts to it. */
export async function attachCountedHost(): Promise<CountedHost> {
  const host = await attachHeadlessHost();
  const calls: BridgeCall[] = [];
  let pending = 0;
  setTransport((channel, payload) => {
    const op = (payload as { op?: unknown } | null)?.op;
    calls.push({ channel, op: typeof op === 'string' ? op : '' });
    pending += 1;
    return host.post(channel, payload).finally(() => {
      pending -= 1;
    });
  });
  return {
    host,
    calls,
    count: (op) => calls.filter((c) => c.channel === 'sql' && c.op === op).length,
    async whenIdle() {
      let calm = 0;
      while (calm < 3) {
        await new Promise((resolve) => setTimeout(resolve, 5));
        calm = pending === 0 ? calm + 1 : 0;
      }
    },
    release: async () => {
      await closeDb();
      await releaseHeadlessHost(host);
    },
  };
}

/**
 * The counted host of one test file (or block): attached, with its data folder made, before the
 * first test and released after the last. Its members are read when a test runs.
 */
export function countedHostForTests(): CountedHost {
  let attached: CountedHost | null = null;
  const current = (): CountedHost => {
    if (!attached) throw new Error('el host de pruebas no está listo');
    return attached;
  };
  beforeAll(async () => {
    resetPathCache();
    attached = await attachCountedHost();
    mkdirSync(attached.host.dataDir, { recursive: true });
  });
  afterAll(async () => {
    await attached?.release();
    attached = null;
  });
  return {
    get host() {
      return current().host;
    },
    get calls() {
      return current().calls;
    },
    count: (op) => current().count(op),
    whenIdle: () => current().whenIdle(),
    release: () => current().release(),
  };
}

export const appDbPath = (host: HeadlessHost): string => join(host.dataDir, 'app.db');

/** Closes the shared connection and removes "app.db" with its journal files. */
export async function removeAppDb(host: HeadlessHost): Promise<void> {
  await closeDb();
  for (const suffix of ['', '-wal', '-shm', '-journal']) {
    rmSync(appDbPath(host) + suffix, { force: true, recursive: true });
  }
}

/** Writes a fresh "app.db" made of the given statements, on a connection of its own. */
export async function writeAppDb(host: HeadlessHost, statements: readonly string[]): Promise<void> {
  await removeAppDb(host);
  const db = await Database.load('sqlite:' + appDbPath(host));
  try {
    for (const statement of statements) await db.execute(statement);
  } finally {
    await db.close();
  }
}

/** Rows to insert, by table: each row an object of column values. */
export type FixtureRows = Record<string, ReadonlyArray<Record<string, unknown>>>;

/**
 * Writes the schema and the rows into the database at `path`, in one transaction, on a connection
 * of its own (the values bound as parameters).
 */
export async function writeFixture(path: string, schema: readonly string[], rows: FixtureRows): Promise<void> {
  const db = await Database.load('sqlite:' + path);
  try {
    await db.execute('BEGIN');
    for (const statement of schema) await db.execute(statement);
    for (const [table, tableRows] of Object.entries(rows)) {
      for (const row of tableRows) {
        const columns = Object.keys(row);
        await db.execute(
          `INSERT INTO ${table} (${columns.join(', ')}) VALUES (${columns.map((_, i) => `$${i + 1}`).join(', ')})`,
          columns.map((c) => row[c]),
        );
      }
    }
    await db.execute('COMMIT');
  } finally {
    await db.close();
  }
}

export interface Dump {
  schema: Array<Record<string, unknown>>;
  rows: Record<string, Array<Record<string, unknown>>>;
}

/** The schema (sqlite_master) and every table's rows, in a stable order. */
export async function dumpDb(db: Database): Promise<Dump> {
  const schema = await db.select<Record<string, unknown>>(
    "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name",
  );
  const rows: Dump['rows'] = {};
  for (const entry of schema) {
    if (entry.type !== 'table') continue;
    const name = String(entry.name);
    rows[name] = await db.select<Record<string, unknown>>(`SELECT * FROM ${name} ORDER BY rowid`);
  }
  return { schema, rows };
}

/** Column names of a table, in their order. */
export async function columnsOf(db: Database, table: string): Promise<string[]> {
  const info = await db.select<{ name: string }>(`PRAGMA table_info(${table})`);
  return info.map((c) => c.name);
}
