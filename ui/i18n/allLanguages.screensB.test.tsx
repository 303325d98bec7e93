// @vitest-environment jsdom
// The sessions, sharing and folders screens and their dialogs, drawn in each of the six languages
// on the sample catalogue through the headless host: no text of the Spanish table that the
// language translates is left in Spanish (the Spanish-only texts and those of no table aside).
// Each view is checked in every state it is brought to (menus, dropdowns, the multi-selection).
import { act, cleanup, fireEvent, render, screen, waitFor, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { i18n } from '.';
import { supportedLanguages, type LanguageCode } from './languages';
import { spanishLeftovers } from '../testing/spanishLeftovers';
import { createPersonalCollection } from '../personal/personalCollections';
import { DeleteFolderModal } from '../personal/DeleteFolderModal';
import { MyFolders } from '../personal/MyFolders';
import { RenameModal } from '../personal/RenameModal';
import { RescanFolderModal } from '../personal/RescanFolderModal';
import { ItunesImportModal } from '../personal/playlists/ItunesImportModal';
import { WinampImportModal } from '../personal/playlists/WinampImportModal';
import { WinampRescanModal } from '../personal/playlists/WinampRescanModal';
import { addSongToSession, createSession, getAllGroups, getAllThematics, getSessionItems, type SessionItem } from '../sessions/data';
import { addPersonalPlace } from '../sessions/data/testSupport';
import { FileCheckModal } from '../sessions/FileCheckModal';
import { MissingFileModal } from '../sessions/MissingFileModal';
import { NoteEditors } from '../sessions/NoteEditors';
import { RenameItemDialog } from '../sessions/RenameItemDialog';
import { ScheduleSongModal } from '../sessions/ScheduleSongModal';
import { SessionFormModal, emptySessionFormValues } from '../sessions/SessionFormModal';
import { initialKeptState, useKeptSessions } from '../sessions/keptState';
import { SessionsScreen } from '../sessions/SessionsScreen';
import { sessionsScreenForTests, songsWithLength } from '../sessions/uiTestSupport';
import { ExportMissingFilesModal } from '../sharing/ExportMissingFilesModal';
import { ExportSavedModal } from '../sharing/ExportSavedModal';
import { ReceivedSessionsModal } from '../sharing/ReceivedSessionsModal';
import { SendMusicMailModal } from '../sharing/SendMusicMailModal';
import { ShareSessionModal } from '../sharing/ShareSessionModal';
import type { SessionSummary } from '../sessions/data/types';

const nothing = () => undefined;

interface Fixture {
  sessionId: number;
  session: SessionSummary;
  items: SessionItem[];
}

/**
 * A view: draws itself, brings itself to each state worth reading and calls `check` in each.
 * `check` gathers what is left in Spanish.
 */
type View = (fixture: Fixture, check: () => void) => Promise<void>;

const show = async (element: ReactElement, ready: () => unknown): Promise<RenderResult> => {
  const view = render(element);
  await waitFor(() => expect(ready()).toBeTruthy());
  return view;
};

const views: Array<[string, View]> = [
  [
    'sessions screen, its menus, filters and multi-selection',
    async ({ items }, check) => {
      await show(<SessionsScreen />, () => screen.queryAllByTestId('session-item').length === items.length);
      check();
      fireEvent.click(screen.getByTestId('filter-groups'));
      check();
      fireEvent.click(screen.getAllByTestId('session-menu')[0]);
      await screen.findByTestId('session-menu-popup');
      check();
      fireEvent.mouseDown(document.body);
      fireEvent.click(document.body);
      fireEvent.click(screen.getAllByTestId('item-menu')[0]);
      const menu = await screen.findByTestId('item-menu-popup');
      const submenu = menu.querySelector<HTMLElement>('[data-key="add-to-sessions"]');
      if (submenu) fireEvent.click(submenu);
      check();
      fireEvent.mouseDown(document.body);
      fireEvent.click(document.body);
      const rows = screen.getAllByTestId('session-item');
      fireEvent.click(rows[0]);
      fireEvent.click(rows[1], { ctrlKey: true });
      await screen.findByTestId('multi-selection-bar');
      fireEvent.click(screen.getByTestId('multi-add-to'));
      check();
      fireEvent.click(screen.getByTestId('received-only'));
      fireEvent.click(screen.getByTestId('trash-view'));
      await waitFor(() => expect(screen.queryByTestId('session-list-loading')).toBeNull());
      check();
    },
  ],
  [
    'session form and its group dialog',
    async (_fixture, check) => {
      const groups = await getAllGroups();
      const themes = await getAllThematics();
      await show(
        <SessionFormModal
          isOpen
          onClose={nothing}
          mode="new"
          initialValues={emptySessionFormValues()}
          allTipoClases={groups}
          allTematicas={themes}
          onTipoClasesChanged={async () => undefined}
          onTematicasChanged={async () => undefined}
          onSaved={async () => undefined}
        />,
        () => screen.queryByTestId('session-form'),
      );
      check();
      fireEvent.click(screen.getByTestId('session-form-new-group'));
      await screen.findByTestId('classification-dialog');
      check();
    },
  ],
  [
    'play schedule dialog',
    async ({ items }, check) => {
      await show(
        <ScheduleSongModal isOpen item={items[0]} onClose={nothing} onSuccess={nothing} />,
        () => screen.queryByTestId('schedule-start'),
      );
      check();
    },
  ],
  [
    'missing-file dialog',
    async ({ items }, check) => {
      const item = items[0];
      await show(
        <MissingFileModal isOpen item={item} onClose={nothing} onSuccess={nothing} />,
        () => document.querySelector('input[type="radio"]'),
      );
      check();
    },
  ],
  [
    'rename dialog, large editors and file check',
    async ({ items, session }, check) => {
      const view = render(<RenameItemDialog item={items[0]} onClose={nothing} />);
      check();
      view.rerender(<NoteEditors target={{ kind: 'objective', session }} fontSize={13} onClose={nothing} />);
      check();
      view.rerender(<NoteEditors target={{ kind: 'instruction', item: items[0] }} fontSize={13} onClose={nothing} />);
      check();
      view.rerender(
        <FileCheckModal
          missing={[{ position: 1, exercise: 'Caminar', song: 'Vals', location: 'P1\\vals.mp3' }]}
          onClose={nothing}
        />,
      );
      check();
      view.rerender(<FileCheckModal missing={[]} onClose={nothing} />);
      check();
    },
  ],
  [
    'share, song-mail and received-sessions dialogs',
    async ({ session }, check) => {
      const view = render(
        <ShareSessionModal isOpen session={session} currentUserName="Ana" currentUserId={1041} onClose={nothing} onSuccess={nothing} />,
      );
      check();
      view.rerender(<SendMusicMailModal isOpen onClose={nothing} temaId={1} nombreTema="Vals" source="catalogo" ubicacion="P1\\vals.mp3" />);
      check();
      for (const count of [1, 3]) {
        view.rerender(
          <ReceivedSessionsModal isOpen count={count} onClose={nothing} onDownload={nothing} isDownloading={false} progress={null} />,
        );
        check();
      }
      view.rerender(
        <ReceivedSessionsModal isOpen count={3} onClose={nothing} onDownload={nothing} isDownloading progress={{ current: 1, total: 3 }} />,
      );
      check();
    },
  ],
  [
    'export dialogs',
    async ({ items }, check) => {
      const view = render(
        <ExportMissingFilesModal
          isOpen
          missing={[{ item: items[0], expectedPath: '/musica/P1/vals.mp3' }]}
          onContinuar={nothing}
          onCancelar={nothing}
        />,
      );
      check();
      view.rerender(<ExportSavedModal isOpen destFolder="/home/ana/Clase" copiados={4} onCerrar={nothing} />);
      check();
    },
  ],
  [
    'folders screen and its dialogs',
    async (_fixture, check) => {
      await show(<MyFolders />, () => screen.queryAllByTestId('folder-card').length > 0);
      check();
      const view = render(<RescanFolderModal isOpen nombre="Clases" ruta="/musica/Clases" busy onConfirm={nothing} onClose={nothing} />);
      check();
      view.rerender(<RenameModal isOpen nombreActual="Clases" busy={false} onConfirm={nothing} onClose={nothing} />);
      check();
      view.rerender(
        <DeleteFolderModal isOpen nombre="Clases" itemCount={3} sessionUsage={2} busy={false} onConfirm={nothing} onClose={nothing} />,
      );
      check();
    },
  ],
  [
    'playlist import dialogs',
    async (_fixture, check) => {
      const view = render(<ItunesImportModal isOpen onClose={nothing} onImported={nothing} />);
      check();
      view.rerender(<WinampImportModal isOpen onClose={nothing} onImported={nothing} />);
      check();
      view.rerender(<WinampRescanModal isOpen onClose={nothing} onDone={nothing} />);
      check();
    },
  ],
];

describe('every screen and dialog of sessions, sharing and folders in the six languages', () => {
  sessionsScreenForTests();
  afterEach(() => cleanup());
  afterAll(() => i18n.changeLanguage('es'));

  /** A session of three catalogue songs and a personal one, and a folder collection. */
  async function fixture(): Promise<Fixture> {
    const songs = await songsWithLength(3);
    const sessionId = await createSession('Clase de prueba', '2099-01-01', (await getAllGroups())[0].id, 0, 'Respirar');
    for (const song of songs) await addSongToSession(sessionId, song.id, 0);
    await addPersonalPlace(sessionId, 4, { nombre: 'Mi tema', duracion: '02:00' });
    await createPersonalCollection('Clases', '/musica/Clases', crypto.randomUUID());
    const items = await getSessionItems(sessionId);
    const session = { id: sessionId, name: 'Clase de prueba' } as SessionSummary;
    return { sessionId, session, items };
  }

  // The check itself: a translated text left in Spanish is found, a Spanish-only one and data are not.
  it.each([
    ['Papelera', ['Papelera']],
    ['Reintentar', []],
    ['Clase de prueba', []],
  ])('finds %j in German as %j', (text, expected) => {
    const { container } = render(<span title={text}>{text}</span>);
    expect(spanishLeftovers(container, 'de')).toEqual(expected);
  });

  it.each(views)('%s', async (_name, view) => {
    const found: Partial<Record<LanguageCode, string[]>> = {};
    for (const language of supportedLanguages) {
      // Each language starts the screens afresh, as on the first visit.
      useKeptSessions.setState(initialKeptState());
      const data = await fixture();
      await act(() => i18n.changeLanguage(language));
      const left = new Set<string>();
      await view(data, () => {
        for (const text of spanishLeftovers(document.body, language)) left.add(text);
      });
      cleanup();
      if (left.size > 0) found[language] = [...left];
    }
    expect(found).toEqual({});
  });
});
