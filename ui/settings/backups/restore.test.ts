import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { closeDb, getDb } from '../../db';
import { backupFileName, PRE_RESTORE_PREFIX } from './backupNames';
import { deleteBackup, listBackups, restoreFromBackup } from './backups';
import { dataFolderId } from './dataFolderId';
import { liveFileState } from './liveFileCheck';
import { reloadInterface } from './reloadInterface';
import {
  appDb,
  fallbackFolder,
  namesIn,
  readNotes,
  resetState,
  attachRecordedHost,
  writeDbFile,
  type RecordedHost,
  type Request,
} from './testSupport';
import { setTransport } from '../../platform/transport';

// There is no window in these tests: the reload that ends a restore is only counted.
vi.mock('./reloadInterface', () => ({ reloadInterface: vi.fn() }));

const BACKUP = 'app.db.manual-2025-01-01T10-00-00-000Z.db';

// A request as a short line: SQL operations and the file copies and deletions.
function describeStep(r: Request): string {
  if (r.channel === 'sql' && r.op === 'copy') {
    return `copy ${basename(String(r.payload.db))} -> ${basename(String(r.payload.dst))}`;
  }
  if (r.channel === 'sql') return `sql ${r.op}`;
  if (r.channel === 'fs' && r.op === 'rename') {
    const { from, to } = r.payload as { from: string; to: string };
    return `rename ${basename(from)} -> ${basename(to)}`;
  }
  if (r.channel === 'fs' && (r.op === 'read_file' || r.op === 'write_file')) {
    return `${r.op === 'read_file' ? 'read' : 'write'} ${basename((r.payload as { path: string }).path)}`;
  }
  if (r.channel === 'fs' && r.op === 'copy_file') {
    const { from, to, sync } = r.payload as { from: string; to: string; sync?: boolean };
    return `${sync ? 'synced ' : ''}file copy ${basename(from)} -> ${basename(to)}`;
  }
  if (r.channel !== 'invoke') return '';
  const args = r.payload.args as Record<string, string>;
  if (r.op === 'copy_file') return `copy ${basename(args.src)} -> ${basename(args.dst)}`;
  if (r.op === 'delete_file') return `delete ${basename(args.path)}`;
  return '';
}

describe('restoring and deleting copies', () => {
  let recorded: RecordedHost;
  let logs: string[];
  let folder: string;

  beforeAll(async () => {
    recorded = await attachRecordedHost();
    folder = fallbackFolder(recorded.host);
  });
  afterAll(async () => {
    await recorded.release();
  });
  beforeEach(async () => {
    await resetState(recorded.host);
    vi.mocked(reloadInterface).mockClear();
    logs = [];
    const capture = (...args: unknown[]) => {
      logs.push(args.map(String).join(' '));
    };
    vi.spyOn(console, 'log').mockImplementation(capture);
    vi.spyOn(console, 'warn').mockImplementation(capture);
    vi.spyOn(console, 'error').mockImplementation(capture);
    mkdirSync(folder, { recursive: true });
    await writeDbFile(join(folder, BACKUP), ['de la copia']);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  /** The current database, open on the shared connection with a change still in its log. */
  async function openCurrentDb(): Promise<void> {
    const db = await getDb();
    await db.execute('CREATE TABLE nota (texto TEXT)');
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['actual']);
  }

  it('saves the current database, closes it, then puts the copy in its place', async () => {
    await openCurrentDb();
    const olderPreRestore = join(folder, 'app.db.pre-restore-2025-01-02T10-00-00-000Z.db');
    copyFileSync(join(folder, BACKUP), olderPreRestore);
    const start = recorded.requests.length;

    await restoreFromBackup(join(folder, BACKUP));
    const steps = recorded.requests.slice(start).map(describeStep);

    expect(reloadInterface).toHaveBeenCalledTimes(1);
    expect(await readNotes(appDb(recorded.host))).toEqual(['de la copia']);
    // The restored copy and exactly one pre-restore copy, holding the change from the log.
    const entries = await listBackups();
    expect(entries.map((e) => e.kind).sort()).toEqual(['manual', 'pre-restore']);
    const preRestore = entries.find((e) => e.kind === 'pre-restore')!;
    expect(preRestore.path).not.toBe(olderPreRestore);
    expect(await readNotes(preRestore.path)).toEqual(['actual']);

    // Order: the checkpoint and the safety copy, then the close, then the copy written beside
    // the file and renamed over it.
    const at = (step: string) => steps.indexOf(step);
    const safety = steps.findIndex((s) => s.startsWith('copy app.db -> app.db.pre-restore-'));
    expect(safety).toBeGreaterThanOrEqual(0);
    expect(at('sql select')).toBeGreaterThanOrEqual(0);
    expect(at('sql select')).toBeLessThan(safety);
    expect(at('sql close')).toBeGreaterThan(safety);
    expect(at(`read ${BACKUP}`)).toBeGreaterThan(safety);
    // The copy is made by the host and flushed: the database's bytes never cross to the page.
    const placed = `synced file copy ${BACKUP} -> app.db.incoming`;
    expect(at(placed)).toBeGreaterThan(at('sql close'));
    expect(at('rename app.db.incoming -> app.db')).toBeGreaterThan(at(placed));
    expect(steps.filter((s) => s.startsWith('copy '))).toHaveLength(1);
    expect(steps.filter((s) => s.startsWith('write '))).toEqual([]);
    const reads = recorded.requests.slice(start).filter((r) => r.channel === 'fs' && r.op === 'read_file');
    expect(reads.map((r) => (r.payload as { head?: number }).head)).toEqual([15]);

    // The next use of the database opens the restored file.
    const db = await getDb();
    expect(await db.select('SELECT texto FROM nota')).toEqual([{ texto: 'de la copia' }]);
    // ...and holds it as any open database: a second process sees the changes made after the
    // restore, and the program keeps its lock and its log.
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['después']);
    expect(liveFileState(appDb(recorded.host))).toEqual({
      lockHolder: recorded.host.pid,
      walBefore: true,
      walAfter: true,
      notes: ['de la copia', 'después'],
    });
  });

  it('removes a stale log of the old file before the copy takes its name', async () => {
    // Leave the log of a database behind without its main file, as a crash or a hand-deleted
    // "app.db" does: snapshot the log while the connection is open, then put it back.
    await openCurrentDb();
    const wal = readFileSync(appDb(recorded.host) + '-wal');
    const shm = readFileSync(appDb(recorded.host) + '-shm');
    await closeDb();
    rmSync(appDb(recorded.host));
    writeFileSync(appDb(recorded.host) + '-wal', wal);
    writeFileSync(appDb(recorded.host) + '-shm', shm);

    await restoreFromBackup(BACKUP);

    // With no database to save, the safety copy fails and the restore goes on.
    expect(logs.some((l) => l.startsWith('[backupRestore] pre-restore backup falló:'))).toBe(true);
    expect(reloadInterface).toHaveBeenCalledTimes(1);
    expect(existsSync(appDb(recorded.host) + '-shm')).toBe(false);
    // Opened on its own, the file is the copy, not the copy read through the old log.
    const db = await getDb();
    expect(await db.select('SELECT texto FROM nota')).toEqual([{ texto: 'de la copia' }]);
    expect(await db.select('PRAGMA integrity_check')).toEqual([{ integrity_check: 'ok' }]);
  });

  it('replaces nothing when the safety copy fails while the database exists', async () => {
    await openCurrentDb();
    // The safety copy's name is known at a fixed time; a folder in its place makes it fail.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-06-01T12:00:00.000Z'));
    const blocked = join(folder, backupFileName(PRE_RESTORE_PREFIX, new Date(), await dataFolderId()));
    mkdirSync(blocked);
    // Bring the file up to date first, so that its bytes can be compared afterwards.
    await (await getDb()).select('PRAGMA wal_checkpoint(TRUNCATE)');
    const before = readFileSync(appDb(recorded.host));

    await expect(restoreFromBackup(BACKUP)).rejects.toThrow(/no se restauró nada/);

    expect(reloadInterface).not.toHaveBeenCalled();
    expect(readFileSync(appDb(recorded.host)).equals(before)).toBe(true);
    expect(namesIn(folder)).toEqual([BACKUP, basename(blocked)].sort());
    // The shared connection was left open and still holds the current data.
    const db = await getDb();
    expect(await db.select('SELECT texto FROM nota')).toEqual([{ texto: 'actual' }]);
  });

  it('throws, without reloading, when the copy over the database fails', async () => {
    await writeDbFile(appDb(recorded.host), ['actual']);
    // The listed copy disappears between the listing and the copy.
    const copy = join(folder, BACKUP);
    const entries = await listBackups();
    expect(entries.map((e) => e.path)).toEqual([copy]);
    setTransport((channel, payload) => {
      const fields = payload as { op?: string; path?: string };
      if (channel === 'fs' && fields.op === 'read_file' && fields.path === copy) rmSync(copy);
      if (channel === 'fs' && fields.op === 'copy_file' && (fields as { from?: string }).from === copy) rmSync(copy, { force: true });
      return recorded.transport(channel, payload);
    });
    try {
      await expect(restoreFromBackup(copy)).rejects.toMatch(/os error 2/);
    } finally {
      setTransport(recorded.transport);
    }
    expect(reloadInterface).not.toHaveBeenCalled();
    expect(await readNotes(appDb(recorded.host))).toEqual(['actual']);
  });

  it.each([
    ['the database itself', (dataDir: string) => join(dataDir, 'app.db')],
    ['a path that climbs out of the folder', () => '../app.db'],
    ['a copy path with ".." in it', (dataDir: string) => `${dataDir}/backups/../app.db.manual-x.db`],
    ['a copy inside a subfolder', () => 'itunes/' + BACKUP],
    ['a file in the folder that is no copy', () => 'notes.db'],
    ['a copy that does not exist', () => 'app.db.auto-2020-01-01T00-00-00-000Z.db'],
    ['an empty name', () => ''],
  ])('refuses %s for deletion and restore', async (_title, target) => {
    await writeDbFile(appDb(recorded.host), ['actual']);
    mkdirSync(join(folder, 'itunes'));
    copyFileSync(join(folder, BACKUP), join(folder, 'itunes', BACKUP));
    writeFileSync(join(folder, 'notes.db'), 'x');
    copyFileSync(join(folder, BACKUP), join(recorded.host.dataDir, 'app.db.manual-x.db'));
    const before = namesIn(folder);
    const path = target(recorded.host.dataDir);

    await expect(deleteBackup(path)).rejects.toThrow(/no es una copia de la carpeta de backups/);
    await expect(restoreFromBackup(path)).rejects.toThrow(/no es una copia de la carpeta de backups/);

    expect(namesIn(folder)).toEqual(before);
    expect(namesIn(join(folder, 'itunes'))).toEqual([BACKUP]);
    expect(existsSync(join(recorded.host.dataDir, 'app.db.manual-x.db'))).toBe(true);
    expect(await readNotes(appDb(recorded.host))).toEqual(['actual']);
    expect(reloadInterface).not.toHaveBeenCalled();
  });

  it('deletes a listed copy by its path or its name', async () => {
    const other = 'app.db.auto-2025-02-01T10-00-00-000Z.db';
    copyFileSync(join(folder, BACKUP), join(folder, other));
    await deleteBackup(join(folder, BACKUP));
    expect(namesIn(folder)).toEqual([other]);
    await deleteBackup(other);
    expect(namesIn(folder)).toEqual([]);
  });
});
