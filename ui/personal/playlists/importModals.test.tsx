// @vitest-environment jsdom
// The two import dialogs on a real "app.db" through the headless host, the file and folder
// pickers answered by the host's dialog script: each stays open on its summary after reporting
// the import, and starts again at its first step when opened again.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n, initI18n } from '../../i18n';
import { attachSessionsHost, type SessionsHost } from '../../sessions/data/testSupport';
import { writeTestSong } from '../testSupport';
import { ItunesImportModal, WinampImportModal, setWinampMlPath, type ImportSummary } from '.';
import { itunesLibraryXml, nativeMusicFolder, writeWinampLibrary } from './testSupport';

describe('import dialogs', () => {
  let env: SessionsHost;
  let music: string;
  let xml: string;
  let emptyXml: string;
  let ml: string;
  beforeAll(async () => {
    await initI18n();
    await i18n.changeLanguage('es');
    env = await attachSessionsHost();
    music = nativeMusicFolder('kir-import-dialogs-');
    await writeTestSong(join(music, 'uno.mp3'));
    xml = join(music, 'lib.xml');
    writeFileSync(
      xml,
      itunesLibraryXml(
        [
          { id: 1, name: 'Uno', path: join(music, 'uno.mp3'), dateAdded: '2020-01-01T00:00:00Z' },
          { id: 2, name: 'Falta', path: join(music, 'falta.mp3'), dateAdded: '2012-01-01T00:00:00Z' },
        ],
        [
          { name: 'Nueva', trackIds: [1, 2] },
          { name: 'Antigua', trackIds: [2] },
        ],
      ),
    );
    emptyXml = join(music, 'vacia.xml');
    writeFileSync(emptyXml, itunesLibraryXml([], [{ name: 'Biblioteca', trackIds: [], master: true }]));
    ml = join(mkdtempSync(join(tmpdir(), 'kir-import-dialogs-ml-')), 'ml');
    writeWinampLibrary(ml, [{ filename: 'a.m3u', title: 'Lista', lines: [join(music, 'uno.mp3')] }]);
  });
  afterAll(async () => {
    await env.release();
    rmSync(music, { recursive: true, force: true });
    rmSync(join(ml, '..'), { recursive: true, force: true });
  });
  beforeEach(async () => {
    await env.reset();
    await setWinampMlPath(null);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(cleanup);

  it('iTunes: picks the file, imports from the chosen year and stays on its summary', async () => {
    const imported: ImportSummary[] = [];
    const onClose = vi.fn();
    const view = (open: boolean) => <ItunesImportModal isOpen={open} onClose={onClose} onImported={(s) => imported.push(s)} />;
    const { rerender } = render(view(true));

    // A library with no playlist of the user's own is an error of the dialog.
    await env.counted.host.scriptDialogs([{ ok: emptyXml }]);
    fireEvent.click(screen.getByRole('button', { name: 'Elegir archivo XML…' }));
    await screen.findByText('El XML no tiene playlists de usuario.');
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect(onClose).toHaveBeenCalledTimes(1);

    rerender(view(false));
    rerender(view(true));
    await env.counted.host.scriptDialogs([{ ok: xml }]);
    fireEvent.click(screen.getByRole('button', { name: 'Elegir archivo XML…' }));
    const years = (await screen.findByTestId('itunes-year')) as HTMLSelectElement;
    expect([...years.options].map((o) => o.textContent)).toEqual(['Todos', '2020', '2012']);
    fireEvent.change(years, { target: { value: '2020' } });
    fireEvent.click(screen.getByRole('button', { name: 'Importar' }));
    await screen.findByText('Importación completada');
    expect(screen.getByTestId('import-summary').textContent).toBe('1 sesiones · 1 temas · 1 no encontrados');
    expect(imported).toEqual([{ playlistsOK: 1, temasOK: 1, temasNoEncontrados: 1 }]);
    expect(onClose).toHaveBeenCalledTimes(1);

    // Opened again, it starts at its first step.
    rerender(view(false));
    rerender(view(true));
    screen.getByRole('button', { name: 'Elegir archivo XML…' });
  });

  it('Winamp: a cancelled picker changes nothing; a chosen folder is imported and summarised', async () => {
    const imported: ImportSummary[] = [];
    render(<WinampImportModal isOpen onClose={() => undefined} onImported={(s) => imported.push(s)} />);
    await env.counted.host.scriptDialogs([{ ok: null }]);
    const choose = screen.getByRole('button', { name: 'Elegir carpeta "ml" de Winamp…' });
    fireEvent.click(choose);
    await env.counted.host.scriptDialogs([{ ok: ml }]);
    fireEvent.click(choose);
    await screen.findByText('Importación completada');
    expect(screen.getByTestId('import-summary').textContent).toBe('1 sesiones · 1 temas');
    screen.getByText('Se encontraron todos los archivos de audio.');
    expect(imported).toEqual([{ playlistsOK: 1, temasOK: 1, temasNoEncontrados: 0 }]);
  });
});
