// @vitest-environment jsdom
// The Winamp rescan dialog on a real "app.db" through the headless host. The server backup is
// faked (uploading needs the program's server): its upload stays in flight until the test lets
// it end, which is what the dialog and the rescan must wait for; the question before replacing
// another computer's backup answers what the test sets (the question itself is tested with the
// settings screen against the development server).
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n, initI18n } from '../../i18n';
import { attachSessionsHost, type SessionsHost } from '../../sessions/data/testSupport';
import { getDb } from '../../db';
import { writeTestSong } from '../testSupport';
import { ML_PATH_MISSING, WinampRescanError, WinampRescanModal, importWinamp, rescanWinamp, setWinampMlPath } from '.';
import { writeWinampLibrary } from './testSupport';

const upload = vi.hoisted(() => ({ running: false, finish: (): void => undefined, mayReplace: true, asked: 0, sent: 0 }));
vi.mock('../../settings/cloud', () => ({
  isCloudUploadRunning: () => upload.running,
  mayReplaceCloudBackup: () => {
    upload.asked += 1;
    return Promise.resolve(upload.mayReplace);
  },
  uploadBackupToCloud: () =>
    new Promise((resolve) => {
      upload.sent += 1;
      upload.running = true;
      upload.finish = () => {
        upload.running = false;
        resolve({ fecha_backup: '2026-01-01' });
      };
    }),
}));

const sessionNames = async () =>
  (await (await getDb()).select<{ nombre: string }>('SELECT nombre FROM kir_clases WHERE es_itunes = 1 ORDER BY id')).map(
    (row) => row.nombre,
  );

describe('Winamp rescan dialog', () => {
  let env: SessionsHost;
  let root: string;
  let ml: string;
  beforeAll(async () => {
    await initI18n();
    await i18n.changeLanguage('es');
    env = await attachSessionsHost();
    root = mkdtempSync(join(tmpdir(), 'kir-winamp-dialog-'));
    ml = join(root, 'ml');
    await writeTestSong(join(root, 'uno.mp3'));
  });
  afterAll(async () => {
    await env.release();
    rmSync(root, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await env.reset();
    await setWinampMlPath(null);
    Object.assign(upload, { mayReplace: true, asked: 0, sent: 0 });
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(cleanup);

  it('waits for a backup upload before it rescans, then shows the summary and reports done', async () => {
    writeWinampLibrary(ml, [{ filename: 'a.m3u', title: 'Antes', lines: [join(root, 'uno.mp3')] }]);
    await importWinamp(ml);
    writeWinampLibrary(ml, [{ filename: 'b.m3u', title: 'Después', lines: [join(root, 'uno.mp3'), join(root, 'falta.mp3')] }]);
    const onDone = vi.fn();
    const onClose = vi.fn();
    render(<WinampRescanModal isOpen onClose={onClose} onDone={onDone} />);
    const update = screen.getByRole('button', { name: 'Actualizar' });
    expect(update).toHaveProperty('disabled', false);

    fireEvent.click(screen.getByTestId('winamp-rescan-backup'));
    await screen.findByText('Respaldando...');
    expect(update).toHaveProperty('disabled', true);
    expect(screen.getByTestId('winamp-rescan-upload-running').textContent).toMatch(/esperá a que termine/);
    // The rescan itself refuses while the upload runs, and changes nothing.
    const refused = await rescanWinamp().catch((error: unknown) => error);
    expect((refused as WinampRescanError).reason).toBe('uploadRunning');
    expect(await sessionNames()).toEqual(['Antes']);

    upload.finish();
    await screen.findByText('Respaldo guardado');
    await waitFor(() => expect(update).toHaveProperty('disabled', false));
    fireEvent.click(update);
    await screen.findByText('Actualización completada');
    expect(screen.getByTestId('import-summary').textContent).toBe('1 sesiones · 1 temas');
    screen.getByText('1 archivos de audio no encontrados.');
    expect(await sessionNames()).toEqual(['Después']);
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByText('Actualización completada')).toBeNull();
  });

  it("sends no backup when the user keeps another computer's backup on the server", async () => {
    upload.mayReplace = false;
    render(<WinampRescanModal isOpen onClose={() => undefined} onDone={() => undefined} />);
    fireEvent.click(screen.getByTestId('winamp-rescan-backup'));
    await waitFor(() => expect(upload.asked).toBe(1));
    await waitFor(() => expect(screen.getByTestId('winamp-rescan-backup').textContent).toBe('Respaldar en la nube'));
    expect(upload.sent).toBe(0);
    expect(screen.getByRole('button', { name: 'Actualizar' })).toHaveProperty('disabled', false);
  });

  it('shows the missing-folder message, and the overlay closes the dialog before it runs', async () => {
    const onClose = vi.fn();
    const { rerender } = render(<WinampRescanModal isOpen onClose={onClose} onDone={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: 'Actualizar' }));
    await screen.findByText(ML_PATH_MISSING);
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    // Opened again, it starts at its warning; a press on the overlay closes it.
    rerender(<WinampRescanModal isOpen={false} onClose={onClose} onDone={() => undefined} />);
    rerender(<WinampRescanModal isOpen onClose={onClose} onDone={() => undefined} />);
    screen.getByRole('button', { name: 'Actualizar' });
    fireEvent.mouseDown(screen.getByTestId('winamp-rescan-overlay'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
