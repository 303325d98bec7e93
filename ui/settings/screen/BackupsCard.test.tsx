// @vitest-environment jsdom
// The backups section of the settings screen against the development server, through the
// headless host (its dialogs answer from the host's script; the questions asked are read from
// the requests): a server backup that this computer did not send is told and is replaced only
// after a question with its date; a backup just sent is shown once; copies of another data folder
// are marked and restored only after their own question; and while the catalogue download runs
// no restore starts, as a download waits for a restore.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { isCatalogDownloadRunning, runCatalogDownload, useCatalogDownload } from '../../account/catalogDownload';
import { startAccountHarness, type AccountHarness } from '../../account/testSupport';
import { closeDb } from '../../db';
import { DOWNLOAD_RUNNING, useDatabaseReplacement } from '../../db/replacement';
import { i18n } from '../../i18n';
import { initI18n } from '../../i18n/setup';
import { pickMusicBasePath } from '../../music/musicPaths';
import { Store } from '../../platform/store';
import { setTransport } from '../../platform/transport';
import { useHeldBackupNotice } from '../../shell/heldBackupNotice';
import { createManualBackup, listBackups, restoreFromBackup } from '../backups';
import { reloadInterface } from '../backups/reloadInterface';
import { restoreBackupFromCloud } from '../cloud';
import { clearDataFolder, logIn, readConfig, readNotesOf, writeConfig, writeNotesDb } from '../cloud/testSupport';
import { SettingsScreen } from '../SettingsScreen';

vi.mock('../backups/reloadInterface', () => ({ reloadInterface: vi.fn() }));

const EMAIL = 'ana@kirelda.test';
const ELSEWHERE = '2026-03-01T08:00:00.000Z';

describe('backups section', () => {
  let harness: AccountHarness;
  let dataDir: string;
  const questions: string[] = [];
  const file = (...names: string[]) => join(dataDir, ...names);
  const uploads = async () => (await harness.log()).filter((e) => e.path === 'v1/backup-desktop/upload').length;
  const button = (testId: string) => screen.getByTestId(testId) as HTMLButtonElement;

  beforeAll(async () => {
    harness = await startAccountHarness();
    dataDir = harness.host.dataDir;
    mkdirSync(dataDir, { recursive: true });
    await initI18n();
    await i18n.changeLanguage('es');
    setTransport((channel, payload) => {
      const fields = payload as { op?: string; message?: string };
      if (channel === 'dialog' && fields.op === 'ask') questions.push(String(fields.message));
      return harness.host.post(channel, payload);
    });
  });
  afterAll(async () => {
    cleanup();
    await closeDb();
    await harness.stop();
  });
  beforeEach(async () => {
    await clearDataFolder(dataDir);
    await harness.control('reset');
    await logIn(harness.devServer.origin, EMAIL);
    await writeNotesDb(file('app.db'), ['de esta computadora']);
    await writeConfig(dataDir, {});
    questions.length = 0;
    vi.mocked(reloadInterface).mockClear();
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  /** Puts a backup of another computer on the server. */
  async function putForeignBackup(): Promise<string> {
    await writeNotesDb(file('other.db'), ['de la otra computadora']);
    const { invoke } = await import('../../platform/invoke');
    await invoke('zip_files', { sources: [{ src: file('other.db'), name: 'app.db' }], dst: file('other.zip') });
    const base64 = readFileSync(file('other.zip')).toString('base64');
    await harness.control('backup-put', { email: EMAIL, base64, fecha_backup: ELSEWHERE });
    return base64;
  }

  async function showScreen(): Promise<void> {
    render(<SettingsScreen />);
    await waitFor(() => expect(screen.getByTestId('cloud-status').textContent).not.toBe('Cargando...'), { timeout: 10_000 });
  }

  it("tells a server backup made elsewhere, asks with its date before replacing it, and shows a backup just sent with its date", async () => {
    const foreign = await putForeignBackup();
    await showScreen();
    const date = new Date(ELSEWHERE).toLocaleString();
    expect(screen.getByTestId('cloud-status').textContent).toBe(`Último respaldo en la nube: ${date}, 0 MB`);
    await waitFor(() => expect(screen.getByTestId('cloud-foreign').textContent).toMatch(/^Este respaldo no se hizo en esta computadora/));

    // Asked, and refused: nothing is sent and the other computer's backup stays.
    await harness.host.scriptDialogs([{ ok: false }]);
    fireEvent.click(button('cloud-backup'));
    await waitFor(() => expect(questions).toHaveLength(1));
    expect(questions[0]).toBe(
      `La nube tiene un respaldo del ${date} que no se hizo en esta computadora. Si respaldás ahora, se reemplaza por los datos de esta computadora y ese respaldo se pierde. ¿Continuar?`,
    );
    await waitFor(() => expect(button('cloud-backup').disabled).toBe(false));
    expect(await uploads()).toBe(0);
    expect((await harness.control<{ base64: string }>('backup', { email: EMAIL })).base64).toBe(foreign);
    expect(screen.getByTestId('cloud-message').textContent).toBe('');

    // Asked, and accepted: sent. The message tells the new backup's date in brackets (its size of
    // 0 MB left out), and the status line shows it too.
    await harness.host.scriptDialogs([{ ok: true }]);
    fireEvent.click(button('cloud-backup'));
    await waitFor(() => expect(screen.getByTestId('cloud-message').textContent).toMatch(/^Respaldado en la nube ✓ \(/), { timeout: 10_000 });
    const sent = readConfig(dataDir)?.lastCloudBackupAt as string;
    expect(screen.getByTestId('cloud-message').textContent).toBe(`Respaldado en la nube ✓ (${new Date(sent).toLocaleString()})`);
    await waitFor(() => expect(screen.getByTestId('cloud-status').textContent).toContain(new Date(sent).toLocaleString()));
    expect(await uploads()).toBe(1);
    expect(questions).toHaveLength(2);
    expect(screen.queryByTestId('cloud-foreign')).toBeNull();

    // The server's backup is this computer's now: the next one is sent without a question. When
    // the status cannot be read afterwards, the message keeps the date and size.
    await harness.control('refuse', { path: 'v1/backup-desktop/status', status: 500, times: 2 });
    fireEvent.click(button('cloud-backup'));
    await waitFor(() => expect(screen.getByTestId('cloud-message').textContent).toMatch(/^Respaldado en la nube ✓ \(.+\)$/), {
      timeout: 10_000,
    });
    // The date is the one this third upload stored, read once it has been stored.
    const third = readConfig(dataDir)?.lastCloudBackupAt as string;
    expect(third).not.toBe(sent);
    const line = `Respaldado en la nube ✓ (${new Date(third).toLocaleString()}`;
    expect(screen.getByTestId('cloud-message').textContent?.startsWith(line)).toBe(true);
    expect(await uploads()).toBe(2);
    expect(questions).toHaveLength(2);
  });

  it('tells an upload whose reply was lost as the success it was when the status shows it stored, and as a failure when nothing can tell', async () => {
    // Data large enough for the server to give a size above 0 MB.
    await writeNotesDb(file('app.db'), [randomBytes(300_000).toString('base64')]);
    for (const moment of ['status read at once', 'status unreadable'] as const) {
      cleanup();
      await harness.control('reset');
      await logIn(harness.devServer.origin, EMAIL);
      await writeConfig(dataDir, {});
      await showScreen();
      // The server stores the upload, and its reply never arrives.
      await harness.control('cut', { path: 'v1/backup-desktop/upload' });
      // (The button reads the status once before it sends, and once after the failure.)
      if (moment === 'status unreadable') await harness.control('refuse', { path: 'v1/backup-desktop/status', status: 503, times: 2 });
      fireEvent.click(button('cloud-backup'));
      await waitFor(() => expect(button('cloud-backup').disabled, moment).toBe(false), { timeout: 10_000 });
      await waitFor(() => expect(screen.getByTestId('cloud-message').textContent, moment).not.toBe('Respaldando en la nube...'));
      const stored = await harness.control<{ has_backup: boolean; base64: string; fecha_backup: string }>('backup', { email: EMAIL });
      expect(stored.has_backup, moment).toBe(true);
      if (moment === 'status read at once') {
        // Told as an answered upload is: its date and its size as the server gives them.
        const mb = Math.round((Buffer.from(stored.base64, 'base64').length / 1_048_576) * 100) / 100;
        expect(mb, moment).toBeGreaterThan(0);
        expect(screen.getByTestId('cloud-message').textContent, moment).toBe(
          `Respaldado en la nube ✓ (${new Date(stored.fecha_backup).toLocaleString()}, ${mb} MB)`,
        );
        expect(readConfig(dataDir)?.lastCloudBackupAt, moment).toBe(stored.fecha_backup);
        // The status line shows it, and as this computer's.
        await waitFor(() => expect(screen.getByTestId('cloud-status').textContent, moment).toContain(new Date(stored.fecha_backup).toLocaleString()));
        expect(screen.queryByTestId('cloud-foreign'), moment).toBeNull();
      } else {
        expect(screen.getByTestId('cloud-message').textContent, moment).toBe('Error al respaldar en la nube');
        expect(readConfig(dataDir)?.lastCloudBackupAt, moment).toBeUndefined();
      }
      expect(await uploads(), moment).toBe(1);
    }
  });

  it('tells that no copy holds the data after a held start whose copy failed, until one is made by hand', async () => {
    useHeldBackupNotice.setState({ localCopy: 'failed' });
    try {
      await showScreen();
      expect(screen.getByTestId('backup-held-no-copy').textContent).toBe(
        'Al iniciar no se pudo hacer una copia local: los datos de esta computadora no quedaron respaldados. Creá un backup ahora.',
      );
      fireEvent.click(button('backup-create'));
      await waitFor(() => expect(screen.getByTestId('backup-status').textContent).toBe('Backup creado'));
      expect(screen.queryByTestId('backup-held-no-copy')).toBeNull();
      await waitFor(() => expect(screen.getAllByTestId('backup-row')).toHaveLength(1));
    } finally {
      useHeldBackupNotice.setState({ localCopy: null });
    }
    // A held start whose copy was made, or none at all, says nothing of it.
    for (const localCopy of ['made', null] as const) {
      cleanup();
      useHeldBackupNotice.setState({ localCopy });
      await showScreen();
      expect(screen.queryByTestId('backup-held-no-copy'), String(localCopy)).toBeNull();
    }
  });

  it("marks the copies of another data folder and asks before restoring one", async () => {
    // A music root that other data folders may share: copies of another folder, and one named
    // before the folders had ids, beside one of this folder.
    const root = mkdtempSync(join(tmpdir(), 'kir-card-music-'));
    await harness.host.scriptDialogs([{ ok: root }]);
    expect(await pickMusicBasePath()).toBe(root);
    const shared = join(root, 'Backup');
    mkdirSync(shared, { recursive: true });
    await writeNotesDb(join(shared, 'app.db.manual-2026-01-02T10-00-00-000Z.0123456789ab.db'), ['de otro usuario']);
    await writeNotesDb(join(shared, 'app.db.auto-2026-01-01T10-00-00-000Z.db'), ['de antes']);
    await writeNotesDb(file('app.db'), ['de esta computadora']);
    await createManualBackup();
    expect((await listBackups()).map((e) => e.origin).sort()).toEqual(['other', 'own', 'unknown']);

    await showScreen();
    await waitFor(() => expect(screen.getAllByTestId('backup-row')).toHaveLength(3));
    const rows = screen.getAllByTestId('backup-row');
    const marks = rows.map((row) => within(row).queryByTestId('backup-origin'));
    expect(marks.map((m) => m?.textContent ?? null).sort()).toEqual([null, 'Origen desconocido', 'Otra instalación'].sort());
    const foreignRow = rows[marks.findIndex((m) => m?.textContent === 'Otra instalación')];
    expect(within(foreignRow).getByTestId('backup-origin').title).toMatch(/^Esta copia la hizo otra instalación del programa/);
    // "Borrar" stays a danger button.
    expect(within(foreignRow).getByText('Borrar').className).toContain('text-[#E5484D]');

    await harness.host.scriptDialogs([{ ok: false }]);
    fireEvent.click(within(foreignRow).getByText('Restaurar'));
    await waitFor(() => expect(questions).toHaveLength(1));
    expect(questions[0]).toMatch(/^Esta copia la hizo otra instalación del programa .*, no esta: restaurarla va a reemplazar TODOS tus datos/);
    const unknownRow = rows[marks.findIndex((m) => m?.textContent === 'Origen desconocido')];
    await harness.host.scriptDialogs([{ ok: true }]);
    fireEvent.click(within(unknownRow).getByText('Restaurar'));
    await waitFor(() => expect(reloadInterface).toHaveBeenCalledTimes(1));
    expect(questions[1]).toMatch(/^Esta copia es de una versión anterior del programa y puede ser de otra instalación/);
    expect(await readNotesOf(file('app.db'))).toEqual(['de antes']);
    await (await Store.load('config.json')).delete('musicBasePath');
  });

  it('starts no restore while the catalogue download runs, and a download waits for a restore', async () => {
    const copy = await createManualBackup();
    await putForeignBackup();
    await harness.control('slow', { path: 'export/database', delayMs: 2500 });
    const download = runCatalogDownload();
    await showScreen();
    await waitFor(() => expect(screen.getAllByTestId('backup-row')).toHaveLength(1));
    const reason = 'No disponible mientras se descarga la base de datos del catálogo.';
    for (const element of [
      button('cloud-restore-open'),
      within(screen.getByTestId('backup-row')).getByText('Restaurar') as HTMLButtonElement,
      button('db-import'),
    ]) {
      expect(element.disabled, element.textContent ?? '').toBe(true);
      expect(element.title, element.textContent ?? '').toBe(reason);
    }
    // Nor does a restore started some other way replace the database under the download.
    await expect(restoreFromBackup(copy)).rejects.toThrow(DOWNLOAD_RUNNING);
    await expect(restoreBackupFromCloud()).rejects.toThrow(DOWNLOAD_RUNNING);
    expect((await harness.log()).some((e) => e.path === 'v1/backup-desktop/download')).toBe(false);
    expect((await download).success).toBe(true);
    await waitFor(() => expect(button('cloud-restore-open').disabled).toBe(false));
    expect(button('cloud-restore-open').title).toBe('');

    // The other way round: a download asked for during a restore waits for its end.
    await writeNotesDb(file('app.db'), ['antes de restaurar']);
    await harness.control('slow', { path: 'v1/backup-desktop/download', delayMs: 2500 });
    const restore = restoreBackupFromCloud();
    await waitFor(() => expect(button('db-sync').disabled).toBe(true));
    expect(button('db-sync').title).toBe('No disponible mientras se restaura o se importa la base de datos.');
    expect(useDatabaseReplacement.getState().replacing).toBe(true);
    const waiting = runCatalogDownload();
    expect(useCatalogDownload.getState().status).toBe('Esperando a que termine la restauración...');
    const exportsBefore = (await harness.log()).filter((e) => e.path === 'export/database').length;
    await restore;
    expect(reloadInterface).toHaveBeenCalledTimes(1);
    expect((await waiting).success).toBe(true);
    const log = await harness.log();
    const restoredAt = log.findIndex((e) => e.path === 'v1/backup-desktop/download');
    const exports = log.map((e, i) => [e.path, i] as const).filter(([path]) => path === 'export/database');
    expect(exports).toHaveLength(exportsBefore + 1);
    expect(exports.at(-1)![1]).toBeGreaterThan(restoredAt);
    expect(isCatalogDownloadRunning()).toBe(false);
  });
});
