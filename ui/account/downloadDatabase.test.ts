// The catalogue download against the development server, through the headless host: the real
// HTTP, file-system and SQL bridges and the real file commands on a temporary data folder.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeDb, getDb } from '../db';
import { resetPathCache } from '../platform/path';
import { Database } from '../platform/sql';
import { setTransport, type Transport } from '../platform/transport';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { startDevServer, type DevServer } from '../../tools/devserver/server';
import type { CatalogueVariant } from '../../tools/devserver/catalogueRoutes';
import { clearToken, setToken } from './auth';
import * as db from '../db';
import * as musicQueries from '../music/musicQueries';
import {
  downloadDatabase,
  fileSizeKB,
  hasSqliteHeader,
  validateDatabase,
  type DownloadResult,
} from './downloadDatabase';

// The texts users read, as they stand.
const NO_SESSION = 'No hay sesión activa. Ingresá primero.';
const NOT_SQLITE = 'El archivo descargado no es una base de datos SQLite válida.';
const EMPTY_TEMAS = 'La tabla kir_temas está vacía';
const NO_BACKUP = 'No se pudo crear la copia de seguridad de la base actual; no se reemplazó app.db.';
const DB_IN_USE = 'La base de datos está en uso por otro programa; no se reemplazó app.db.';
// What the HTTP bridge reports when the connection fails, or drops before the announced length.
const SERVER_UNREACHABLE = "Couldn't connect to server";
const BODY_CUT = 'Transferred a partial file';

describe('download size and header check', () => {
  it('rounds the size to whole kilobytes, halves up', () => {
    const cases: Array<[number, number]> = [
      [0, 0],
      [511, 0],
      [512, 1],
      [1535, 1],
      [1536, 2],
      [2048, 2],
      [135168, 132],
    ];
    for (const [bytes, kb] of cases) expect(fileSizeKB(bytes), `${bytes} bytes`).toBe(kb);
  });

  it('accepts only bodies that begin with the SQLite header', () => {
    const text = (s: string) => new TextEncoder().encode(s);
    const cases: Array<[Uint8Array, boolean]> = [
      [text('SQLite format 3\0rest of the file'), true],
      [text('SQLite format 3'), true],
      [text('SQLite format '), false],
      [text('<!DOCTYPE html><html></html>'), false],
      [text('sqlite format 3\0'), false],
      [new Uint8Array(0), false],
    ];
    for (const [bytes, ok] of cases) expect(hasSqliteHeader(bytes), JSON.stringify(new TextDecoder().decode(bytes))).toBe(ok);
  });
});

describe('catalogue download', () => {
  let server: DevServer;
  let host: HeadlessHost;
  let sample: Uint8Array;
  let token: string;
  /** The file-system and SQL operations the interface posted, in order. */
  let posted: Array<{ channel: string; op: string; payload: Record<string, unknown> }>;
  let logs: string[];
  /** The transport that records what was posted. */
  let currentTransport: Transport;

  const appDb = () => join(host.dataDir, 'app.db');
  const backupsDir = () => join(host.dataDir, 'backups');

  const control = async (path: string, body?: unknown) => {
    const answer = await fetch(server.origin + path, { method: 'POST', body: body === undefined ? undefined : JSON.stringify(body) });
    expect(answer.status).toBe(200);
  };
  const selectCatalogueVariant = (variant: CatalogueVariant) => control('__test/catalogue', { variant });
  const serverLog = async () =>
    (await (await fetch(server.origin + '__test/log')).json()) as Array<{ method: string; path: string; authorization: string | null }>;

  const login = async (): Promise<string> => {
    const answer = await fetch(server.origin + 'api/auth/login-device', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'ana@kirelda.test', password: 'kirelda' }),
    });
    return ((await answer.json()) as { token: string }).token;
  };

  /** Rows of the table `nota` of a database file, read on a connection of its own. */
  const notesOf = async (file: string): Promise<string[]> => {
    const db = await Database.load('sqlite:' + file);
    try {
      return (await db.select<{ texto: string }>('SELECT texto FROM nota ORDER BY rowid')).map((r) => r.texto);
    } finally {
      await db.close();
    }
  };

  /**
   * The database before a download: "app.db" with the table `nota`, open on the shared connection
   * in write-ahead-log mode, everything folded into the main file.
   */
  const oldDatabase = async (texts: readonly string[]) => {
    const db = await getDb();
    await db.execute('CREATE TABLE nota (texto TEXT)');
    for (const t of texts) await db.execute('INSERT INTO nota (texto) VALUES ($1)', [t]);
    await closeDb();
    return getDb();
  };

  const run = async (): Promise<{ result: DownloadResult; lines: string[] }> => {
    const lines: string[] = [];
    const result = await downloadDatabase((line) => lines.push(line));
    return { result, lines };
  };

  beforeAll(async () => {
    server = await startDevServer();
    host = await attachHeadlessHost({ serverOrigin: server.origin });
    resetPathCache();
    mkdirSync(host.dataDir, { recursive: true });
    const transport = host.post;
    currentTransport = (channel, payload) => {
      const fields = (payload ?? {}) as Record<string, unknown>;
      posted.push({ channel, op: String(fields.op ?? fields.cmd ?? ''), payload: fields });
      return transport(channel, payload);
    };
    setTransport(currentTransport);
    token = await login();
    const answer = await fetch(server.origin + 'api/export/database', { headers: { authorization: `Bearer ${token}` } });
    sample = new Uint8Array(await answer.arrayBuffer());
  });
  afterAll(async () => {
    await closeDb();
    await releaseHeadlessHost(host);
    await server.close();
  });

  beforeEach(async () => {
    posted = [];
    logs = [];
    for (const method of ['log', 'warn', 'error'] as const) {
      vi.spyOn(console, method).mockImplementation((...args: unknown[]) => {
        logs.push(args.map((a) => (a instanceof Error ? a.message : String(a))).join(' '));
      });
    }
    await control('__test/reset');
    token = await login();
    await setToken(token);
  });
  afterEach(async () => {
    vi.restoreAllMocks();
    await closeDb();
    for (const name of readdirSync(host.dataDir)) {
      if (name.startsWith('app') || name === 'backups') rmSync(join(host.dataDir, name), { recursive: true, force: true });
    }
  });

  it('leaves "app.db" as it was on every failure, and reports why', async () => {
    const cases: Array<{
      name: string;
      prepare: () => Promise<void>;
      error: string | RegExp;
      /** Whether the request reaches the server. */
      requested: boolean;
      /** Whether the size and table check come with the answer. */
      checked: boolean;
      /** Whether the shared connection stays open as it was. */
      connectionKept: boolean;
      /** Puts back what `prepare` took away, right after the download. */
      restore?: () => Promise<void>;
    }> = [
      { name: 'no token', prepare: () => clearToken(), error: NO_SESSION, requested: false, checked: false, connectionKept: true },
      {
        name: 'server error',
        prepare: () => selectCatalogueVariant('server-error'),
        error: 'Error del servidor: 500 Internal Server Error',
        requested: true,
        checked: false,
        connectionKept: true,
      },
      { name: 'HTML page', prepare: () => selectCatalogueVariant('html'), error: NOT_SQLITE, requested: true, checked: false, connectionKept: true },
      {
        name: 'server not reachable',
        prepare: () => server.close(),
        error: SERVER_UNREACHABLE,
        requested: false,
        checked: false,
        connectionKept: true,
        restore: async () => {
          server = await startDevServer({ port: Number(new URL(server.origin).port) });
        },
      },
      {
        name: 'body cut mid-transfer',
        prepare: () => selectCatalogueVariant('cut'),
        error: BODY_CUT,
        requested: true,
        checked: false,
        connectionKept: true,
      },
      {
        name: 'truncated file',
        prepare: () => selectCatalogueVariant('truncated'),
        error: /database disk image is malformed/,
        requested: true,
        checked: true,
        connectionKept: true,
      },
      {
        name: 'no kir_lineas1',
        prepare: () => selectCatalogueVariant('missing-lineas1'),
        error: /no such table: kir_lineas1/,
        requested: true,
        checked: true,
        connectionKept: true,
      },
      { name: 'empty kir_temas', prepare: () => selectCatalogueVariant('empty-temas'), error: EMPTY_TEMAS, requested: true, checked: true, connectionKept: true },
      {
        name: 'no backup possible',
        // A file where the backups folder should be: the folder cannot be made.
        prepare: async () => writeFileSync(backupsDir(), 'no es una carpeta'),
        error: NO_BACKUP,
        requested: true,
        checked: false,
        connectionKept: false,
      },
    ];

    for (const c of cases) {
      await control('__test/reset');
      await setToken(await login());
      await selectCatalogueVariant('sample');
      const shared = await oldDatabase(['uno', 'dos']);
      const before = readFileSync(appDb());
      await c.prepare();

      const { result, lines } = await run();
      await c.restore?.();

      expect(result.success, c.name).toBe(false);
      if (typeof c.error === 'string') expect(result.error, c.name).toBe(c.error);
      else expect(result.error, c.name).toMatch(c.error);
      expect(readFileSync(appDb()).equals(before), c.name).toBe(true);
      expect(existsSync(join(host.dataDir, 'app.db.incoming')), c.name).toBe(false);
      if (c.connectionKept) expect(await getDb(), c.name).toBe(shared);
      await closeDb();
      expect(await notesOf(appDb()), c.name).toEqual(['uno', 'dos']);

      const requests = (await serverLog()).filter((r) => r.path === 'export/database');
      expect(requests.length, c.name).toBe(c.requested ? 1 : 0);
      if (c.name === 'no token') expect(lines, c.name).toEqual([]);
      if (c.checked) {
        expect(result.fileSizeKB, c.name).toBeGreaterThan(0);
        expect(result.validation, c.name).toEqual({ success: false, kirTemas: 0, kirLineas1: 0, kirIdiomas: 0, error: result.error });
      } else {
        expect(result.fileSizeKB, c.name).toBeUndefined();
        expect(result.validation, c.name).toBeUndefined();
      }
      // A failed check makes no backup, and a refusal before it neither.
      if (c.name !== 'no backup possible') expect(existsSync(backupsDir()), c.name).toBe(false);
      rmSync(backupsDir(), { recursive: true, force: true });
      for (const s of ['', '-wal', '-shm']) rmSync(appDb() + s, { force: true });
    }
  });

  it('installs a downloaded catalogue after a backup of the old file, and reopens it', async () => {
    const db = await oldDatabase(['uno']);
    // Written after the last checkpoint: it lives in the write-ahead log until the connection closes.
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['en el registro']);

    const { result, lines } = await run();

    expect(result).toEqual({
      success: true,
      fileSizeKB: fileSizeKB(sample.length),
      validation: { success: true, kirTemas: 60, kirLineas1: 4, kirIdiomas: 6 },
    });
    const backups = readdirSync(backupsDir());
    expect(backups).toHaveLength(1);
    // The automatic copy's name: prefix, time stamp, the data folder's id and ".db".
    expect(backups[0]).toMatch(/^app\.db\.auto-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.[0-9a-f]{12}\.db$/);
    const backup = join(backupsDir(), backups[0]);
    expect(lines).toEqual([
      `Descargando desde: ${server.origin}api/export/database`,
      'Descarga completa. Validando archivo...',
      `Tamaño: ${fileSizeKB(sample.length)} KB`,
      'Archivo SQLite válido. Guardando en disco...',
      'Archivo guardado. Validando tablas...',
      `Backup creado: ${backup}`,
      'Migraciones locales aplicadas',
      '✓ Sincronización completa',
    ]);
    // Every progress line reached the console too.
    for (const line of lines) expect(logs).toContain(line);
    expect(logs.some((l) => /^\[Sync\] fixFiltroduplicados: \d+ registros marcados$/.test(l))).toBe(true);
    expect(logs.join('\n')).not.toContain(token);

    // The backup holds the old file with what was still in its log.
    expect(await notesOf(backup)).toEqual(['uno', 'en el registro']);
    // The downloaded copy stays beside it, byte for byte.
    expect(readFileSync(join(host.dataDir, 'app_tmp.db')).equals(Buffer.from(sample))).toBe(true);
    expect(existsSync(join(host.dataDir, 'app.db.incoming'))).toBe(false);
    // The checked file itself is copied by the host into the incoming file, on the disk before
    // the rename gives it the name "app.db"; its bytes never cross the channel again.
    const incomingCopy = posted.find((p) => p.channel === 'fs' && p.op === 'copy_file' && String(p.payload.to).endsWith('app.db.incoming'));
    expect(incomingCopy?.payload).toMatchObject({ sync: true });
    expect(String(incomingCopy?.payload.from)).toMatch(/app_tmp\.db$/);
    expect(posted.some((p) => p.channel === 'fs' && p.op === 'write_file' && String(p.payload.path).endsWith('app.db.incoming'))).toBe(false);

    // The shared connection is open on the new file, with its pragmas, and the migrations ran.
    const shared = await getDb();
    expect(shared).not.toBe(db);
    const [mode] = await shared.select<{ journal_mode: string }>('PRAGMA journal_mode');
    expect(mode.journal_mode.toLowerCase()).toBe('wal');
    const [fk] = await shared.select<{ foreign_keys: number }>('PRAGMA foreign_keys');
    expect(fk.foreign_keys).toBe(1);
    const tables = (await shared.select<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'table'")).map((t) => t.name);
    for (const own of ['kir_share_cabecera', 'kir_share_ejercicios', 'personal_collections', 'personal_items', 'personal_temasclases', 'catalog_promotions']) {
      expect(tables).toContain(own);
    }
    expect(tables).not.toContain('nota');
    const columns = (await shared.select<{ name: string }>('PRAGMA table_info(kir_clases)')).map((c) => c.name);
    expect(columns).toEqual(expect.arrayContaining(['vista_local', 'es_itunes']));
    const [{ count }] = await shared.select<{ count: number }>('SELECT COUNT(*) AS count FROM kir_temas');
    expect(count).toBe(60);

    // One request, with the account's token and the connect time-out of the export.
    const requests = (await serverLog()).filter((r) => r.path === 'export/database');
    expect(requests).toEqual([{ method: 'GET', path: 'export/database', authorization: `Bearer ${token}` }]);
    const fetchCall = posted.find((p) => p.channel === 'http' && p.op === 'fetch');
    expect(fetchCall?.payload).toMatchObject({
      method: 'GET',
      connectTimeout: 120000,
      headers: { Authorization: `Bearer ${token}`, Accept: '*/*' },
    });
  });

  it.each([
    ['the duplicate marking', () => vi.spyOn(musicQueries, 'fixFiltroduplicados'), '[Sync] Error en fixFiltroduplicados: marcado roto'],
    ['the migrations', () => vi.spyOn(db, 'runLocalMigrations'), '[Sync] Error en migrations: marcado roto'],
  ] as const)('answers success when %s fails, and logs the failure', async (label, spyOnStep, logged) => {
    // Neither step fails on a sound catalogue: the failure is forced.
    spyOnStep().mockRejectedValue(new Error('marcado roto'));
    const { result, lines } = await run();
    expect(result).toEqual({
      success: true,
      fileSizeKB: fileSizeKB(sample.length),
      validation: { success: true, kirTemas: 60, kirLineas1: 4, kirIdiomas: 6 },
    });
    expect(logs).toContain(logged);
    expect(lines.at(-1)).toBe('✓ Sincronización completa');
    expect(lines.includes('Migraciones locales aplicadas')).toBe(label !== 'the migrations');
    const [{ count }] = await (await getDb()).select<{ count: number }>('SELECT COUNT(*) AS count FROM kir_temas');
    expect(count).toBe(60);
  });

  it('replaces the file with no connection on it, and keeps other callers waiting for the new one', async () => {
    const old = await oldDatabase(['uno']);
    const target = appDb();
    let waiting: Promise<Database> | null = null;
    let stale: Promise<unknown> | null = null;
    const inner = host.post;
    const recording = currentTransport;
    setTransport((channel, payload) => {
      const fields = (payload ?? {}) as Record<string, unknown>;
      posted.push({ channel, op: String(fields.op ?? fields.cmd ?? ''), payload: fields });
      const forward = inner(channel, payload);
      // Just before the new file takes the name, a caller that kept the old handle sends a
      // statement (the bridge reopens the old file for it), and another caller asks for the
      // shared connection.
      if (!waiting && channel === 'fs' && fields.op === 'remove' && fields.path === target + '-journal') {
        stale = old.select('SELECT COUNT(*) AS count FROM nota').catch(() => null);
        waiting = getDb();
      }
      return forward;
    });

    const { result } = await run().finally(() => setTransport(recording));
    expect(result.success, JSON.stringify(result)).toBe(true);
    expect(waiting).not.toBeNull();
    await stale;
    const db = await waiting!;
    const [{ count }] = await db.select<{ count: number }>('SELECT COUNT(*) AS count FROM kir_temas');
    expect(count).toBe(60);
    expect(await db.select('PRAGMA integrity_check')).toEqual([{ integrity_check: 'ok' }]);
    const tables = (await db.select<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'table'")).map((t) => t.name);
    expect(tables).toContain('personal_items');
    expect(tables).not.toContain('nota');

    // After the backup, the shared connection was not opened again until the new file had its
    // name (an opening loads the file and sets its pragmas); only the old handle's statement and
    // closes reached "app.db". Right after the rename, what that statement reopened is closed,
    // before anything opens the new file.
    const onAppDb = (p: (typeof posted)[number]) => p.channel === 'sql' && p.payload.db === 'sqlite:' + target;
    const renameAt = posted.findIndex((p) => p.channel === 'fs' && p.op === 'rename' && p.payload.to === target);
    // The backup is a copy that SQLite makes of the file, through the SQL bridge.
    const backupAt = posted.findIndex((p) => onAppDb(p) && p.op === 'copy');
    expect(backupAt).toBeGreaterThanOrEqual(0);
    expect(backupAt).toBeLessThan(renameAt);
    const between = posted.slice(backupAt + 1, renameAt).filter(onAppDb).map((p) => p.op);
    expect(between.filter((op) => op !== 'close')).toEqual(['select']);
    const after = posted.slice(renameAt + 1).filter(onAppDb).map((p) => p.op);
    expect(after.indexOf('close')).toBeGreaterThanOrEqual(0);
    expect(after.indexOf('close')).toBeLessThan(after.indexOf('load'));
    const renamed = posted[renameAt].payload;
    expect(renamed.from).toBe(join(host.dataDir, 'app.db.incoming'));
  });

  it('folds a log left by an unfinished connection into the backup before replacing the file', async () => {
    const db = await oldDatabase(['uno']);
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['sólo en el registro']);
    // A copy of the file and its log taken while the connection was open: what a crash leaves.
    const saved = join(host.dataDir, 'crash');
    mkdirSync(saved, { recursive: true });
    copyFileSync(appDb(), join(saved, 'app.db'));
    copyFileSync(appDb() + '-wal', join(saved, 'app.db-wal'));
    await closeDb();
    copyFileSync(join(saved, 'app.db'), appDb());
    copyFileSync(join(saved, 'app.db-wal'), appDb() + '-wal');
    rmSync(saved, { recursive: true, force: true });

    const { result } = await run();
    expect(result.success, JSON.stringify(result)).toBe(true);
    const [backup] = readdirSync(backupsDir());
    expect(await notesOf(join(backupsDir(), backup))).toEqual(['uno', 'sólo en el registro']);
    const [{ count }] = await (await getDb()).select<{ count: number }>('SELECT COUNT(*) AS count FROM kir_temas');
    expect(count).toBe(60);
  });

  it('removes a log left without its database before the new file takes the name', async () => {
    const db = await oldDatabase(['uno']);
    await db.execute('CREATE TABLE kir_temas (id INTEGER)');
    for (let i = 0; i < 50; i++) await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['x'.repeat(500)]);
    const log = readFileSync(appDb() + '-wal');
    await closeDb();
    rmSync(appDb(), { force: true });
    // Only the log of the old file is left: read with the new file, it would overwrite its pages.
    writeFileSync(appDb() + '-wal', log);

    const { result } = await run();
    expect(result.success, JSON.stringify(result)).toBe(true);
    const shared = await getDb();
    expect(await shared.select('PRAGMA integrity_check')).toEqual([{ integrity_check: 'ok' }]);
    const [{ count }] = await shared.select<{ count: number }>('SELECT COUNT(*) AS count FROM kir_temas');
    expect(count).toBe(60);
  });

  it('replaces nothing while another program has the database open', async () => {
    await oldDatabase(['uno']);
    await closeDb();
    // The sqlite3 shell keeps a connection on the file, and with it the write-ahead log.
    const other = spawn('sqlite3', [appDb()], { stdio: ['pipe', 'pipe', 'inherit'] });
    try {
      const answered = new Promise<void>((done) => other.stdout.once('data', () => done()));
      other.stdin.write('SELECT COUNT(*) FROM nota;\n');
      await answered;
      expect(existsSync(appDb() + '-wal')).toBe(true);

      const { result } = await run();
      expect(result).toEqual({ success: false, error: DB_IN_USE });
      expect(existsSync(join(host.dataDir, 'app.db.incoming'))).toBe(false);
      expect(await notesOf(appDb())).toEqual(['uno']);
    } finally {
      const exited = new Promise((done) => other.once('exit', done));
      other.stdin.end();
      await exited;
    }
  });

  it('installs the catalogue when there was no database yet', async () => {
    expect(existsSync(appDb())).toBe(false);
    const { result, lines } = await run();
    expect(result.success, JSON.stringify(result)).toBe(true);
    expect(lines.some((l) => l.startsWith('Backup creado:'))).toBe(false);
    expect(existsSync(backupsDir())).toBe(false);
    const [{ count }] = await (await getDb()).select<{ count: number }>('SELECT COUNT(*) AS count FROM kir_temas');
    expect(count).toBe(60);
  });
});

describe('table check of "app.db"', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    resetPathCache();
    mkdirSync(host.dataDir, { recursive: true });
  });
  afterAll(async () => {
    await closeDb();
    await releaseHeadlessHost(host);
  });

  it('counts the key tables, refuses an empty or incomplete catalogue, and closes the shared connection', async () => {
    const tables = ['CREATE TABLE kir_temas (id INTEGER)', 'CREATE TABLE kir_lineas1 (id INTEGER)', 'CREATE TABLE kir_idiomas (id INTEGER)'];
    const cases: Array<{ statements: string[]; expected: object }> = [
      {
        statements: [...tables, 'INSERT INTO kir_temas VALUES (1), (2)', 'INSERT INTO kir_idiomas VALUES (1)'],
        expected: { success: true, kirTemas: 2, kirLineas1: 0, kirIdiomas: 1 },
      },
      {
        statements: [...tables, 'INSERT INTO kir_lineas1 VALUES (1)'],
        expected: { success: false, kirTemas: 0, kirLineas1: 0, kirIdiomas: 0, error: EMPTY_TEMAS },
      },
      {
        statements: [tables[0], tables[1], 'INSERT INTO kir_temas VALUES (1)'],
        expected: { success: false, kirTemas: 0, kirLineas1: 0, kirIdiomas: 0, error: expect.stringMatching(/no such table: kir_idiomas/) },
      },
    ];
    for (const { statements, expected } of cases) {
      await closeDb();
      for (const s of ['', '-wal', '-shm']) rmSync(join(host.dataDir, 'app.db') + s, { force: true });
      const db = await getDb();
      for (const statement of statements) await db.execute(statement);
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      vi.spyOn(console, 'log').mockImplementation(() => undefined);
      expect(await validateDatabase()).toEqual(expected);
      vi.restoreAllMocks();
      // The next getDb opens the file anew.
      expect(await getDb()).not.toBe(db);
    }
  });
});
