// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { useNotifications } from '../content/notificationsStore';
import { switchLanguage } from '../i18n/setup';
import { Store } from '../platform/store';
import { releaseHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { attachHostInSpanish } from '../testing/spanishHost';
import { defaultTheme } from '../styles/theme';
import { useThemeStore } from '../styles/themeStore';
import { AppLayout } from './AppLayout';
import { navEntries, type ScreenKey } from './navEntries';

function Frame({ userName = 'Ana Pérez' }: { userName?: string | null }) {
  const [current, setCurrent] = useState<ScreenKey>('music');
  return (
    <AppLayout currentScreen={current} onNavigate={setCurrent} userName={userName}>
      <div data-testid="current-screen">{current}</div>
    </AppLayout>
  );
}

// Entries are found by their tooltip: a badge adds its own label to the button's accessible name.
const entryButton = (label: string) => screen.getByTitle(label);
const activeLabels = () =>
  screen
    .getAllByRole('button')
    .filter((button) => button.getAttribute('aria-current') === 'page')
    .map((button) => button.getAttribute('title'));

describe('AppLayout', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHostInSpanish();
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });
  afterEach(async () => {
    cleanup();
    useNotifications.setState({ bibliotecaUnread: 0, enlacesUnread: 0 });
    useThemeStore.setState({ theme: { ...defaultTheme } });
    await (await Store.load('auth.json')).clear();
  });

  it('lists the seven entries and marks the current one as the user navigates', async () => {
    render(<Frame />);
    const titles = screen.getAllByRole('button').map((button) => button.getAttribute('title'));
    expect(titles).toEqual(navEntries.map((entry) => entry.label));
    expect(activeLabels()).toEqual(['Músicas']);
    expect(screen.getByTestId('current-screen').textContent).toBe('music');

    for (const [label, key] of [
      ['Sesiones', 'sessions'],
      ['Ajustes', 'settings'],
      ['Músicas', 'music'],
    ] as const) {
      fireEvent.click(entryButton(label));
      expect(activeLabels()).toEqual([label]);
      expect(screen.getByTestId('current-screen').textContent).toBe(key);
    }

    await act(() => switchLanguage('en'));
    try {
      expect(activeLabels()).toEqual(['Music']);
      expect(entryButton('Video library')).not.toBeNull();
    } finally {
      await act(() => switchLanguage('es'));
    }
  });

  it('shows the unread badges of the library and the links from the notifications store', () => {
    render(<Frame />);
    const badgeOf = (label: string) => within(entryButton(label)).queryByTestId('nav-badge');
    expect(badgeOf('Biblioteca')).toBeNull();
    expect(badgeOf('Enlaces')).toBeNull();

    act(() => useNotifications.setState({ bibliotecaUnread: 1500, enlacesUnread: 3 }));
    expect(badgeOf('Biblioteca')?.textContent).toBe('999+');
    expect(badgeOf('Biblioteca')?.getAttribute('aria-label')).toBe('1500 sin leer');
    expect(badgeOf('Enlaces')?.textContent).toBe('3');
    expect(screen.getAllByTestId('nav-badge')).toHaveLength(2);

    act(() => useNotifications.setState({ enlacesUnread: 0 }));
    expect(badgeOf('Enlaces')).toBeNull();
  });

  it('shows the user name and the stored facilitator number in the user box', async () => {
    await (await Store.load('auth.json')).set('numeroFacilitador', '4711');
    render(<Frame />);
    const box = screen.getByTestId('user-box');
    expect(within(box).getByTestId('user-name').textContent).toBe('Ana Pérez');
    await waitFor(() => expect(within(box).getByTestId('user-number').textContent).toBe('Nº 4711'));
  });

  it('leaves out what is not known: no name, no stored number', async () => {
    render(<Frame userName={null} />);
    const box = screen.getByTestId('user-box');
    // Let the read of the login store finish before judging what is absent.
    await act(async () => {
      await (await Store.load('auth.json')).keys();
    });
    expect(within(box).queryByTestId('user-name')).toBeNull();
    expect(within(box).queryByTestId('user-number')).toBeNull();
  });

  it('puts the sidebar logo on a dark plate only in the dark mode', () => {
    const { unmount } = render(<Frame />);
    const logo = () => screen.getByRole('img', { name: 'Kir Tavelin Desktop' });
    expect(logo().style.background).toBe('none');
    unmount();
    useThemeStore.setState({ theme: { ...defaultTheme, mode: 'dark' } });
    render(<Frame />);
    expect(logo().style.background).toBe('rgb(58, 61, 71)');
  });
});
