import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Store } from '../../platform/store';
import { createManualBackup, listBackups, openBackupsFolder } from './backups';
import { getBackupsFolder } from './backupsFolder';
import { setTransport } from '../../platform/transport';
import {
  appDb,
  fallbackFolder,
  namesIn,
  resetState,
  setMusicRoot,
  attachRecordedHost,
  writeDbFile,
  writeFileAt,
  type RecordedHost,
} from './testSupport';

const FALLBACK_WARNING = '[backupRestore] carpeta de música no disponible → fallback appData/backups';

describe('backups folder, listing and opening', () => {
  let recorded: RecordedHost;
  let warnings: string[];
  let musicRoot: string;

  beforeAll(async () => {
    recorded = await attachRecordedHost();
    musicRoot = join(recorded.host.dataDir, '..', 'music');
  });
  afterAll(async () => {
    await recorded.release();
  });
  beforeEach(async () => {
    await resetState(recorded.host);
    rmSync(musicRoot, { recursive: true, force: true });
    warnings = [];
    vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => {
      warnings.push(args.map(String).join(' '));
    });
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    { title: 'no music root set', root: undefined, made: [], expected: 'fallback' },
    { title: 'a music root of blanks', root: '   ', made: [], expected: 'fallback' },
    { title: 'a stored music root that no longer exists', root: 'MUSIC', made: [], expected: 'fallback' },
    { title: 'a music root without a Backup folder', root: 'MUSIC', made: ['MUSIC'], expected: 'music' },
    {
      title: 'a music root with a Backup folder',
      root: 'MUSIC',
      made: ['MUSIC', 'MUSIC/Backup'],
      expected: 'music',
    },
    { title: 'a music root with a trailing separator', root: 'MUSIC/', made: ['MUSIC'], expected: 'music' },
  ])('chooses the folder with $title', async ({ root, made, expected }) => {
    const expand = (text: string) => text.replace('MUSIC', musicRoot);
    for (const folder of made) mkdirSync(expand(folder), { recursive: true });
    await setMusicRoot(root === undefined ? undefined : expand(root));

    const folder = await getBackupsFolder();
    if (expected === 'music') {
      expect(folder).toBe(join(musicRoot, 'Backup'));
      expect(warnings).toEqual([]);
    } else {
      expect(folder).toBe(fallbackFolder(recorded.host));
      expect(warnings).toEqual([FALLBACK_WARNING]);
    }

    // Listing never creates the folder; a copy does, in the chosen place.
    const hadFolder = existsSync(folder);
    expect(await listBackups()).toEqual([]);
    expect(existsSync(folder)).toBe(hadFolder);
    await writeDbFile(appDb(recorded.host), ['uno']);
    const copy = await createManualBackup();
    expect(join(copy, '..')).toBe(folder);
    expect(namesIn(folder)).toEqual([copy.slice(folder.length + 1)]);
  });

  it('asks for a stored music root the host does not let it write before a manual copy', async () => {
    const cases: Array<{ name: string; confirm: boolean }> = [
      { name: 'the user confirms the root', confirm: true },
      { name: 'the user cancels the dialog', confirm: false },
    ];
    for (const c of cases) {
      await resetState(recorded.host);
      // A root outside the data folder, stored without the folder dialog (as a settings file
      // restored from the server holds it).
      const stored = mkdtempSync(join(tmpdir(), 'kir-raiz-backups-'));
      await (await Store.load('config.json')).set('musicBasePath', stored);
      await writeDbFile(appDb(recorded.host), ['uno']);
      await recorded.host.scriptDialogs([{ ok: c.confirm ? stored : null }]);
      const copy = await createManualBackup();
      const folder = c.confirm ? join(stored, 'Backup') : fallbackFolder(recorded.host);
      expect(join(copy, '..'), c.name).toBe(folder);
      expect(namesIn(folder), c.name).toEqual([copy.slice(folder.length + 1)]);
      rmSync(stored, { recursive: true, force: true });
    }
  });

  it('lists only copies, with their fields, newest first', async () => {
    const folder = fallbackFolder(recorded.host);
    mkdirSync(join(folder, 'itunes'), { recursive: true });
    writeFileAt(
      join(folder, 'app.db.auto-2025-03-01T10-00-00-000Z.db'),
      'a'.repeat(3),
      '2025-03-01T10:00:00.500Z',
    );
    writeFileAt(
      join(folder, 'app.db.manual-2025-02-01T10-00-00-000Z.db'),
      'm'.repeat(5),
      '2025-02-01T10:00:01.000Z',
    );
    writeFileAt(
      join(folder, 'app.db.pre-restore-2025-04-01T10-00-00-000Z.db'),
      'p',
      '2025-04-01T10:00:00.000Z',
    );
    writeFileAt(
      join(folder, 'app.db.backup-2024-01-01T00-00-00-000Z.db'),
      '',
      '2024-01-01T00:00:00.000Z',
    );
    // Not copies: the database's own name, other ".db" files, other endings, folders, links to
    // nothing.
    writeFileSync(join(folder, 'app.db'), 'x');
    writeFileSync(join(folder, 'notes.db'), 'x');
    writeFileSync(join(folder, 'app.db.auto-2025-05-01T10-00-00-000Z.txt'), 'x');
    mkdirSync(join(folder, 'app.db.auto-2025-06-01T10-00-00-000Z.db'));
    symlinkSync(join(folder, 'missing'), join(folder, 'app.db.manual-2025-07-01T10-00-00-000Z.db'));

    expect(await listBackups()).toEqual([
      {
        name: 'app.db.pre-restore-2025-04-01T10-00-00-000Z.db',
        path: join(folder, 'app.db.pre-restore-2025-04-01T10-00-00-000Z.db'),
        kind: 'pre-restore',
        sizeBytes: 1,
        createdAt: '2025-04-01T10:00:00.000Z',
        // The data folder's own backups folder: every copy there is this folder's.
        origin: 'own',
      },
      {
        name: 'app.db.auto-2025-03-01T10-00-00-000Z.db',
        path: join(folder, 'app.db.auto-2025-03-01T10-00-00-000Z.db'),
        kind: 'auto',
        sizeBytes: 3,
        createdAt: '2025-03-01T10:00:00.500Z',
        origin: 'own',
      },
      {
        name: 'app.db.manual-2025-02-01T10-00-00-000Z.db',
        path: join(folder, 'app.db.manual-2025-02-01T10-00-00-000Z.db'),
        kind: 'manual',
        sizeBytes: 5,
        createdAt: '2025-02-01T10:00:01.000Z',
        origin: 'own',
      },
      {
        name: 'app.db.backup-2024-01-01T00-00-00-000Z.db',
        path: join(folder, 'app.db.backup-2024-01-01T00-00-00-000Z.db'),
        kind: 'legacy',
        sizeBytes: 0,
        createdAt: '2024-01-01T00:00:00.000Z',
        origin: 'own',
      },
    ]);
  });

  it('lists a copy whose file information cannot be read without size and time', async () => {
    const folder = fallbackFolder(recorded.host);
    mkdirSync(folder, { recursive: true });
    const unreadable = 'app.db.auto-2025-01-01T00-00-00-000Z.db';
    writeFileAt(join(folder, unreadable), 'abc', '2025-01-01T00:00:00.000Z');
    writeFileAt(
      join(folder, 'app.db.manual-2026-01-01T00-00-00-000Z.db'),
      'abc',
      '2026-01-01T00:00:00.000Z',
    );
    // A file that the folder listing shows but whose information then fails cannot be made on
    // purpose on a local disk (the tests run as root), so that one answer is faked here.
    setTransport((channel, payload) => {
      const fields = payload as { op?: string; path?: string };
      if (channel === 'fs' && fields.op === 'stat' && fields.path?.endsWith(unreadable)) {
        return Promise.reject('Input/output error (os error 5)');
      }
      return recorded.transport(channel, payload);
    });
    try {
      const entries = await listBackups();
      // The name sorts among the times: a letter comes after every digit, so it comes first.
      expect(entries.map((e) => [e.name, e.sizeBytes, e.createdAt])).toEqual([
        [unreadable, 0, ''],
        ['app.db.manual-2026-01-01T00-00-00-000Z.db', 3, '2026-01-01T00:00:00.000Z'],
      ]);
    } finally {
      setTransport(recorded.transport);
    }
  });

  it('gives an empty list for a missing or unreadable folder', async () => {
    expect(await listBackups()).toEqual([]);
    expect(existsSync(fallbackFolder(recorded.host))).toBe(false);
    writeFileSync(fallbackFolder(recorded.host), 'a file where the folder should be');
    expect(await listBackups()).toEqual([]);
  });

  it('opens the folder, creating it first, and fails when it cannot be created', async () => {
    mkdirSync(musicRoot, { recursive: true });
    await setMusicRoot(musicRoot);
    const before = (await recorded.host.openerCalls()).length;
    await openBackupsFolder();
    expect(existsSync(join(musicRoot, 'Backup'))).toBe(true);
    expect((await recorded.host.openerCalls()).slice(before)).toEqual([
      { op: 'open_path', path: join(musicRoot, 'Backup') },
    ]);

    rmSync(join(musicRoot, 'Backup'), { recursive: true });
    writeFileSync(join(musicRoot, 'Backup'), 'a file where the folder should be');
    await expect(openBackupsFolder()).rejects.toMatch(/os error/);
    expect((await recorded.host.openerCalls()).length).toBe(before + 1);
  });
});
