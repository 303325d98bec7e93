// A database where most rows were deleted: SQLite keeps the file's size and zeroes the freed
// pages, so its archive is tiny beside what it unpacks to. Backed up to the server and locally,
// it must come back from both as it was.
import { mkdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startAccountHarness, type AccountHarness } from '../../account/testSupport';
import { closeDb } from '../../db';
import { Database } from '../../platform/sql';
import { createManualBackup, restoreFromBackup } from '../backups';
import { reloadInterface } from '../backups/reloadInterface';
import { restoreBackupFromCloud, uploadBackupToCloud } from '.';
import { clearDataFolder, logIn, readNotesOf, writeConfig, writeNotesDb } from './testSupport';

vi.mock('../backups/reloadInterface', () => ({ reloadInterface: vi.fn() }));

describe('a database of mostly freed pages', () => {
  let harness: AccountHarness;
  let dataDir: string;
  const appDb = () => join(dataDir, 'app.db');

  beforeAll(async () => {
    harness = await startAccountHarness();
    dataDir = harness.host.dataDir;
    mkdirSync(dataDir, { recursive: true });
  });
  afterAll(() => harness.stop());
  beforeEach(async () => {
    await clearDataFolder(dataDir);
    await harness.control('reset');
    await logIn(harness.devServer.origin);
    await writeConfig(dataDir, {});
    vi.mocked(reloadInterface).mockClear();
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });

  /** About 9 MB of rows, all but two deleted: the file keeps its pages, zeroed. */
  async function writeMostlyDeletedDb(): Promise<void> {
    await writeNotesDb(appDb(), ['queda', 'también']);
    const db = await Database.load('sqlite:' + appDb());
    try {
      await db.execute('PRAGMA secure_delete = ON');
      await db.execute('CREATE TABLE relleno (datos BLOB)');
      await db.execute(
        'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) INSERT INTO relleno SELECT randomblob(1000) FROM n',
      );
      await db.execute('DELETE FROM relleno');
      await db.select('PRAGMA wal_checkpoint(TRUNCATE)');
    } finally {
      await db.close();
    }
    expect(statSync(appDb()).size).toBeGreaterThan(9_000_000);
  }

  it('comes back from the server and from a local copy', async () => {
    await writeMostlyDeletedDb();
    const copy = await createManualBackup();
    await uploadBackupToCloud();

    await writeNotesDb(appDb(), ['cambiada']);
    await restoreBackupFromCloud();
    expect(await readNotesOf(appDb())).toEqual(['queda', 'también']);

    await closeDb();
    await writeNotesDb(appDb(), ['cambiada otra vez']);
    await restoreFromBackup(copy);
    expect(await readNotesOf(appDb())).toEqual(['queda', 'también']);
    expect(reloadInterface).toHaveBeenCalledTimes(2);
  }, 120_000);
});
