// @vitest-environment jsdom
// The settings screen when a step around its work fails: a folder or file dialog that fails is
// said in the error toast, and a catalogue download that succeeded stays reported as such when
// marking the content read fails afterwards. The real headless host and the development server
// on loopback; the dialogs answer from the host's script.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startDevServer, type DevServer } from '../../../tools/devserver/server';
import { setToken } from '../../account/auth';
import * as biblioteca from '../../content/bibliotecaQueries';
import * as enlaces from '../../content/enlacesQueries';
import { closeDb } from '../../db';
import { resetPathCache } from '../../platform/path';
import { attachHeadlessHost, releaseHeadlessHost, type HeadlessHost } from '../../platform/testing/headlessHost';
import { setTransport } from '../../platform/transport';
import { useToastStore } from '../../shell/toast';
import { SettingsScreen } from '../SettingsScreen';
import { DatabaseCard } from './DatabaseCard';

describe('settings screen failures', () => {
  let server: DevServer;
  let host: HeadlessHost;
  let errors: string[];

  beforeAll(async () => {
    server = await startDevServer();
    host = await attachHeadlessHost({ serverOrigin: server.origin });
    resetPathCache();
    setTransport(host.post);
    const answer = await fetch(server.origin + 'api/auth/login-device', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'ana@kirelda.test', password: 'kirelda' }),
    });
    await setToken(((await answer.json()) as { token: string }).token);
  });
  afterAll(async () => {
    await closeDb();
    await releaseHeadlessHost(host);
    await server.close();
  });
  beforeEach(() => {
    errors = [];
    useToastStore.setState({ toast: null });
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => {
      errors.push(args.map((a) => (a instanceof Error ? a.message : String(a))).join(' '));
    });
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  const toast = () => useToastStore.getState().toast;

  it.each<[string, string, string]>([
    ['the music folder', 'music-path', '[SettingsScreen] selección de carpeta falló: el diálogo falló'],
    ['the notes folder', 'apuntes-path', '[SettingsScreen] selección de carpeta falló: el diálogo falló'],
  ])('a failing dialog for %s is logged and shown in the error toast; a later pick works', async (_name, row, logged) => {
    render(<SettingsScreen />);
    await host.scriptDialogs([{ err: 'el diálogo falló' }]);
    const shownBefore = screen.getByTestId(row).textContent;
    fireEvent.click(screen.getByTestId(`${row}-pick`));
    await waitFor(() => expect(toast()).toEqual({ message: 'No se pudo elegir la carpeta', type: 'error' }));
    expect(errors).toContain(logged);
    expect(screen.getByTestId(row).textContent).toBe(shownBefore);

    useToastStore.setState({ toast: null });
    const folder = mkdtempSync(join(tmpdir(), 'kir-carpeta-'));
    await host.scriptDialogs([{ ok: folder }]);
    fireEvent.click(screen.getByTestId(`${row}-pick`));
    await waitFor(() => expect(screen.getByTestId(row).textContent).toBe(folder));
    expect(toast()).toBeNull();
  });

  it("a failing file dialog of the older product's import is logged and shown in the error toast", async () => {
    render(<DatabaseCard onBackupMade={() => undefined} />);
    await host.scriptDialogs([{ err: 'sin diálogo' }]);
    fireEvent.click(screen.getByTestId('db-import'));
    await waitFor(() => expect(toast()).toEqual({ message: 'No se pudo elegir el archivo', type: 'error' }));
    expect(errors).toContain('[SettingsScreen] diálogo de importación falló: sin diálogo');
    // The flow ended: the button can start it again.
    await waitFor(() => expect((screen.getByTestId('db-import') as HTMLButtonElement).disabled).toBe(false));
  });

  it('a download that succeeded is reported as such when marking the content read fails, and the failure is logged', async () => {
    // Marking the library read fails only when the database cannot be reached at all, which the
    // real parts cannot be made to do between the download and the mark: that one call fails here.
    vi.spyOn(biblioteca, 'markAllAsRead').mockRejectedValue(new Error('marcado roto'));
    const marksLinks = vi.spyOn(enlaces, 'markAllAsRead');
    render(<DatabaseCard onBackupMade={() => undefined} />);
    fireEvent.click(screen.getByTestId('db-sync'));
    fireEvent.click(screen.getByText('Continuar de todos modos'));

    await waitFor(() => expect((screen.getByTestId('db-sync') as HTMLButtonElement).disabled).toBe(false), { timeout: 20000 });
    expect(screen.getByTestId('db-sync-status').textContent).toBe('✓ Base de datos actualizada');
    expect(errors).toContain('[SettingsScreen] markAllAsRead de biblioteca tras sync falló: marcado roto');
    // The links are still marked after the library's mark failed.
    expect(marksLinks).toHaveBeenCalledTimes(1);
    expect(errors.some((e) => e.includes('Error en downloadDatabase'))).toBe(false);
  });
});
