// @vitest-environment jsdom
// The settings screen's line of the server backup, against the development server through the
// headless host: a status that fails (an error, an HTML page) is told as such, never as "no
// backup".
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startAccountHarness, type AccountHarness } from '../../account/testSupport';
import { closeDb } from '../../db';
import { i18n } from '../../i18n';
import { initI18n } from '../../i18n/setup';
import { SettingsScreen } from '../SettingsScreen';
import { logIn } from './testSupport';

describe('server backup status line', () => {
  let harness: AccountHarness;
  beforeAll(async () => {
    harness = await startAccountHarness();
    await initI18n();
    await i18n.changeLanguage('es');
  });
  afterAll(async () => {
    cleanup();
    await closeDb();
    await harness.stop();
  });

  it('tells a status that could not be read apart from an account without a backup', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const page = '<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>';
    const unknown = 'No se pudo consultar el respaldo en la nube';
    const cases: Array<[string, Record<string, unknown> | null, boolean, string | RegExp]> = [
      ['no backup', null, false, 'Sin respaldo en la nube.'],
      ['a backup', null, true, /^Último respaldo en la nube: .+, 0 MB$/],
      ['an error status', { status: 500 }, true, unknown],
      ['an HTML error page', { status: 502, html: page }, false, unknown],
      ['an HTML page with status 200', { status: 200, html: page }, false, unknown],
    ];
    for (const [title, fault, onServer, line] of cases) {
      cleanup();
      await harness.control('reset');
      await logIn(harness.devServer.origin);
      if (onServer) await harness.control('backup-put', { email: 'ana@kirelda.test', base64: 'UEsFBgAAAAAAAAAAAAAAAAAAAAAAAA==' });
      if (fault) await harness.control('refuse', { path: 'v1/backup-desktop/status', ...fault });
      render(<SettingsScreen />);
      await waitFor(() => expect(screen.getByTestId('cloud-status').textContent, title).not.toBe('Cargando...'), { timeout: 10_000 });
      expect(screen.getByTestId('cloud-status').textContent, title).toMatch(line);
    }
  });
});
