// The start-up sequence against the real pieces: the headless host's bridges, the development
// server's login and catalogue, real files. Only the points that belong to subsystems not built
// here (server backup, counters) are replaced, through their hooks.
import { copyFileSync, existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { generateCatalogue } from '../../../tools/catalogue/generate';
import { setAuthValue, setToken } from '../../account/authStore';
import { openConfig } from '../../platform/store';
import { closeDb, tableExists } from '../../db';
import { translate } from '../../i18n/translate';
import { createManualBackup } from '../../settings/backups';
import { startAccountHarness, type AccountHarness } from '../../account/testSupport';
import { useHeldBackupNotice } from '../heldBackupNotice';
import { useToastStore } from '../toast';
import * as hooks from './startupHooks';
import { retrySync, runStartup, startAfterStartTasks, type AppPhase, type StartupControls } from './startup';

function recordingControls() {
  const phases: AppPhase[] = [];
  const progress: string[] = [];
  const state = { error: null as string | null, userName: null as string | null, received: 0 };
  const controls: StartupControls = {
    setPhase: (p) => phases.push(p),
    setSyncProgress: (line) => progress.push(line),
    setSyncError: (e) => (state.error = e),
    setUserName: (n) => (state.userName = n),
    openReceivedSessions: (n) => (state.received = n),
  };
  return { controls, phases, progress, state };
}

describe('start-up sequence', () => {
  let harness: AccountHarness;
  let catalogue: string;
  beforeAll(async () => {
    harness = await startAccountHarness();
    catalogue = join(mkdtempSync(join(tmpdir(), 'kir-startup-')), 'catalogue.db');
    await generateCatalogue({ size: 'small', seed: 2, out: catalogue });
  });
  afterAll(() => harness.stop());
  beforeEach(async () => {
    await closeDb();
    await harness.clearAuth();
    await harness.control('reset');
    for (const name of ['app.db', 'app.db-wal', 'app.db-shm', 'app_tmp.db', 'backups']) {
      const file = join(harness.host.dataDir, name);
      if (existsSync(file)) rmSync(file, { recursive: true });
    }
  });
  afterEach(() => vi.restoreAllMocks());

  const logIn = async () => {
    const answer = (await (
      await fetch(`${harness.devServer.origin}api/auth/login-device`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: 'bruno@kirelda.test', password: 'kirelda' }),
      })
    ).json()) as { token: string; user: unknown };
    await setAuthValue('userData', JSON.stringify(answer.user));
    await setToken(answer.token);
  };
  const downloads = async () => (await harness.log()).filter((e) => e.path === 'export/database').length;

  it('without a token shows the login', async () => {
    const { controls, phases } = recordingControls();
    await runStartup(controls);
    expect(phases).toEqual(['login']);
  });

  it('with a token and no catalogue downloads it, marks it read and opens the screens', async () => {
    await logIn();
    const marked = vi.spyOn(hooks, 'markBibliotecaRead');
    const { controls, phases, progress, state } = recordingControls();
    await runStartup(controls);
    expect(phases).toEqual(['syncing', 'app']);
    // The lines are shown in the interface's language, which follows the account.
    expect(progress[0]).toContain(translate('desktop.sync.downloading_from', 'Descargando desde: {{address}}', { address: '' }));
    expect(progress.at(-1)).toBe(translate('desktop.sync.complete', '✓ Sincronización completa'));
    expect(state.userName).toBe('Bruno Siqueira');
    expect(marked).toHaveBeenCalledTimes(1);
    expect(existsSync(join(harness.host.dataDir, 'app.db'))).toBe(true);
  });

  it('with a token and a catalogue opens the screens without a download, even when the migrations fail', async () => {
    await logIn();
    // A file that is no database makes the migrations fail.
    writeFileSync(join(harness.host.dataDir, 'app.db'), 'esto no es una base de datos');
    const { controls, phases } = recordingControls();
    await runStartup(controls);
    expect(phases).toEqual(['app']);
    expect(await downloads()).toBe(0);
  });

  it('brings an existing catalogue up to date before the screens open', async () => {
    await logIn();
    copyFileSync(catalogue, join(harness.host.dataDir, 'app.db'));
    // The catalogue as the server sends it lacks the program's own tables.
    expect(await tableExists('kir_share_cabecera')).toBe(false);
    await closeDb();
    const { controls, phases } = recordingControls();
    await runStartup(controls);
    expect(phases).toEqual(['app']);
    expect(await downloads()).toBe(0);
    expect(await tableExists('kir_share_cabecera')).toBe(true);
    expect(await tableExists('personal_temasclases')).toBe(true);
  });

  it('goes on with the normal start, and says so, when the resume of a restore fails', async () => {
    await logIn();
    vi.spyOn(hooks, 'readRestoreState').mockResolvedValue(2);
    vi.spyOn(hooks, 'resumeCloudRestore').mockResolvedValue('failed');
    const { controls, phases } = recordingControls();
    await runStartup(controls);
    expect(phases).toEqual(['syncing', 'app']);
    expect(useToastStore.getState().toast).toMatchObject({
      message: translate('desktop.settings.cloud.resume_failed'),
      type: 'error',
    });
  });

  it('finishes a pending restore from the server first, and does nothing else', async () => {
    await logIn();
    vi.spyOn(hooks, 'readRestoreState').mockResolvedValue(2);
    const resume = vi.spyOn(hooks, 'resumeCloudRestore').mockResolvedValue('reloaded');
    const { controls, phases } = recordingControls();
    await runStartup(controls);
    expect(resume).toHaveBeenCalledTimes(1);
    expect(phases).toEqual([]);
    expect(await downloads()).toBe(0);
    expect(existsSync(join(harness.host.dataDir, 'app.db'))).toBe(false);
  });

  it('keeps "syncing" with the server text after a failed download, and a retry succeeds', async () => {
    await logIn();
    await harness.control('catalogue', { variant: 'server-error' });
    const { controls, phases, state } = recordingControls();
    await runStartup(controls);
    expect(phases).toEqual(['syncing']);
    expect(state.error).toContain(
      translate('desktop.sync.server_error', 'Error del servidor: {{status}} {{text}}', { status: 500, text: '' }).trim(),
    );
    expect(existsSync(join(harness.host.dataDir, 'app.db'))).toBe(false);

    await harness.control('catalogue', { variant: 'sample' });
    await retrySync(controls);
    expect(phases).toEqual(['syncing', 'syncing', 'app']);
    expect(state.error).toBeNull();
  });

  it('with an expired token renews it once and downloads; a refused renewal leads to the login', async () => {
    await logIn();
    await harness.control('expire-tokens');
    const first = recordingControls();
    await runStartup(first.controls);
    expect(first.phases).toEqual(['syncing', 'app']);
    const log = await harness.log();
    expect(log.filter((e) => e.path === 'refresh')).toHaveLength(1);
    expect(log.filter((e) => e.path === 'export/database').map((e) => e.authorization !== null)).toEqual([true, true]);

    await closeDb();
    for (const name of ['app.db', 'app.db-wal', 'app.db-shm']) rmSync(join(harness.host.dataDir, name), { force: true });
    await harness.control('expire-tokens');
    await harness.control('refuse', { path: 'refresh', status: 403 });
    const second = recordingControls();
    await runStartup(second.controls);
    expect(second.phases).toEqual(['syncing', 'login']);
    expect(harness.authFile()).not.toHaveProperty('appToken');
    expect(existsSync(join(harness.host.dataDir, 'app.db'))).toBe(false);
  });

  it('runs each first-entry task whatever another does: notifications, received sessions, a local copy', async () => {
    copyFileSync(catalogue, join(harness.host.dataDir, 'app.db'));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(hooks, 'refreshAdminFlag').mockRejectedValue(new Error('sin respuesta'));
    const notifications = vi.spyOn(hooks, 'refreshNotifications').mockResolvedValue();
    vi.spyOn(hooks, 'pendingReceivedSessions').mockResolvedValue(3);
    vi.spyOn(hooks, 'needsAutoCloudBackup').mockResolvedValue(true);
    vi.spyOn(hooks, 'autoBackupHold').mockResolvedValue(null);
    const upload = vi.spyOn(hooks, 'uploadBackupToCloud').mockRejectedValue(new Error('subida cortada'));
    const { controls, phases, state } = recordingControls();
    await startAfterStartTasks(controls);
    // A failed administrator check does not keep the counters from being refreshed.
    expect(notifications).toHaveBeenCalledTimes(1);
    expect(state.received).toBe(3);
    // The server answered, the upload failed: a local copy instead, and the user is told.
    expect(upload).toHaveBeenCalledTimes(1);
    const copies = readdirSync(join(harness.host.dataDir, 'backups')).filter((n) => n.startsWith('app.db.auto-'));
    expect(copies).toHaveLength(1);
    expect(useToastStore.getState().toast).toMatchObject({
      message: translate('desktop.settings.cloud.auto_need_internet', 'Necesita internet para que sus datos estén protegidos'),
      type: 'error',
    });
    expect(phases).toEqual([]);
  });

  it('makes a local copy and says so when the server backup is due and the server cannot be reached', async () => {
    copyFileSync(catalogue, join(harness.host.dataDir, 'app.db'));
    vi.spyOn(hooks, 'needsAutoCloudBackup').mockResolvedValue(true);
    const upload = vi.spyOn(hooks, 'uploadBackupToCloud');
    const origin = harness.devServer.origin;
    await harness.devServer.close();
    try {
      const { controls } = recordingControls();
      await startAfterStartTasks(controls);
      expect(upload).not.toHaveBeenCalled();
      // An earlier case switched the interface to the account's language.
      expect(useToastStore.getState().toast).toMatchObject({
        message: translate('desktop.settings.cloud.auto_need_internet', 'Necesita internet para que sus datos estén protegidos'),
        type: 'error',
      });
      const copies = readdirSync(join(harness.host.dataDir, 'backups')).filter((n) => n.startsWith('app.db.auto-'));
      expect(copies).toHaveLength(1);
    } finally {
      const port = Number(new URL(origin).port);
      const { startDevServer } = await import('../../../tools/devserver/server');
      harness.devServer = await startDevServer({ port });
    }
  });

  it('the first start sends no automatic backup over one the server holds, nor while its status is unknown', async () => {
    const elsewhere = '2026-03-01T08:00:00.000Z';
    const page = '<!DOCTYPE html><html><body>Service Unavailable</body></html>';
    const foreign = Buffer.from('el respaldo de la otra computadora').toString('base64');
    const cases: Array<{
      title: string;
      onServer: boolean;
      statusFault?: Record<string, unknown>;
      sends: boolean;
      toast: [string, string, 'info' | 'error'] | null;
    }> = [
      { title: 'a backup made elsewhere', onServer: true, sends: false, toast: null },
      { title: 'no backup on the server', onServer: false, sends: true, toast: ['desktop.settings.cloud.auto_ok', 'Respaldado OK', 'info'] },
      ...[
        { status: 500 },
        { status: 503, html: page },
        { status: 200, html: page },
      ].map((statusFault) => ({
        title: `the status answering ${JSON.stringify(statusFault).slice(0, 40)}`,
        onServer: false,
        statusFault,
        sends: false,
        toast: [
          'desktop.settings.cloud.auto_need_internet',
          'Necesita internet para que sus datos estén protegidos',
          'error',
        ] as [string, string, 'error'],
      })),
    ];
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(hooks, 'refreshAdminFlag').mockResolvedValue();
    vi.spyOn(hooks, 'refreshNotifications').mockResolvedValue();
    vi.spyOn(hooks, 'pendingReceivedSessions').mockResolvedValue(0);
    for (const c of cases) {
      await closeDb();
      rmSync(join(harness.host.dataDir, 'backups'), { recursive: true, force: true });
      await harness.control('reset');
      await logIn();
      copyFileSync(catalogue, join(harness.host.dataDir, 'app.db'));
      // A fresh profile: this data folder has never sent a backup.
      await (await openConfig()).delete('lastCloudBackupAt');
      // A copy made by hand before this start: no held start deletes it.
      await createManualBackup();
      if (c.onServer) await harness.control('backup-put', { email: 'bruno@kirelda.test', base64: foreign, fecha_backup: elsewhere });
      if (c.statusFault) await harness.control('refuse', { path: 'v1/backup-desktop/status', ...c.statusFault });
      useToastStore.setState({ toast: null });
      useHeldBackupNotice.setState({ visible: false, fecha: '' });
      info.mockClear();

      await startAfterStartTasks(recordingControls().controls);

      const uploads = (await harness.log()).filter((e) => e.path === 'v1/backup-desktop/upload');
      expect(uploads, c.title).toHaveLength(c.sends ? 1 : 0);
      const held = await harness.control<{ has_backup: boolean; base64?: string }>('backup', { email: 'bruno@kirelda.test' });
      if (c.onServer) expect(held.base64, c.title).toBe(foreign);
      else expect(held.has_backup, c.title).toBe(c.sends);
      expect(typeof (await (await openConfig()).get('lastCloudBackupAt')), c.title).toBe(c.sends ? 'string' : 'undefined');
      const toast = c.toast ? { message: translate(c.toast[0], c.toast[1]), type: c.toast[2] } : null;
      expect(useToastStore.getState().toast, c.title).toEqual(toast);
      // A held backup, or a status that could not be read, leaves a local copy instead, as a
      // failed upload does.
      const copies = existsSync(join(harness.host.dataDir, 'backups')) ? readdirSync(join(harness.host.dataDir, 'backups')) : [];
      expect(copies.filter((n) => n.startsWith('app.db.auto-')), c.title).toHaveLength(c.statusFault || c.onServer ? 1 : 0);
      expect(copies.filter((n) => n.startsWith('app.db.manual-')), c.title).toHaveLength(1);
      // The server's backup comes from elsewhere: the notice tells its date and stays.
      expect(useHeldBackupNotice.getState(), c.title).toMatchObject(c.onServer ? { visible: true, fecha: elsewhere } : { visible: false });
      if (c.onServer) expect(info.mock.calls.some((call) => String(call[0]).startsWith('[App] auto-resguardo:')), c.title).toBe(true);
    }
  });
});
