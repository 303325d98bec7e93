// @vitest-environment jsdom
// The catalogue download from the settings screen against the development server, through the
// headless host, with the export made slow: the download outlives the screen, a screen shown
// again keeps its button disabled and shows the progress, a second start sends nothing, and the
// end is told by a toast while the screen is not shown.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { isCatalogDownloadRunning, runCatalogDownload, useCatalogDownload } from '../../account/catalogDownload';
import { startAccountHarness, type AccountHarness } from '../../account/testSupport';
import { closeDb } from '../../db';
import { useToastStore } from '../../shell/toast';
import { logIn } from '../cloud/testSupport';
import { syncCatalogFromSettings } from './catalogSync';
import { DatabaseCard } from './DatabaseCard';

describe('catalogue download from the settings screen', () => {
  let harness: AccountHarness;
  beforeAll(async () => {
    harness = await startAccountHarness();
    await logIn(harness.devServer.origin, 'bruno@kirelda.test');
  });
  afterAll(async () => {
    cleanup();
    await closeDb();
    await harness.stop();
  });

  const syncButton = () => screen.getByTestId('db-sync') as HTMLButtonElement;
  const downloads = async () => (await harness.log()).filter((e) => e.path === 'export/database').length;

  it('runs one download at a time, whatever the screen does, and tells its end wherever the user is', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await harness.control('slow', { path: 'export/database', delayMs: 2500 });
    render(<DatabaseCard onBackupMade={() => undefined} />);
    fireEvent.click(syncButton());
    fireEvent.click(screen.getByText('Continuar de todos modos'));
    await waitFor(() => expect(screen.getByTestId('db-sync-status').textContent).toMatch(/^Descargando desde: /));
    expect(syncButton().disabled).toBe(true);

    // The user goes to another screen and back while the download runs.
    cleanup();
    expect(isCatalogDownloadRunning()).toBe(true);
    render(<DatabaseCard onBackupMade={() => undefined} />);
    expect(syncButton().disabled).toBe(true);
    expect(screen.getByTestId('db-sync-status').textContent).toMatch(/^Descargando desde: /);
    fireEvent.click(syncButton());
    expect(screen.queryByTestId('sync-warn')).toBeNull();
    // Nor does a start from anywhere else begin a second download: it waits for the first one.
    const joined = runCatalogDownload();
    await syncCatalogFromSettings();

    // The download ends while the screen is not shown: the toast tells it.
    cleanup();
    await waitFor(() => expect(isCatalogDownloadRunning()).toBe(false), { timeout: 20_000 });
    expect((await joined).success).toBe(true);
    expect(await downloads()).toBe(1);
    expect(useToastStore.getState().toast).toEqual({ message: '✓ Base de datos actualizada', type: 'info' });

    // Shown again after the end: the screen starts with its own lines, and may download again.
    render(<DatabaseCard onBackupMade={() => undefined} />);
    expect(syncButton().disabled).toBe(false);
    expect(screen.getByTestId('db-sync-status').textContent).toBe('');
  });

  it('tells a failed download by an error toast and the status line', async () => {
    cleanup();
    await harness.control('catalogue', { variant: 'html' });
    render(<DatabaseCard onBackupMade={() => undefined} />);
    fireEvent.click(syncButton());
    fireEvent.click(screen.getByText('Continuar de todos modos'));
    const notSqlite = 'El archivo descargado no es una base de datos SQLite válida.';
    await waitFor(() => expect(useCatalogDownload.getState().running).toBe(false), { timeout: 20_000 });
    await waitFor(() => expect(screen.getByTestId('db-sync-status').textContent).toBe(notSqlite));
    expect(useToastStore.getState().toast).toEqual({ message: notSqlite, type: 'error' });
    expect(syncButton().disabled).toBe(false);
  });
});
