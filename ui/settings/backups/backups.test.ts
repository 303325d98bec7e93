import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyFileSync, existsSync, mkdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { closeDb, getDb } from '../../db';
import { Database } from '../../platform/sql';
import { createAutoBackup, createManualBackup, enforceRetention } from './backups';
import { liveFileState } from './liveFileCheck';
import {
  appDb,
  fallbackFolder,
  namesIn,
  readNotes,
  resetState,
  attachRecordedHost,
  writeDbFile,
  writeFileAt,
  type RecordedHost,
} from './testSupport';

describe('making copies and keeping one of each', () => {
  let recorded: RecordedHost;
  let logs: string[];

  beforeAll(async () => {
    recorded = await attachRecordedHost();
  });
  afterAll(async () => {
    await recorded.release();
  });
  beforeEach(async () => {
    await resetState(recorded.host);
    logs = [];
    const capture = (...args: unknown[]) => {
      logs.push(args.map(String).join(' '));
    };
    vi.spyOn(console, 'log').mockImplementation(capture);
    vi.spyOn(console, 'warn').mockImplementation(capture);
    vi.spyOn(console, 'error').mockImplementation(capture);
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  // Each case: the folder before (name and file time), what runs, and the folder after. NEW
  // stands for the copy just made. File times deliberately contradict the names: retention goes
  // by the time in the name, which is when the copy was made.
  const cases: Array<{
    title: string;
    before: Array<[name: string, mtime: string]>;
    run: 'auto' | 'manual' | 'retention';
    after: string[];
  }> = [
    {
      title: 'a new automatic copy replaces older automatic and manual ones',
      before: [
        ['app.db.auto-2025-01-01T10-00-00-000Z.db', '2025-01-01T10:00:00Z'],
        ['app.db.manual-2025-02-01T10-00-00-000Z.db', '2025-02-01T10:00:00Z'],
      ],
      run: 'auto',
      after: ['NEW'],
    },
    {
      title: 'the newest pre-restore copy stays next to a new manual copy',
      before: [
        ['app.db.pre-restore-2025-01-01T10-00-00-000Z.db', '2030-01-01T00:00:00Z'],
        ['app.db.pre-restore-2025-02-01T10-00-00-000Z.db', '2020-01-01T00:00:00Z'],
        ['app.db.auto-2025-03-01T10-00-00-000Z.db', '2030-01-01T00:00:00Z'],
      ],
      run: 'manual',
      after: ['NEW', 'app.db.pre-restore-2025-02-01T10-00-00-000Z.db'],
    },
    {
      title: 'the time in the name wins over a file time carried over by a copy',
      before: [
        ['app.db.auto-2025-03-01T10-00-00-000Z.db', '2020-01-01T00:00:00Z'],
        ['app.db.manual-2025-01-01T10-00-00-000Z.db', '2030-01-01T00:00:00Z'],
        ['app.db.auto-2025-02-01T10-00-00-000Z.db', '2029-01-01T00:00:00Z'],
        ['app.db.pre-restore-2025-01-05T10-00-00-000Z.db', '2030-01-01T00:00:00Z'],
        ['app.db.pre-restore-2025-01-06T10-00-00-000Z.db', '2020-01-01T00:00:00Z'],
      ],
      run: 'retention',
      after: [
        'app.db.auto-2025-03-01T10-00-00-000Z.db',
        'app.db.pre-restore-2025-01-06T10-00-00-000Z.db',
      ],
    },
    {
      title: 'copies of earlier versions count as regular copies',
      before: [
        ['app.db.backup-2025-05-01T10-00-00-000Z.db', '2020-01-01T00:00:00Z'],
        ['app.db.backup-2025-01-01T10-00-00-000Z.db', '2030-01-01T00:00:00Z'],
        ['app.db.auto-2025-04-01T10-00-00-000Z.db', '2030-01-01T00:00:00Z'],
        // Without a time stamp in its name: the oldest of all.
        ['app.db.backup-1700000000000.db', '2031-01-01T00:00:00Z'],
      ],
      run: 'retention',
      after: ['app.db.backup-2025-05-01T10-00-00-000Z.db'],
    },
    {
      title: 'the copy just made is kept even when another name says it is newer',
      before: [
        ['app.db.auto-2999-01-01T00-00-00-000Z.db', '2999-01-01T00:00:00Z'],
        ['app.db.backup-2998-01-01T00-00-00-000Z.db', '2000-01-01T00:00:00Z'],
      ],
      run: 'manual',
      after: ['NEW'],
    },
    {
      title: 'files that are not copies are never touched',
      before: [
        ['app.db', '2020-01-01T00:00:00Z'],
        ['notes.db', '2020-01-01T00:00:00Z'],
        ['app.db.auto-2025-01-01T10-00-00-000Z.txt', '2020-01-01T00:00:00Z'],
        ['app.db.auto-2025-01-01T10-00-00-000Z.db', '2020-01-01T00:00:00Z'],
      ],
      run: 'auto',
      after: ['NEW', 'app.db', 'app.db.auto-2025-01-01T10-00-00-000Z.txt', 'itunes', 'notes.db'],
    },
  ];

  it.each(cases)('$title', async ({ before, run, after }) => {
    const folder = fallbackFolder(recorded.host);
    mkdirSync(join(folder, 'itunes'), { recursive: true });
    writeFileSync(join(folder, 'itunes', 'app.db.auto-2020-01-01T00-00-00-000Z.db'), 'x');
    for (const [name, mtime] of before) writeFileAt(join(folder, name), name, mtime);
    await writeDbFile(appDb(recorded.host), ['actual']);

    let made: string | null = null;
    if (run === 'auto') made = await createAutoBackup();
    else if (run === 'manual') made = await createManualBackup();
    else await enforceRetention();

    const expected = after.map((name) => (name === 'NEW' ? basename(made ?? 'NEW') : name));
    if (!expected.includes('itunes')) expected.push('itunes');
    expect(namesIn(folder)).toEqual(expected.sort());
    // The subfolder is never looked into.
    expect(namesIn(join(folder, 'itunes'))).toEqual(['app.db.auto-2020-01-01T00-00-00-000Z.db']);
    if (made !== null) {
      expect(basename(made)).toMatch(
        run === 'auto'
          ? /^app\.db\.auto-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.[0-9a-f]{12}\.db$/
          : /^app\.db\.manual-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.[0-9a-f]{12}\.db$/,
      );
      expect(await readNotes(made)).toEqual(['actual']);
    }
    expect(logs.filter((l) => l.includes('retención'))).toEqual([]);
  });

  it('copies what is still in the write-ahead log of the open connection', async () => {
    const db = await getDb();
    await db.execute('CREATE TABLE nota (texto TEXT)');
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['en el registro']);
    const wal = appDb(recorded.host) + '-wal';
    expect(statSync(wal).size).toBeGreaterThan(0);

    // The main file alone does not hold the committed change yet: a plain copy would miss it.
    const plain = join(recorded.host.dataDir, 'plain-copy.db');
    copyFileSync(appDb(recorded.host), plain);
    const plainDb = await Database.load('sqlite:' + plain);
    expect(
      await plainDb.select("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'nota'"),
    ).toEqual([{ n: 0 }]);
    await plainDb.close();

    const auto = await createAutoBackup();
    expect(auto).not.toBeNull();
    expect(await readNotes(auto!)).toEqual(['en el registro']);

    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['después']);
    const manual = await createManualBackup();
    expect(await readNotes(manual)).toEqual(['en el registro', 'después']);
    // The shared connection goes on working on the same file.
    expect(await getDb()).toBe(db);
    expect(await db.select('SELECT COUNT(*) AS n FROM nota')).toEqual([{ n: 2 }]);
    expect(logs.some((l) => l.includes('wal_checkpoint'))).toBe(false);
  });

  it('keeps the live file locked, with its log, through every copy', async () => {
    const db = await getDb();
    await db.execute('CREATE TABLE nota (texto TEXT)');
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['uno']);
    const live = appDb(recorded.host);
    const intact = { lockHolder: recorded.host.pid, walBefore: true, walAfter: true };
    expect(liveFileState(live)).toEqual({ ...intact, notes: ['uno'] });

    const manual = await createManualBackup();
    expect(await readNotes(manual)).toEqual(['uno']);
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['dos']);
    // A second process sees every committed change and leaves the program's log alone.
    expect(liveFileState(live)).toEqual({ ...intact, notes: ['uno', 'dos'] });
    const auto = await createAutoBackup();
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['tres']);
    expect(liveFileState(live)).toEqual({ ...intact, notes: ['uno', 'dos', 'tres'] });
    // The automatic copy's retention has removed the manual one.
    expect(await readNotes(auto!)).toEqual(['uno', 'dos']);
    // No plain file call reached the live file.
    const touched = recorded.requests.filter(
      (r) => r.channel === 'invoke' && JSON.stringify(r.payload).includes(JSON.stringify(live)),
    );
    expect(touched.map((r) => r.op).filter((op) => op !== 'file_exists')).toEqual([]);
  });

  it('leaves a closed connection closed and copies the complete file', async () => {
    const db = await getDb();
    await db.execute('CREATE TABLE nota (texto TEXT)');
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['guardado']);
    // The catalogue download closes the connection before its copy, then replaces the file.
    await closeDb();
    const loadsBefore = recorded.requests.filter((r) => r.channel === 'sql' && r.op === 'load').length;

    const auto = await createAutoBackup();
    expect(recorded.requests.filter((r) => r.channel === 'sql' && r.op === 'load').length).toBe(
      loadsBefore,
    );
    expect(logs).toContain(`[dbBackup] Backup creado: ${auto}`);
    expect(await readNotes(auto!)).toEqual(['guardado']);
  });

  it('makes no automatic copy without a database, and never throws', async () => {
    const folder = fallbackFolder(recorded.host);
    expect(await createAutoBackup()).toBeNull();
    expect(existsSync(folder)).toBe(false);
    expect(existsSync(appDb(recorded.host))).toBe(false);

    // A file where the folder should be: the copy fails and is reported as nothing.
    await writeDbFile(appDb(recorded.host), ['actual']);
    writeFileSync(folder, 'not a folder');
    expect(await createAutoBackup()).toBeNull();
    expect(logs.some((l) => l.startsWith('[dbBackup] Backup falló (no bloquea el sync):'))).toBe(true);
  });

  it('throws when a manual copy cannot be made', async () => {
    // No database: nothing to copy, and none is created.
    await expect(createManualBackup()).rejects.toMatch(/os error 2/);
    expect(existsSync(appDb(recorded.host))).toBe(false);
    expect(namesIn(fallbackFolder(recorded.host))).toEqual([]);

    await writeDbFile(appDb(recorded.host), ['actual']);
    rmSync(fallbackFolder(recorded.host), { recursive: true });
    writeFileSync(fallbackFolder(recorded.host), 'not a folder');
    await expect(createManualBackup()).rejects.toMatch(/os error/);
  });
});
