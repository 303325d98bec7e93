// The server backup through the headless host against the development server: upload, status,
// download and restore, the archive's checks, the 720-hour rule and the resume of a restore.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startAccountHarness, type AccountHarness } from '../../account/testSupport';
import { getDb } from '../../db';
import { invoke } from '../../platform/invoke';
import { setTransport } from '../../platform/transport';
import { listBackups } from '../backups';
import { liveFileState } from '../backups/liveFileCheck';
import { reloadInterface } from '../backups/reloadInterface';
import {
  AUTO_BACKUP_INTERVAL_MS,
  DAMAGED_DB_IN_ARCHIVE,
  NO_CLOUD_BACKUP,
  autoBackupHold,
  NO_DB_IN_ARCHIVE,
  getCloudBackupStatus,
  needsAutoCloudBackup,
  readRestoreState,
  restoreBackupFromCloud,
  resumeCloudRestore,
  uploadBackupToCloud,
  writeRestoreState,
} from '.';
import { clearDataFolder, logIn, readConfig, readNotesOf, writeConfig, writeNotesDb } from './testSupport';

// There is no window in these tests: the reload that ends a restore is only counted.
vi.mock('../backups/reloadInterface', () => ({ reloadInterface: vi.fn() }));

const EMAIL = 'ana@kirelda.test';

describe('server backup', () => {
  let harness: AccountHarness;
  let dataDir: string;
  const file = (...names: string[]) => join(dataDir, ...names);

  beforeAll(async () => {
    harness = await startAccountHarness();
    dataDir = harness.host.dataDir;
    mkdirSync(dataDir, { recursive: true });
  });
  afterAll(() => harness.stop());
  beforeEach(async () => {
    await clearDataFolder(dataDir);
    await harness.control('reset');
    await harness.clearAuth();
    await logIn(harness.devServer.origin, EMAIL);
    await writeNotesDb(file('app.db'), ['respaldada']);
    await writeConfig(dataDir, { appTheme: { mode: 'dark' }, musicBasePath: '' });
    vi.mocked(reloadInterface).mockClear();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  /** The archive the server holds for the account, unpacked: the entry names. */
  async function serverArchive(): Promise<{ names: string[]; folder: string; filename: string }> {
    const stored = await harness.control<{ has_backup: boolean; base64: string; filename: string }>('backup', { email: EMAIL });
    expect(stored.has_backup).toBe(true);
    const zip = file('server-copy.zip');
    writeFileSync(zip, Buffer.from(stored.base64, 'base64'));
    const folder = file('server-copy');
    const names = await invoke<string[]>('unzip_file', { src: zip, dstDir: folder });
    return { names, folder, filename: stored.filename };
  }

  /** Puts an archive packed from these {name: path} on the server as the account's backup. */
  async function putArchive(entries: Array<{ src: string; name: string }>, fecha_backup?: string): Promise<void> {
    const zip = file('made.zip');
    await invoke('zip_files', { sources: entries, dst: zip });
    await harness.control('backup-put', { email: EMAIL, base64: readFileSync(zip).toString('base64'), fecha_backup });
  }

  it('uploads the database and the settings, answers the status and keeps the date', async () => {
    expect(await getCloudBackupStatus()).toEqual({ has_backup: false });
    const data = await uploadBackupToCloud();

    expect(typeof data.fecha_backup).toBe('string');
    expect(readConfig(dataDir)?.lastCloudBackupAt).toBe(data.fecha_backup);
    expect(existsSync(file('cloud_backup.tmp.zip'))).toBe(false);
    const status = await getCloudBackupStatus();
    expect(status).toMatchObject({ has_backup: true, fecha_backup: data.fecha_backup });
    expect(typeof status.size_mb).toBe('number');

    const archive = await serverArchive();
    expect(archive.names).toEqual(['app.db', 'config.json']);
    expect(archive.filename).toBe('dbBackup_1041_Desktop.zip');
    expect(await readNotesOf(join(archive.folder, 'app.db'))).toEqual(['respaldada']);
    expect(JSON.parse(readFileSync(join(archive.folder, 'config.json'), 'utf8')).appTheme).toEqual({ mode: 'dark' });
  });

  it('packs a copy that SQLite made, leaving the live file locked and its log in place', async () => {
    const db = await getDb();
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['en el registro']);
    await uploadBackupToCloud();
    await db.execute('INSERT INTO nota (texto) VALUES ($1)', ['después']);

    expect(liveFileState(file('app.db'))).toEqual({
      lockHolder: harness.host.pid,
      walBefore: true,
      walAfter: true,
      notes: ['respaldada', 'en el registro', 'después'],
    });
    const archive = await serverArchive();
    expect(await readNotesOf(join(archive.folder, 'app.db'))).toEqual(['respaldada', 'en el registro']);
    expect(existsSync(file('cloud_backup.tmp.db'))).toBe(false);
  });

  it('a refused upload throws, leaves no archive and keeps the last date', async () => {
    await writeConfig(dataDir, { lastCloudBackupAt: '2026-01-01T00:00:00Z' });
    await harness.control('refuse', { path: 'v1/backup-desktop/upload', status: 503 });
    await expect(uploadBackupToCloud()).rejects.toThrow(/^Error al subir backup: 503 /);
    expect(existsSync(file('cloud_backup.tmp.zip'))).toBe(false);
    expect(readConfig(dataDir)?.lastCloudBackupAt).toBe('2026-01-01T00:00:00Z');
  });

  it('restores the database and the settings as they were uploaded, and records the backup restored', async () => {
    const sent = await uploadBackupToCloud();
    await writeNotesDb(file('app.db'), ['cambiada']);
    await writeConfig(dataDir, { appTheme: { mode: 'light' } });

    await restoreBackupFromCloud();

    expect(reloadInterface).toHaveBeenCalledTimes(1);
    expect(await readNotesOf(file('app.db'))).toEqual(['respaldada']);
    expect(readConfig(dataDir)?.appTheme).toEqual({ mode: 'dark' });
    // The archive's settings were packed before the upload stored its date, so they hold none:
    // the folder records the restored backup's own date, from which the 720 hours count again.
    expect(readConfig(dataDir)?.lastCloudBackupAt).toBe(sent.fecha_backup);
    expect(await autoBackupHold()).toBeNull();
    // The key-value store reads the restored file: nothing earlier is saved back over it.
    const { Store } = await import('../../platform/store');
    expect(await (await Store.load('config.json')).get('appTheme')).toEqual({ mode: 'dark' });
    // The safety copy holds the database as it was before the restore.
    const copies = await listBackups();
    expect(copies.map((c) => c.kind)).toEqual(['pre-restore']);
    expect(await readNotesOf(copies[0].path)).toEqual(['cambiada']);
    for (const name of ['restore_state.json', 'cloud_restore.tmp.zip', 'cloud_restore_tmp', 'app.db.incoming']) {
      expect(existsSync(file(name)), name).toBe(false);
    }
  });

  it.each([
    ['no backup on the server', null, NO_CLOUD_BACKUP],
    ['the database under a folder', [{ name: 'backup/app.db', kind: 'db' }], NO_DB_IN_ARCHIVE],
    ['a database that is not SQLite', [{ name: 'app.db', kind: 'text' }], DAMAGED_DB_IN_ARCHIVE],
  ] as const)('refuses %s and replaces nothing', async (_title, entries, message) => {
    if (entries) {
      const db = file('source.db');
      await writeNotesDb(db, ['del archivo']);
      writeFileSync(file('source.txt'), 'no es una base');
      await putArchive(entries.map((e) => ({ name: e.name, src: e.kind === 'db' ? db : file('source.txt') })));
    }
    // Left by an earlier restore: must not be taken for this archive's files.
    mkdirSync(file('cloud_restore_tmp'), { recursive: true });
    await writeNotesDb(file('cloud_restore_tmp', 'app.db'), ['de antes']);

    await expect(restoreBackupFromCloud()).rejects.toThrow(message);

    expect(reloadInterface).not.toHaveBeenCalled();
    expect(await readNotesOf(file('app.db'))).toEqual(['respaldada']);
    expect(readConfig(dataDir)?.appTheme).toEqual({ mode: 'dark' });
    expect(await readRestoreState()).toBeNull();
    if (!entries) expect(existsSync(file('cloud_restore.tmp.zip'))).toBe(false);
  });

  it('an archive without settings leaves the current settings alone', async () => {
    const db = file('source.db');
    await writeNotesDb(db, ['solo base']);
    await putArchive([{ name: 'app.db', src: db }], '2026-02-01T10:00:00.000Z');
    await restoreBackupFromCloud();
    expect(await readNotesOf(file('app.db'))).toEqual(['solo base']);
    expect(readConfig(dataDir)?.appTheme).toEqual({ mode: 'dark' });
    expect(readConfig(dataDir)?.lastCloudBackupAt).toBe('2026-02-01T10:00:00.000Z');
  });

  it("records the restored backup's date over the one the archive's settings carry, also in a resume", async () => {
    // Another computer's archive: its settings carry the date of that computer's backup before.
    const db = file('source.db');
    await writeNotesDb(db, ['de la otra']);
    writeFileSync(file('other-config.json'), JSON.stringify({ appTheme: { mode: 'light' }, lastCloudBackupAt: '2025-11-01T08:00:00.000Z' }));
    const entries = [
      { name: 'app.db', src: db },
      { name: 'config.json', src: file('other-config.json') },
    ];
    await putArchive(entries, '2026-01-15T09:30:00.000Z');
    await writeConfig(dataDir, { lastCloudBackupAt: '2026-01-01T00:00:00.000Z' });

    await restoreBackupFromCloud();
    expect(readConfig(dataDir)).toEqual({ appTheme: { mode: 'light' }, lastCloudBackupAt: '2026-01-15T09:30:00.000Z' });
    expect(existsSync(file('cloud_restore.tmp.json'))).toBe(false);

    // A restore cut short after its marker: the unpacked files and the note stay, and the resume
    // records the same date once it has copied the files.
    await writeConfig(dataDir, { lastCloudBackupAt: '2026-01-01T00:00:00.000Z' });
    mkdirSync(file('cloud_restore_tmp'), { recursive: true });
    await writeNotesDb(file('cloud_restore_tmp', 'app.db'), ['reanudada']);
    writeFileSync(file('cloud_restore_tmp', 'config.json'), readFileSync(file('other-config.json')));
    writeFileSync(file('cloud_restore.tmp.json'), JSON.stringify({ fecha_backup: '2026-01-15T09:30:00.000Z' }));
    await writeRestoreState();
    expect(await resumeCloudRestore()).toBe('reloaded');
    expect(await readNotesOf(file('app.db'))).toEqual(['reanudada']);
    expect(readConfig(dataDir)?.lastCloudBackupAt).toBe('2026-01-15T09:30:00.000Z');
    expect(existsSync(file('cloud_restore.tmp.json'))).toBe(false);

    // When the status could not be read before the download, the folder records no backup: the
    // next due automatic backup is held rather than replacing one it may not hold.
    await writeConfig(dataDir, { lastCloudBackupAt: '2026-01-01T00:00:00.000Z' });
    await harness.control('refuse', { path: 'v1/backup-desktop/status', status: 500 });
    await restoreBackupFromCloud();
    expect(readConfig(dataDir)).toEqual({ appTheme: { mode: 'light' } });
  });

  it.each([
    ['no date', undefined, true],
    ['an empty date', '', true],
    ['a text that is no date', 'ayer', true],
    ['exactly 720 hours ago', 0, true],
    ['720 hours and a minute ago', 60_000, true],
    ['719 hours 59 minutes ago', -60_000, false],
    ['an hour ago', -(AUTO_BACKUP_INTERVAL_MS - 3_600_000), false],
  ] as const)('the automatic backup with %s', async (_title, offset, due) => {
    const now = Date.parse('2026-12-16T12:00:00.000Z');
    const last =
      typeof offset === 'number' ? new Date(now - AUTO_BACKUP_INTERVAL_MS - offset).toISOString() : offset;
    await writeConfig(dataDir, last === undefined ? {} : { lastCloudBackupAt: last });
    expect(await needsAutoCloudBackup(now)).toBe(due);
  });

  it('reads only a JSON status with a boolean has_backup: every other answer is an error, never "no backup"', async () => {
    const page = '<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>';
    const cases: Array<[string, Record<string, unknown>]> = [
      ['an error status', { status: 500 }],
      ['an HTML error page', { status: 502, html: page }],
      ['an HTML page with status 200', { status: 200, html: page }],
      ['JSON without data', { status: 200, body: { success: true } }],
      ['data without has_backup', { status: 200, body: { data: { fecha_backup: '2026-01-01' } } }],
      ['has_backup as a text', { status: 200, body: { data: { has_backup: 'false' } } }],
    ];
    for (const [title, fault] of cases) {
      await harness.control('refuse', { path: 'v1/backup-desktop/status', ...fault });
      await expect(getCloudBackupStatus(), title).rejects.toThrow(/^Error al consultar estado: /);
    }
    expect(await getCloudBackupStatus()).toEqual({ has_backup: false });
  });

  it('the automatic backup replaces only the backup this data folder last sent or restored', async () => {
    const mine = '2026-01-01T00:00:00.000Z';
    const cases: Array<{ title: string; last?: string; onServer?: string; fault?: Record<string, unknown>; hold: string | null }> = [
      { title: 'first start, nothing on the server', hold: null },
      { title: 'first start, a backup made elsewhere', onServer: mine, hold: 'server-has-foreign-backup' },
      { title: 'first start, status failing', fault: { status: 500 }, hold: 'status-unknown' },
      { title: 'first start, status as HTML', onServer: mine, fault: { status: 200, html: '<html></html>' }, hold: 'status-unknown' },
      { title: 'the server holds the one this folder sent', last: mine, onServer: mine, hold: null },
      { title: 'the same date written another way', last: '2026-01-01T00:00:00Z', onServer: mine, hold: null },
      { title: 'another computer sent a newer one since', last: mine, onServer: '2026-01-20T18:00:00.000Z', hold: 'server-has-foreign-backup' },
      { title: 'an older one than this folder sent', last: mine, onServer: '2025-12-01T00:00:00.000Z', hold: 'server-has-foreign-backup' },
      { title: 'the server lost the backup this folder sent', last: mine, hold: null },
      { title: 'a folder that sent before, status failing', last: mine, onServer: mine, fault: { status: 503 }, hold: 'status-unknown' },
    ];
    await writeNotesDb(file('source.db'), ['de otra computadora']);
    for (const c of cases) {
      await harness.control('reset');
      await logIn(harness.devServer.origin, EMAIL);
      await writeConfig(dataDir, c.last ? { lastCloudBackupAt: c.last } : {});
      if (c.onServer) await putArchive([{ name: 'app.db', src: file('source.db') }], c.onServer);
      if (c.fault) await harness.control('refuse', { path: 'v1/backup-desktop/status', ...c.fault });
      const hold = await autoBackupHold();
      expect(hold?.reason ?? null, c.title).toBe(c.hold);
      if (hold?.reason === 'server-has-foreign-backup') expect(hold.status.fecha_backup, c.title).toBe(c.onServer);
    }
  });

  it('a resume whose copy fails keeps the marker and the unpacked files and does not reload', async () => {
    mkdirSync(file('cloud_restore_tmp'), { recursive: true });
    writeFileSync(file('cloud_restore_tmp', 'app.db'), 'dañado');
    await writeRestoreState();

    expect(await resumeCloudRestore()).toBe('failed');

    expect(reloadInterface).not.toHaveBeenCalled();
    expect(await readRestoreState()).toBe(2);
    expect(existsSync(file('cloud_restore_tmp', 'app.db'))).toBe(true);
    expect(await readNotesOf(file('app.db'))).toEqual(['respaldada']);
  });

  it('a marker that cannot be removed causes one resume and no further reloads', async () => {
    mkdirSync(file('cloud_restore_tmp'), { recursive: true });
    await writeNotesDb(file('cloud_restore_tmp', 'app.db'), ['restaurada']);
    await writeRestoreState();
    // The one fake here: the file-system bridge refuses to remove the marker, as a locked file
    // would; nothing else is replaced.
    const marker = file('restore_state.json');
    setTransport((channel, payload) => {
      const fields = payload as { op?: string; path?: string };
      if (channel === 'fs' && fields.op === 'remove' && fields.path === marker) {
        return Promise.reject('Permission denied (os error 13)');
      }
      return harness.host.post(channel, payload);
    });
    try {
      expect(await resumeCloudRestore()).toBe('continued');
      expect(await readNotesOf(file('app.db'))).toEqual(['restaurada']);
      expect(existsSync(file('cloud_restore_tmp'))).toBe(false);
      // The next start finds the marker again but nothing to copy: it goes on without a reload.
      expect(await readRestoreState()).toBe(2);
      expect(await resumeCloudRestore()).toBe('continued');
      expect(reloadInterface).not.toHaveBeenCalled();
    } finally {
      setTransport(harness.host.post);
    }
    expect(await resumeCloudRestore()).toBe('continued');
    expect(await readRestoreState()).toBeNull();
  });
});
