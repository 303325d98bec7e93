// @vitest-environment jsdom
// The volume and favourite-name fields through the headless host, with a settings file that cannot
// be written (a folder stands where "config.json" should be): each failure is logged by the store
// and shown as the error toast, and no promise is left rejected.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../i18n/setup';
import { i18n } from '../../i18n';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../../platform/testing/headlessHost';
import { useToastStore } from '../../shell/toast';
import { useSettingsStore } from '../SettingsStore';
import { FavoritesCard, MusicCard } from './PreferencesCards';

describe('preference fields whose save fails', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    await initI18n();
    await i18n.changeLanguage('es');
    rmSync(join(host.dataDir, 'config.json'), { force: true, recursive: true });
    mkdirSync(join(host.dataDir, 'config.json', 'ocupado'), { recursive: true });
  });
  afterAll(() => releaseHeadlessHost(host));
  afterEach(() => {
    cleanup();
    useToastStore.setState({ toast: null });
  });

  it('logs each failed save with the store tag and shows the error toast', async () => {
    const cases: Array<{ name: string; act: () => void; logged: string }> = [
      {
        name: 'a favourite name',
        act: () => {
          render(<FavoritesCard />);
          const field = screen.getAllByRole('textbox')[0];
          fireEvent.change(field, { target: { value: 'Estrella' } });
          fireEvent.blur(field);
        },
        logged: '[SettingsStore] Error guardando favoriteName1:',
      },
      {
        name: 'the default volume',
        act: () => {
          render(<MusicCard />);
          fireEvent.change(screen.getByTestId('default-volume'), { target: { value: '40' } });
        },
        logged: '[SettingsStore] Error guardando defaultVolume:',
      },
    ];
    for (const c of cases) {
      const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      try {
        c.act();
        await vi.waitFor(() => expect(useToastStore.getState().toast, c.name).toEqual({ message: 'No se pudo guardar el ajuste', type: 'error' }), {
          timeout: 5000,
        });
        expect(errors.mock.calls.map((call) => call[0]), c.name).toContain(c.logged);
      } finally {
        errors.mockRestore();
        cleanup();
        useToastStore.setState({ toast: null });
      }
    }
    expect(useSettingsStore.getState()).toMatchObject({ favoriteName1: 'Estrella', defaultVolume: 0.4 });
  });
});
