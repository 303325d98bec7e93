// One account on two computers, against the development server: two profiles (each a headless
// host on a data folder of its own) run the start-up's automatic backup through its whole life.
// The first start of a second computer holds it (nothing sent, a local copy, the notice); a
// restore there makes the next due start send again; a month later the computer left idle does
// not replace the newer backup of the one in daily use; and a folder's own backup 720 hours old
// is sent, as before. Only the start-up's other tasks (counters, received sessions) are left out.
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { controlOf } from '../../account/testSupport';
import { useHeldBackupNotice } from '../../shell/heldBackupNotice';
import { useToastStore } from '../../shell/toast';
import { Store } from '../../platform/store';
import { startDevServer, type DevServer } from '../../../tools/devserver/server';
import { dataFolderId } from '../backups';
import { reloadInterface } from '../backups/reloadInterface';
import { restoreBackupFromCloud } from '.';
import { leaveOutOtherStartTasks, startOnce as start, type ServerBackup } from '../../shell/startup/testSupport';
import { logIn, readConfig, readNotesOf, writeConfig, writeNotesDb } from './testSupport';
import { startTwoProfiles, type Profile, type TwoProfiles } from './twoProfiles';

vi.mock('../backups/reloadInterface', () => ({ reloadInterface: vi.fn() }));

const EMAIL = 'ana@kirelda.test';
const HOUR = 3_600_000;

describe('one account on two computers', () => {
  let server: DevServer;
  let profiles: TwoProfiles;
  const control = <T>(name: string, body?: unknown) => controlOf<T>(server.origin, name, body);
  const serverBackup = () => control<ServerBackup>('backup', { email: EMAIL });
  const uploads = async () =>
    (await control<Array<{ path: string }>>('log')).filter((e) => e.path === 'v1/backup-desktop/upload').length;
  const last = (p: Profile) => readConfig(p.dataDir)?.lastCloudBackupAt;
  const autoCopies = (p: Profile) => {
    const folder = join(p.dataDir, 'backups');
    return existsSync(folder) ? readdirSync(folder).filter((n) => n.startsWith('app.db.auto-')) : [];
  };
  async function setLast(value: string): Promise<void> {
    await (await Store.load('config.json')).set('lastCloudBackupAt', value);
  }
  /** The server's backup, unchanged, dated `hours` earlier: as if that much time had passed. */
  async function ageServerBackup(hours: number): Promise<string> {
    const stored = await serverBackup();
    const fecha = new Date(Date.parse(stored.fecha_backup!) - hours * HOUR).toISOString();
    await control('backup-put', { email: EMAIL, base64: stored.base64, fecha_backup: fecha });
    return fecha;
  }

  beforeAll(async () => {
    server = await startDevServer();
    profiles = await startTwoProfiles(server.origin);
    await profiles.atEach(async (p) => {
      await logIn(server.origin, EMAIL);
      await writeNotesDb(join(p.dataDir, 'app.db'), [`datos de ${p.name}`]);
      await writeConfig(p.dataDir, { appTheme: { mode: p.name === 'a' ? 'dark' : 'light' } });
    });
  });
  afterAll(async () => {
    await profiles.stop();
    await server.close();
  });
  beforeEach(leaveOutOtherStartTasks);

  it('never replaces a backup that the folder did not send or restore, and goes on after a restore', async () => {
    const { a, b } = profiles;

    // A, the computer in daily use, starts first with nothing on the server: it sends.
    await profiles.use(a);
    await start();
    expect(await uploads()).toBe(1);
    const fromA = await serverBackup();
    expect(last(a)).toBe(fromA.fecha_backup);
    expect(useHeldBackupNotice.getState().visible).toBe(false);

    // B's first start: nothing sent, the server's backup byte for byte as it was, a local copy of
    // B's data, and the notice with the date of A's backup. So at every start until the user acts.
    await profiles.use(b);
    const idB = await dataFolderId();
    for (const round of [1, 2]) {
      await start();
      expect(await uploads(), `start ${round}`).toBe(1);
      expect((await serverBackup()).base64, `start ${round}`).toBe(fromA.base64);
      expect(useHeldBackupNotice.getState(), `start ${round}`).toMatchObject({ visible: true, fecha: fromA.fecha_backup });
      const copies = autoCopies(b);
      expect(copies, `start ${round}`).toHaveLength(1);
      expect(await readNotesOf(join(b.dataDir, 'backups', copies[0]))).toEqual(['datos de b']);
      expect(last(b), `start ${round}`).toBeUndefined();
    }

    // B restores A's backup. A's first upload packed its settings before storing its date, so the
    // archive carries none: B records the restored backup's date itself, and keeps its own id.
    await restoreBackupFromCloud();
    expect(reloadInterface).toHaveBeenCalledTimes(1);
    expect(await readNotesOf(join(b.dataDir, 'app.db'))).toEqual(['datos de a']);
    expect(readConfig(b.dataDir)?.appTheme).toEqual({ mode: 'dark' });
    expect(last(b)).toBe(fromA.fecha_backup);
    expect(await dataFolderId()).toBe(idB);
    // Not due yet: nothing happens at the next start.
    await start();
    expect(await uploads()).toBe(1);
    expect(useHeldBackupNotice.getState().visible).toBe(false);
    // A month after that backup, B's start sends again: the backup on the server is B's now.
    await setLast(await ageServerBackup(721));
    await start();
    expect(await uploads()).toBe(2);
    const fromB = await serverBackup();
    expect(fromB.base64).not.toBe(fromA.base64);
    expect(last(b)).toBe(fromB.fecha_backup);
    expect(useToastStore.getState().toast?.type).toBe('info');

    // A was left idle: its own date is 721 hours old, but the server holds B's newer backup. A's
    // start sends nothing, leaves B's backup as it is, makes a local copy and tells the user.
    await profiles.use(a);
    await setLast(new Date(Date.parse(fromA.fecha_backup!) - 721 * HOUR).toISOString());
    await start();
    expect(await uploads()).toBe(2);
    expect((await serverBackup()).base64).toBe(fromB.base64);
    expect(useHeldBackupNotice.getState()).toMatchObject({ visible: true, fecha: fromB.fecha_backup });
    expect(autoCopies(a)).toHaveLength(1);

    // B's own backup 721 hours old: sent, as before.
    await profiles.use(b);
    await setLast(await ageServerBackup(721));
    await start();
    expect(await uploads()).toBe(3);
    expect(last(b)).toBe((await serverBackup()).fecha_backup);
    expect(useHeldBackupNotice.getState().visible).toBe(false);

    // And A, still behind, goes on holding at its next start.
    await profiles.use(a);
    await start();
    expect(await uploads()).toBe(3);
    expect(useHeldBackupNotice.getState().visible).toBe(true);
  });
  it("keeps a single computer's own backup its own when the status words the date otherwise than the upload's reply", async () => {
    const { a } = profiles;
    await control('reset');
    await profiles.use(a);
    await logIn(server.origin, EMAIL);
    await control('backup-status-seconds', { on: true });
    await setLast('');

    // Nothing on the server: sent, and its date kept as the status words it.
    await start();
    expect(await uploads()).toBe(1);
    const stored = await serverBackup();
    const recorded = last(a) as string;
    expect(recorded).toBe(stored.fecha_backup!.replace(/\.\d+Z$/, 'Z'));
    expect(useHeldBackupNotice.getState().visible).toBe(false);

    // A month later (the server's backup and the folder's date both 721 hours older, each worded
    // as before), the backup is still this folder's own: sent again, never held.
    const shift = (iso: string) => new Date(Date.parse(iso) - 721 * HOUR).toISOString();
    await control('backup-put', { email: EMAIL, base64: stored.base64, fecha_backup: shift(stored.fecha_backup!) });
    await setLast(shift(recorded));
    await start();
    expect(await uploads()).toBe(2);
    expect(useHeldBackupNotice.getState().visible).toBe(false);
    await control('backup-status-seconds', { on: false });
  });
});
