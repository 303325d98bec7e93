// @vitest-environment jsdom
// The video library screen through the headless host: folders stored in "config.json", a real
// folder of small ffmpeg videos and one folder that is gone, the opener and the yes/no question
// answered from the host's script.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n/setup';
import { open } from '../platform/dialog';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { writeTestVideo } from './testVideos';
import { getVideoFolders, saveVideoFolders } from './videosFoldersService';
import { VideosScreen } from './VideosScreen';
import { resetVideosScreenForTests } from './videosScreenState';

const shown = (testId: string) => screen.queryAllByTestId(testId).map((n) => n.textContent);
const toastText = () => screen.queryByTestId('videos-toast')?.textContent ?? null;

describe('video library screen', () => {
  let host: HeadlessHost;
  let root: string;
  let folder: string;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    mkdirSync(host.dataDir, { recursive: true });
    vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
    await initI18n();
    vi.unstubAllGlobals();
    root = mkdtempSync(join(tmpdir(), 'kir-videoteca-'));
    folder = join(root, 'Clases');
    await writeTestVideo(join(folder, 'Intro.mp4'));
    copyFileSync(join(folder, 'Intro.mp4'), join(folder, 'Outro.mp4'));
    writeFileSync(join(folder, 'notas.txt'), 'x');
    // Picked in the host's folder dialog, as a user would: the host then lets the page rename there.
    await host.scriptDialogs([{ ok: folder }]);
    expect(await open({ directory: true })).toBe(folder);
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
    rmSync(root, { recursive: true, force: true });
  });
  afterEach(cleanup);

  it('counts, opens, searches and renames, keeps its place, and offers to remove a folder that is gone', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    resetVideosScreenForTests();
    await saveVideoFolders([
      { uuid: 'u-clases', nombre: 'Clases', ruta: folder },
      { uuid: 'u-perdida', nombre: 'Perdida', ruta: join(root, 'no-existe') },
    ]);
    render(<VideosScreen />);
    await waitFor(() => expect(shown('video-folder-count')).toEqual(['2', '—']));
    expect(shown('video-folder-nombre')).toEqual(['Clases', 'Perdida']);

    fireEvent.click(screen.getAllByTestId('video-folder-card')[0]);
    await waitFor(() => expect(shown('video-display')).toEqual(['Intro', 'Outro']));
    fireEvent.change(screen.getByTestId('videos-search'), { target: { value: ' OUT ' } });
    expect(shown('video-display')).toEqual(['Outro']);
    fireEvent.change(screen.getByTestId('videos-search'), { target: { value: 'zzz' } });
    expect(screen.getByTestId('videos-nothing').textContent).toBe('Sin resultados');
    fireEvent.change(screen.getByTestId('videos-search'), { target: { value: '' } });

    // Played with the system's handler.
    fireEvent.click(screen.getAllByTestId('video-play')[0]);
    await waitFor(async () => expect(await host.openerCalls()).toEqual([{ op: 'open_path', path: join(folder, 'Intro.mp4') }]));

    // A name another file has: said so, and the dialog stays.
    fireEvent.click(screen.getAllByTestId('video-rename')[0]);
    expect(screen.getByTestId('rename-video-ext').textContent).toBe('.mp4');
    const field = screen.getByTestId('rename-video-field');
    fireEvent.change(field, { target: { value: 'Outro' } });
    fireEvent.click(screen.getByTestId('rename-video-save'));
    await waitFor(() => expect(toastText()).toBe('Ya existe un archivo con ese nombre'));
    expect(screen.getByTestId('rename-video-modal')).toBeTruthy();
    fireEvent.change(field, { target: { value: 'Apertura:' } });
    expect(screen.getByTestId('rename-video-hint').textContent).toBe(
      'No se permiten: \\ / : * ? " < > | ni terminar en espacio o punto',
    );
    expect(screen.getByTestId('rename-video-save').hasAttribute('disabled')).toBe(true);
    fireEvent.change(field, { target: { value: ' Apertura' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(toastText()).toBe('Archivo renombrado'));
    expect(screen.queryByTestId('rename-video-modal')).toBeNull();
    expect(shown('video-display')).toEqual(['Apertura', 'Outro']);
    expect(existsSync(join(folder, 'Apertura.mp4'))).toBe(true);

    // Left and shown again: the same folder and list, without reading the disk.
    cleanup();
    rmSync(join(folder, 'Outro.mp4'));
    render(<VideosScreen />);
    expect(shown('video-display')).toEqual(['Apertura', 'Outro']);
    // A rescan reads it again.
    fireEvent.click(screen.getByTestId('videos-rescan'));
    await waitFor(() => expect(shown('video-display')).toEqual(['Apertura']));

    // The folder that is gone: the error state offers to remove it.
    fireEvent.click(screen.getByTestId('videos-back'));
    expect(shown('video-folder-count')).toEqual(['1', '—']);
    fireEvent.click(screen.getAllByTestId('video-folder-card')[1]);
    await screen.findByTestId('videos-error');
    expect(screen.getByTestId('videos-error').textContent).toContain('No se pudo abrir la carpeta (¿la moviste o borraste?)');
    await host.scriptDialogs([{ ok: true }]);
    fireEvent.click(screen.getByText('Quitar'));
    await waitFor(() => expect(shown('video-folder-nombre')).toEqual(['Clases']));
    expect(screen.getByTestId('videos-screen').dataset.view).toBe('folders');
    expect((await getVideoFolders()).map((f) => f.uuid)).toEqual(['u-clases']);
  });
});
