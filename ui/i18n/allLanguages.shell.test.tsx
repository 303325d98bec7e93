// @vitest-environment jsdom
// The frame (sidebar with its entries and badges, user box), the new-content notice and the notice
// of a held automatic backup, rendered
// in each of the six languages: no Spanish is left on them but the texts kept Spanish-only.
import { act, cleanup, render } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { useNotifications } from '../content/notificationsStore';
import { Store } from '../platform/store';
import { releaseHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { attachHostInSpanish } from '../testing/spanishHost';
import { AppLayout } from '../shell/AppLayout';
import { BibliotecaNewsModal } from '../shell/BibliotecaNewsModal';
import { HeldBackupNotice, useHeldBackupNotice } from '../shell/heldBackupNotice';
import { spanishLeftovers } from '../testing/spanishLeftovers';
import { supportedLanguages } from './languages';
import { switchLanguage } from './setup';

describe('the frame in every language', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHostInSpanish();
    await (await Store.load('auth.json')).set('numeroFacilitador', '1041');
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });
  afterEach(async () => {
    cleanup();
    useNotifications.setState({ bibliotecaUnread: 0, enlacesUnread: 0 });
    await act(() => switchLanguage('es'));
  });

  it('shows no Spanish left untranslated', async () => {
    // The held notice both with its local copy and without one (the copy failed), with a date and without.
    const notices = [
      ['2026-03-01T08:00:00.000Z', 'made'],
      ['', 'failed'],
      ['2026-03-01T08:00:00.000Z', 'failed'],
    ] as const;
    for (const [language, [fecha, localCopy]] of supportedLanguages.flatMap((l) => notices.map((n) => [l, n] as const))) {
      await act(() => switchLanguage(language));
      useNotifications.setState({ bibliotecaUnread: 3, enlacesUnread: 1500 });
      useHeldBackupNotice.getState().show(fecha, localCopy);
      const { container, unmount } = render(
        <>
          <AppLayout currentScreen="sessions" onNavigate={() => undefined} userName="Ana Pérez">
            <div />
          </AppLayout>
          <BibliotecaNewsModal isOpen nuevos={{ notas: 2, glosario: 1, archivos: 3 }} onClose={() => undefined} />
          <HeldBackupNotice onOpenSettings={() => undefined} />
        </>,
      );
      expect(spanishLeftovers(container, language), `${language} ${fecha} ${localCopy}`).toEqual([]);
      unmount();
    }
  });
});
