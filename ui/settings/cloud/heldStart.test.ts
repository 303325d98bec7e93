// A start whose automatic backup is held (the server holds another computer's backup) comes again
// at every start until the user acts. Its local copy may replace only an earlier automatic copy:
// the copy made by hand stays through the first held start, the next ones, a restart, a copy that
// fails half-way, and the starts of another data folder sharing the backups folder. When no copy
// could be made, the notice says so. Two profiles (each a headless host on a data folder of its
// own) share one music root, against the development server.
import { mkdtempSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { controlOf } from '../../account/testSupport';
import { Store } from '../../platform/store';
import { useHeldBackupNotice } from '../../shell/heldBackupNotice';
import { startDevServer, type DevServer } from '../../../tools/devserver/server';
import { createManualBackup, dataFolderId } from '../backups';
import { leaveOutOtherStartTasks, startOnce as start } from '../../shell/startup/testSupport';
import { logIn, readNotesOf, writeNotesDb } from './testSupport';
import { setMusicRootOf, startTwoProfiles, type Profile, type TwoProfiles } from './twoProfiles';

const EMAIL = 'ana@kirelda.test';

describe('a held start and the copies made by hand', () => {
  let server: DevServer;
  let profiles: TwoProfiles;
  let root: string;
  let shared: string;
  const ids = new Map<Profile, string>();
  const control = <T>(name: string, body?: unknown) => controlOf<T>(server.origin, name, body);
  const uploads = async () =>
    (await control<Array<{ path: string }>>('log')).filter((e) => e.path === 'v1/backup-desktop/upload').length;
  /** The copies in the shared backups folder that `p` made, by kind: [manual, auto]. */
  const copiesOf = (p: Profile) => {
    const own = readdirSync(shared).filter((n) => n.endsWith(`.${ids.get(p)}.db`));
    return {
      manual: own.filter((n) => n.startsWith('app.db.manual-')),
      auto: own.filter((n) => n.startsWith('app.db.auto-')),
    };
  };

  beforeAll(async () => {
    server = await startDevServer();
    profiles = await startTwoProfiles(server.origin);
    root = mkdtempSync(join(tmpdir(), 'kir-held-music-'));
    shared = join(root, 'Backup');
    await profiles.atEach(async (p) => {
      await logIn(server.origin, EMAIL);
      await writeNotesDb(join(p.dataDir, 'app.db'), [`datos de ${p.name}`]);
      await setMusicRootOf(p, root);
      ids.set(p, (await dataFolderId())!);
    });
  });
  afterAll(async () => {
    await profiles.stop();
    await server.close();
    rmSync(root, { recursive: true, force: true });
  });
  beforeEach(leaveOutOtherStartTasks);

  it('keeps the manual copy through every held start, and tells a copy that could not be made', async () => {
    const { a, b } = profiles;
    // A sends the first backup; from then on every start of B is held.
    await profiles.use(a);
    await start();
    expect(await uploads()).toBe(1);

    // B's user copies by hand (before an import, say), then goes on working.
    await profiles.use(b);
    const manual = (await createManualBackup()).split('/').at(-1)!;
    await writeNotesDb(join(b.dataDir, 'app.db'), ['datos de b, más tarde']);

    // The first held start, the next one, and one after a restart: each leaves the manual copy and
    // one automatic copy, the newest, holding the data of that start.
    let previousAuto: string | undefined;
    for (const round of ['first', 'second', 'after a restart']) {
      if (round === 'after a restart') await profiles.restart(b);
      await start();
      expect(await uploads(), round).toBe(1);
      expect(useHeldBackupNotice.getState(), round).toMatchObject({ visible: true, localCopy: 'made' });
      const { manual: manuals, auto } = copiesOf(b);
      expect(manuals, round).toEqual([manual]);
      expect(auto, round).toHaveLength(1);
      expect(auto[0], round).not.toBe(previousAuto);
      previousAuto = auto[0];
      expect(await readNotesOf(join(shared, manual)), round).toEqual(['datos de b']);
      expect(await readNotesOf(join(shared, auto[0])), round).toEqual(['datos de b, más tarde']);
    }

    // The copy fails half-way (a file stands where the "Backup" folder should be): the notice says
    // that no copy holds this computer's data, and nothing was deleted.
    renameSync(shared, `${shared}.aparte`);
    writeFileSync(shared, 'no es una carpeta');
    try {
      await start();
      expect(useHeldBackupNotice.getState()).toMatchObject({ visible: true, localCopy: 'failed' });
    } finally {
      rmSync(shared, { force: true });
      renameSync(`${shared}.aparte`, shared);
    }
    expect(copiesOf(b)).toEqual({ manual: [manual], auto: [previousAuto] });

    // Another data folder on the same backups folder: A, behind B once B's backup is the server's,
    // is held too; its held start leaves B's copies and its own manual copy alone.
    await control('backup-put', { email: EMAIL, base64: Buffer.from('respaldo de b').toString('base64') });
    await profiles.use(a);
    // A month later for A, whose own backup date is then 721 hours old: due, and held.
    await (await Store.load('config.json')).set('lastCloudBackupAt', new Date(Date.now() - 721 * 3_600_000).toISOString());
    const manualOfA = (await createManualBackup()).split('/').at(-1)!;
    await start();
    expect(useHeldBackupNotice.getState()).toMatchObject({ visible: true, localCopy: 'made' });
    expect(copiesOf(a).manual).toEqual([manualOfA]);
    expect(copiesOf(a).auto).toHaveLength(1);
    expect(copiesOf(b)).toEqual({ manual: [manual], auto: [previousAuto] });

    // A start that is not held and cannot upload keeps the ordinary rule: its automatic copy is
    // the one regular copy left of its folder. B's copies stay as they are.
    await control('reset');
    await logIn(server.origin, EMAIL);
    await (await Store.load('config.json')).delete('lastCloudBackupAt');
    await control('refuse', { path: 'v1/backup-desktop/upload', status: 500 });
    await start();
    expect(useHeldBackupNotice.getState().visible).toBe(false);
    expect(copiesOf(a).manual).toEqual([]);
    expect(copiesOf(a).auto).toHaveLength(1);
    expect(copiesOf(b)).toEqual({ manual: [manual], auto: [previousAuto] });
  });
});
