// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { useNotifications } from '../content/notificationsStore';
import { i18n, initI18n, switchLanguage } from '../i18n/setup';
import { BibliotecaNewsModal, bibliotecaNewsText, PendingBibliotecaNews } from './BibliotecaNewsModal';

beforeAll(async () => {
  vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
  await initI18n();
  vi.unstubAllGlobals();
});
afterEach(() => {
  cleanup();
  useNotifications.setState({ pendingBibliotecaSummary: null });
});

describe('the new library content text', () => {
  it.each([
    [{ notas: 2, glosario: 0, archivos: 1 }, 'Se descargaron 2 notas y Se descargó 1 archivo'],
    [{ notas: 0, glosario: 0, archivos: 0 }, ''],
    [{ notas: 1, glosario: 0, archivos: 0 }, 'Se descargó 1 nota'],
    [{ notas: 0, glosario: 7, archivos: 0 }, 'Se descargaron 7 glosarios'],
    [
      { notas: 1, glosario: 1, archivos: 1 },
      'Se descargó 1 nota, Se descargó 1 glosario y Se descargó 1 archivo',
    ],
    [
      { notas: 12, glosario: 3, archivos: 40 },
      'Se descargaron 12 notas, Se descargaron 3 glosarios y Se descargaron 40 archivos',
    ],
    [{ notas: -2, glosario: 1, archivos: 0 }, 'Se descargó 1 glosario'],
  ])('%o reads "%s"', (nuevos, expected) => {
    expect(bibliotecaNewsText(nuevos, i18n.t)).toBe(expected);
  });

  it('joins in the current language', async () => {
    await switchLanguage('fr');
    try {
      expect(bibliotecaNewsText({ notas: 2, glosario: 0, archivos: 1 }, i18n.t)).toBe(
        '2 notes téléchargées et 1 fichier téléchargé',
      );
    } finally {
      await switchLanguage('es');
    }
  });
});

describe('BibliotecaNewsModal', () => {
  it('shows an empty text for a summary of zeros and closes from the overlay, not the card', () => {
    const onClose = vi.fn();
    render(<BibliotecaNewsModal isOpen nuevos={{ notas: 0, glosario: 0, archivos: 0 }} onClose={onClose} />);
    expect(screen.getByRole('dialog', { name: 'Contenido nuevo en Biblioteca' })).not.toBeNull();
    expect(screen.getByTestId('biblioteca-news-text').textContent).toBe('');
    fireEvent.mouseDown(screen.getByTestId('biblioteca-news-text'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('biblioteca-news-overlay'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('"Entendido" clears the pending summary and the notice stays away until new content', () => {
    render(<PendingBibliotecaNews />);
    expect(screen.queryByRole('dialog')).toBeNull();

    act(() => useNotifications.setState({ pendingBibliotecaSummary: { notas: 2, glosario: 0, archivos: 1 } }));
    expect(screen.getByTestId('biblioteca-news-text').textContent).toBe(
      'Se descargaron 2 notas y Se descargó 1 archivo',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Entendido' }));
    expect(useNotifications.getState().pendingBibliotecaSummary).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();

    act(() => useNotifications.setState({ pendingBibliotecaSummary: { notas: 0, glosario: 0, archivos: 3 } }));
    expect(screen.getByTestId('biblioteca-news-text').textContent).toBe('Se descargaron 3 archivos');
  });
});

afterAll(() => vi.unstubAllGlobals());
