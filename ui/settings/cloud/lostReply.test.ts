// An upload whose reply is lost stays this data folder's: what is sent is recorded before
// sending, and the server's status (right after the failure, or at the next start) tells whether
// the stored backup is that one, dated after the sending with its size. Through every moment:
// the reply cut with the status read at once, the status unreadable until a restart, the program
// ended between sending and recording, another computer's upload meeting the record, and the other
// way round, another computer's upload between an upload's reply and its status read. Two profiles
// (each a headless host on a data folder of its own) against the development server.
import { randomBytes } from 'node:crypto';
import { existsSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { controlOf } from '../../account/testSupport';
import { Store } from '../../platform/store';
import { setTransport } from '../../platform/transport';
import { startHeadlessHost } from '../../platform/testing/headlessHost';
import { useHeldBackupNotice } from '../../shell/heldBackupNotice';
import { useToastStore } from '../../shell/toast';
import { startDevServer, type DevServer } from '../../../tools/devserver/server';
import { autoBackupHold, uploadBackupToCloud } from '.';
import { UPLOAD_RECORD } from './cloudFiles';
import { leaveOutOtherStartTasks, startOnce as start, type ServerBackup } from '../../shell/startup/testSupport';
import { logIn, readConfig, writeNotesDb } from './testSupport';
import { startTwoProfiles, type Profile, type TwoProfiles } from './twoProfiles';

const EMAIL = 'ana@kirelda.test';
const HOUR = 3_600_000;
const UPLOAD = 'v1/backup-desktop/upload';
const STATUS = 'v1/backup-desktop/status';

describe('an upload whose reply is lost', () => {
  let server: DevServer;
  let profiles: TwoProfiles;
  const control = <T>(name: string, body?: unknown) => controlOf<T>(server.origin, name, body);
  const serverBackup = () => control<ServerBackup>('backup', { email: EMAIL });
  const log = () => control<Array<{ path: string }>>('log');
  const uploads = async () => (await log()).filter((e) => e.path === UPLOAD).length;
  const last = (p: Profile) => readConfig(p.dataDir)?.lastCloudBackupAt;
  const recordOf = (p: Profile) => existsSync(join(p.dataDir, UPLOAD_RECORD));
  async function setLast(value: string | null): Promise<void> {
    const config = await Store.load('config.json');
    if (value === null) await config.delete('lastCloudBackupAt');
    else await config.set('lastCloudBackupAt', value);
  }
  /** The server's backup, unchanged, dated `hours` earlier, and this folder's date with it. */
  async function aMonthLater(hours = 721): Promise<void> {
    const stored = await serverBackup();
    const fecha = new Date(Date.parse(stored.fecha_backup!) - hours * HOUR).toISOString();
    await control('backup-put', { email: EMAIL, base64: stored.base64, fecha_backup: fecha });
    await setLast(fecha);
  }
  async function until(check: () => Promise<boolean>, what: string): Promise<void> {
    for (let i = 0; i < 200; i++) {
      if (await check()) return;
      await new Promise((done) => setTimeout(done, 25));
    }
    throw new Error(`never happened: ${what}`);
  }

  beforeAll(async () => {
    server = await startDevServer();
    profiles = await startTwoProfiles(server.origin);
    await profiles.atEach(async () => {
      await logIn(server.origin, EMAIL);
    });
  });
  afterAll(async () => {
    await profiles.stop();
    await server.close();
  });
  beforeEach(async () => {
    await control('reset');
    await profiles.atEach(async (p) => {
      await logIn(server.origin, EMAIL);
      await writeNotesDb(join(p.dataDir, 'app.db'), [`datos de ${p.name}`]);
      await setLast(null);
    });
    leaveOutOtherStartTasks();
  });

  it('is this folder’s when the status read at once, or at the next start, shows it stored', async () => {
    const { a } = profiles;
    for (const moment of ['status read at once', 'status unreadable until a restart'] as const) {
      await control('reset');
      await profiles.use(a);
      await logIn(server.origin, EMAIL);
      await setLast(null);
      // The server stores the upload, and its reply never arrives.
      await control('cut', { path: UPLOAD });
      if (moment === 'status unreadable until a restart') await control('refuse', { path: STATUS, status: 503 });
      const sending = uploadBackupToCloud();
      if (moment === 'status read at once') await expect(sending, moment).resolves.toBeTruthy();
      else await expect(sending, moment).rejects.toBeTruthy();
      const stored = await serverBackup();
      expect(stored.has_backup, moment).toBe(true);
      if (moment === 'status read at once') {
        // The success it was: answered with the stored backup's date and size, as the status gives them.
        expect(await sending, moment).toEqual({ fecha_backup: stored.fecha_backup, size_mb: expect.any(Number) });
        expect(last(a), moment).toBe(stored.fecha_backup);
        expect(recordOf(a), moment).toBe(false);
      } else {
        // Nothing could tell yet: the record stays, and the date is not taken for granted.
        expect(last(a), moment).toBeUndefined();
        expect(recordOf(a), moment).toBe(true);
        await profiles.restart(a);
        await start();
        expect(last(a), moment).toBe(stored.fecha_backup);
        expect(recordOf(a), moment).toBe(false);
        // That start found the backup its own and recent: nothing sent, nothing held.
        expect(await uploads(), moment).toBe(1);
        expect(useHeldBackupNotice.getState().visible, moment).toBe(false);
      }
      // A month later the backup is still this folder's: sent again, never held.
      await aMonthLater();
      await start();
      expect(await uploads(), moment).toBe(2);
      expect(useHeldBackupNotice.getState().visible, moment).toBe(false);
      expect(last(a), moment).toBe((await serverBackup()).fecha_backup);
    }
  });

  it('is told at the start as the backup it was when the status shows it stored, with no fallback copy', async () => {
    const { a } = profiles;
    const copies = () => {
      const folder = join(a.dataDir, 'backups');
      return existsSync(folder) ? readdirSync(folder).filter((n) => n.startsWith('app.db.auto-')).length : 0;
    };
    const cases = [
      { moment: 'status read at once', toast: { message: 'Respaldado OK', type: 'info' }, copies: 0 },
      { moment: 'status unreadable', toast: { message: 'Necesita internet para que sus datos estén protegidos', type: 'error' }, copies: 1 },
    ] as const;
    for (const c of cases) {
      await control('reset');
      await profiles.use(a);
      await logIn(server.origin, EMAIL);
      await setLast(null);
      rmSync(join(a.dataDir, 'backups'), { recursive: true, force: true });
      // A start whose automatic backup is due: the server stores the upload, and its reply never
      // arrives.
      await control('cut', { path: UPLOAD });
      if (c.moment === 'status unreadable') {
        // The status fails only once the upload is on its way (the start reads it before sending).
        const post = a.host.post;
        setTransport(async (channel, payload) => {
          if (channel === 'http' && JSON.stringify(payload).includes(UPLOAD)) await control('refuse', { path: STATUS, status: 503 });
          return post(channel, payload);
        });
      }
      await start();
      await profiles.use(a);
      expect(await uploads(), c.moment).toBe(1);
      expect(useToastStore.getState().toast, c.moment).toEqual(c.toast);
      expect(copies(), c.moment).toBe(c.copies);
      const stored = await serverBackup();
      expect(last(a), c.moment).toBe(c.moment === 'status read at once' ? stored.fecha_backup : undefined);
    }
  });

  it('is this folder’s when the program ended between sending and recording', async () => {
    const { a } = profiles;
    await profiles.use(a);
    await control('slow', { path: UPLOAD, delayMs: 1500 });
    const sending = uploadBackupToCloud().catch((e: unknown) => e);
    await until(async () => (await uploads()) === 1, 'the upload reaches the server');
    // The program ends while the server is still storing the upload.
    await a.host.kill();
    expect(await sending).toBeTruthy();
    expect(recordOf(a)).toBe(true);
    await until(async () => (await serverBackup()).has_backup, 'the server stores it');

    a.host = await startHeadlessHost({ dataDir: a.dataDir, serverOrigin: server.origin });
    await profiles.use(a);
    // The next start reads the status: the stored backup is A's, whose date it records.
    await start();
    const stored = await serverBackup();
    expect(last(a)).toBe(stored.fecha_backup);
    expect(recordOf(a)).toBe(false);
    expect(useHeldBackupNotice.getState().visible).toBe(false);
    // A month later: due, and sent, not held.
    await aMonthLater();
    await start();
    expect(useHeldBackupNotice.getState().visible).toBe(false);
    expect(await uploads()).toBe(2);
  });

  it("is never another computer's upload, whether it meets the record or falls in the round trip", async () => {
    const { a, b } = profiles;
    // B's data is larger than A's, so that its archive has another size.
    await profiles.use(b);
    await writeNotesDb(join(b.dataDir, 'app.db'), [randomBytes(150_000).toString('base64')]);

    // A's reply is lost and the status cannot be read: the record waits. Meanwhile B sends.
    await profiles.use(a);
    await control('cut', { path: UPLOAD });
    await control('refuse', { path: STATUS, status: 503 });
    await expect(uploadBackupToCloud()).rejects.toBeTruthy();
    expect(recordOf(a)).toBe(true);
    await profiles.use(b);
    await uploadBackupToCloud();
    const fromB = await serverBackup();
    expect(last(b)).toBe(fromB.fecha_backup);

    // A's next start reads the status: B's backup, dated after A's sending but of another size,
    // is not A's. The record goes; A's start is held and B's backup stays.
    await profiles.restart(a);
    await start();
    expect(recordOf(a)).toBe(false);
    expect(last(a)).toBeUndefined();
    expect(useHeldBackupNotice.getState()).toMatchObject({ visible: true, fecha: fromB.fecha_backup });
    expect((await serverBackup()).base64).toBe(fromB.base64);

    // The other way round: A's upload is answered, and another computer's backup is stored before
    // A reads the status. A keeps its reply's date, not the status's: its next due start is held.
    const statusReads = async () => (await log()).filter((e) => e.path === STATUS).length;
    const readsBefore = await statusReads();
    await control('slow', { path: STATUS, delayMs: 1000 });
    const sending = uploadBackupToCloud();
    await until(async () => (await uploads()) === 3 && (await statusReads()) > readsBefore, 'the status read after the reply');
    const elsewhere = new Date(Date.now() + 5_000).toISOString();
    await control('backup-put', { email: EMAIL, base64: fromB.base64, fecha_backup: elsewhere });
    const answered = await sending;
    expect(answered.fecha_backup).not.toBe(elsewhere);
    expect(last(a)).toBe(answered.fecha_backup);
    expect(recordOf(a)).toBe(false);
    expect(await autoBackupHold()).toMatchObject({ reason: 'server-has-foreign-backup', status: { fecha_backup: elsewhere } });
  });
});
