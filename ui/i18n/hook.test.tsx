// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { useTranslation } from 'react-i18next';
import { initI18n, switchLanguage } from './setup';

function Sidebar({ pending }: { pending: number }) {
  const { t } = useTranslation();
  return (
    <nav>
      <span data-testid="music">{t('desktop.nav.music', 'Músicas')}</span>
      <span data-testid="retry">{t('common.retry', 'Reintentar')}</span>
      <span data-testid="play">{t('sessions.menu_reproducir', 'Reproducir')}</span>
      <span data-testid="received">
        {t('received.mensaje_plural', 'Tenés {{count}} sesiones enviadas por colegas', { count: pending })}
      </span>
      <span data-testid="sent">{t('share.success_enviada', { nombre: '<i>Ana</i>' })}</span>
    </nav>
  );
}

describe('the translation hook', () => {
  beforeAll(async () => {
    vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
    await initI18n();
    vi.unstubAllGlobals();
  });
  afterEach(cleanup);

  it('changes every mounted text at once when the language switches', async () => {
    render(<Sidebar pending={4} />);
    expect(screen.getByTestId('music').textContent).toBe('Músicas');
    expect(screen.getByTestId('received').textContent).toBe('Tenés 4 sesiones enviadas por colegas');

    await act(() => switchLanguage('fr'));
    expect(screen.getByTestId('music').textContent).toBe('Musiques');
    expect(screen.getByTestId('retry').textContent).toBe('Reintentar');
    expect(screen.getByTestId('play').textContent).toBe('Reproducir');
    expect(screen.getByTestId('received').textContent).toBe('Vous avez 4 séances envoyées par des collègues');
    // The value reaches the page as text: React escapes it, the library does not escape it twice.
    expect(screen.getByTestId('sent').textContent).toBe('Séance envoyée à <i>Ana</i>');
    expect(screen.getByTestId('sent').querySelector('i')).toBeNull();

    await act(() => switchLanguage('es'));
    expect(screen.getByTestId('music').textContent).toBe('Músicas');
  });
});
