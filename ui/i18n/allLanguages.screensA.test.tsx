// @vitest-environment jsdom
// Every screen and dialog of the settings, the frame, the login, the library, the links and the
// video library, rendered in each of the six languages: none may show a Spanish text of the tables
// whose translation differs. The screens run against the real headless host (an empty data
// folder: no catalogue, no server), so they show their empty and failure states.
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { LoginScreen } from '../account/LoginScreen';
import { TheoryView } from '../catalogue/TheoryView';
import { BibliotecaDetail } from '../content/BibliotecaDetail';
import { BibliotecaList } from '../content/BibliotecaList';
import { BibliotecaScreen } from '../content/BibliotecaScreen';
import type { BibliotecaItem } from '../content/bibliotecaQueries';
import { EnlacesScreen } from '../content/EnlacesScreen';
import { closeDb } from '../db';
import { MusicScreen } from '../music/MusicScreen';
import { clearMusicCache } from '../music/musicScreenState';
import { writeScreenFixture } from '../music/screenTestSupport';
import { VideosScreen } from '../content/VideosScreen';
import { attachHeadlessHost, releaseHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { attachHostInSpanish } from '../testing/spanishHost';
import { LegacyImportConfirm } from '../settings/legacyImport/LegacyImportConfirm';
import { LegacyImportProgress } from '../settings/legacyImport/LegacyImportProgress';
import { CloudRestoreModal } from '../settings/screen/CloudRestoreModal';
import { SyncWarnModal } from '../settings/screen/SyncWarnModal';
import { SettingsScreen } from '../settings/SettingsScreen';
import { useHeldBackupNotice } from '../shell/heldBackupNotice';
import { AppLayout } from '../shell/AppLayout';
import { BibliotecaNewsModal } from '../shell/BibliotecaNewsModal';
import { ResultNotice, useResultNotice } from '../shell/resultNotice';
import { SyncingView } from '../shell/SyncingView';
import { supportedLanguages, type LanguageCode } from './languages';
import { initI18n, switchLanguage } from './setup';
import { spanishLeftovers } from '../testing/spanishLeftovers';

const noop = () => undefined;

const fileItem: BibliotecaItem = {
  id_tbl: 1,
  titulo: null,
  nota: 'Texto',
  fecha: '2024-03-07',
  glosario: 2,
  id_fuente: null,
  link: null,
  id_archivonotas: 1,
  esvideo: 0,
  adicional: null,
  fecha_subida: null,
  updated_at: null,
  leido: 0,
  autor: null,
  archivo_nombre: 'guia.pdf',
} as BibliotecaItem;

const theory = {
  boton01: 'a', boton02: 'b', boton03: 'c', boton04: 'd', boton05: 'e',
  boton06: 'f', boton07: 'g', boton08: 'h', boton09: 'i', zelur2009: 'j',
};

/** Each case: its name and what to render; screens that load settle before they are read. */
const cases: Array<[string, () => ReactElement]> = [
  ['settings screen', () => <SettingsScreen />],
  [
    'settings screen after a held start that made no local copy',
    () => {
      useHeldBackupNotice.setState({ localCopy: 'failed' });
      return <SettingsScreen />;
    },
  ],
  ['database download warning', () => <SyncWarnModal open busy={false} onCancel={noop} onContinue={noop} onBackupFirst={noop} />],
  ['server restore confirmation', () => <CloudRestoreModal open busy={false} onCancel={noop} onConfirm={noop} />],
  ['server restore running', () => <CloudRestoreModal open busy onCancel={noop} onConfirm={noop} />],
  ['older database confirmation', () => <LegacyImportConfirm open busy={false} onConfirm={noop} onClose={noop} />],
  ['older database confirmation running', () => <LegacyImportConfirm open busy onConfirm={noop} onClose={noop} />],
  ...(['progress', 'success', 'error'] as const).map(
    (phase): [string, () => ReactElement] => [
      `older database import, ${phase}`,
      () => (
        <LegacyImportProgress open phase={phase} current={3} total={12} tableName="kir_temas" importedCount={9} errorCount={3} onAccept={noop} />
      ),
    ],
  ),
  ['frame', () => <AppLayout currentScreen="music" onNavigate={noop} userName="Ana">{null}</AppLayout>],
  ['download in progress with failure', () => <SyncingView progress="..." error="x" onRetry={noop} />],
  ['library news', () => <BibliotecaNewsModal isOpen nuevos={{ notas: 2, glosario: 1, archivos: 3 }} onClose={noop} />],
  ['result notice', () => <ResultNotice />],
  ['login', () => <LoginScreen onLoginSuccess={noop} />],
  ['library screen', () => <BibliotecaScreen />],
  ['library list and detail', () => (
    <>
      <BibliotecaList items={[fileItem]} selectedId={null} onOpen={noop} onOpenAttachment={noop} />
      <BibliotecaDetail item={fileItem} attachments={[]} onOpenAttachment={noop} />
      <BibliotecaDetail item={null} attachments={[]} onOpenAttachment={noop} />
    </>
  )],
  ['links screen', () => <EnlacesScreen />],
  ['video library', () => <VideosScreen />],
  ['exercise theory', () => <TheoryView teoTeoria={theory} />],
];

describe('the screens in the six languages', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHostInSpanish();
    vi.spyOn(console, 'error').mockImplementation(noop);
    vi.spyOn(console, 'warn').mockImplementation(noop);
  });
  afterAll(async () => {
    vi.restoreAllMocks();
    await switchLanguage('es');
    await releaseHeadlessHost(host);
  });
  afterEach(() => {
    cleanup();
    useResultNotice.getState().hide();
    useHeldBackupNotice.setState({ localCopy: null });
  });

  it('finds a Spanish text left in a text node or a user-facing attribute, and not a translated one', () => {
    const { container } = render(
      <div>
        <span>Apariencia</span>
        <input placeholder="Buscar por título o autor..." aria-label="Aparência" />
        <span>Reintentar</span>
      </div>,
    );
    expect(spanishLeftovers(container, 'pt').sort()).toEqual(['Apariencia', 'Buscar por título o autor...']);
    expect(spanishLeftovers(container, 'es')).toEqual([]);
  });

  const table = supportedLanguages.flatMap((language) => cases.map(([name, view]) => [language, name, view] as const));
  it.each(table)('%s: %s shows no Spanish left', async (language: LanguageCode, _name, view) => {
    await switchLanguage(language);
    useResultNotice.getState().show('—', 'ok');
    const { container } = render(view());
    // Loading screens settle into their empty or failure states first.
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 150));
    });
    await waitFor(() => expect(container.innerHTML).not.toBe(''));
    expect(spanishLeftovers(container, language)).toEqual([]);
  });
});

describe('the music screen in the six languages', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    // jsdom lays nothing out: the list body gets a height so that the virtual list draws rows.
    const clientHeight = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight');
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.dataset?.testid === 'music-list-body' ? 600 : (clientHeight?.get?.call(this) ?? 0);
      },
    });
    host = await attachHeadlessHost();
    await writeScreenFixture(host);
    vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
    await initI18n();
    vi.unstubAllGlobals();
  });
  afterAll(async () => {
    await switchLanguage('es');
    await closeDb();
    await releaseHeadlessHost(host);
  });
  afterEach(() => {
    cleanup();
    clearMusicCache();
  });

  it.each(supportedLanguages.filter((code) => code !== 'es'))('%s: the list, toolbar and detail show no Spanish left', async (language) => {
    await switchLanguage(language);
    const { container } = render(<MusicScreen />);
    await waitFor(() => expect(screen.queryAllByTestId('music-row').length).toBeGreaterThan(0));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 150));
    });
    expect(spanishLeftovers(container, language)).toEqual([]);
  });
});
