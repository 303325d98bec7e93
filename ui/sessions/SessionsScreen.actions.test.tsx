// @vitest-environment jsdom
// The sessions screen's menus, multi-selection bar and file check, on the small sample catalogue
// through the real SQL bridge and file commands of the headless host.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resolveMusicPath, setMusicBasePath } from '../music/musicPaths';
import { useToastStore } from '../shell/toast';
import { addSongToSession, createSession, getAllGroups, getSessionItems, type SessionItem } from './data';
import { addPersonalPlace } from './data/testSupport';
import { SessionsScreen } from './SessionsScreen';
import { run, sql, songsWithLength, sessionsScreenForTests } from './uiTestSupport';

const toast = () => useToastStore.getState().toast;
const rows = () => screen.queryAllByTestId('session-item');
const itemRow = (id: number) => rows().find((row) => row.dataset.id === String(id))!;
const sessionRow = (id: number) => screen.getAllByTestId('session-row').find((row) => row.dataset.id === String(id))!;
const selectedSessionId = () => screen.queryAllByTestId('session-row').find((row) => row.dataset.selected)?.dataset.id;

function openItemMenu(id: number) {
  fireEvent.click(within(itemRow(id)).getByTestId('item-menu'));
  return screen.getByTestId('item-menu-popup');
}

function chooseSessionMenu(sessionId: number, key: string) {
  fireEvent.click(within(sessionRow(sessionId)).getByTestId('session-menu'));
  fireEvent.click(within(screen.getByTestId('session-menu-popup')).getByRole('menuitem', { name: key }));
}

/** The stored items of a session: catalogue rows by song, personal rows by file. */
async function storedItems(sessionId: number) {
  const catalogue = await sql<{ id_tema: number; id_ejercicio: number | null; orden: number }>(
    'SELECT id_tema, id_ejercicio, orden FROM kir_temasclases WHERE id_clase = $1 ORDER BY orden, id',
    [sessionId],
  );
  const personal = await sql<{ id_personal_item: number; ruta_archivo: string; orden: number }>(
    'SELECT id_personal_item, ruta_archivo, orden FROM personal_temasclases WHERE id_clase = $1 ORDER BY orden, id',
    [sessionId],
  );
  return { catalogue, personal };
}

describe('SessionsScreen actions', () => {
  const env = sessionsScreenForTests();
  let folder: string;
  let sessionId: number;
  let otherId: number;
  let items: SessionItem[];
  beforeEach(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kir-acciones-'));
    const group = (await getAllGroups())[0].id;
    // The other session is older, so the one under test comes first and is selected.
    otherId = await createSession('Clase destino', '2098-01-01', group, 0, '');
    sessionId = await createSession('Clase de prueba', '2099-01-01', group, 0, 'Respirar');
    for (const song of await songsWithLength(3)) await addSongToSession(sessionId, song.id, 0);
    await addPersonalPlace(sessionId, 4, { nombre: 'Mi tema', duracion: '02:00' });
    items = await getSessionItems(sessionId);
    return () => rmSync(folder, { recursive: true, force: true });
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  async function showScreen() {
    render(<SessionsScreen />);
    await waitFor(() => expect(rows()).toHaveLength(items.length));
  }

  it('answers an error and writes nothing when the session to duplicate no longer exists', async () => {
    await showScreen();
    // Deleted behind the screen's back (another window of the data, a received replacement).
    await run('DELETE FROM kir_temasclases WHERE id_clase = $1', [otherId]);
    await run('DELETE FROM kir_clases WHERE id = $1', [otherId]);
    const count = async () => (await sql<{ n: number }>('SELECT COUNT(*) AS n FROM kir_clases'))[0].n;
    const before = await count();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    chooseSessionMenu(otherId, 'Duplicar sesión');
    await waitFor(() => expect(toast()).toEqual({ message: 'Error duplicando la sesión', type: 'error' }));
    expect(errors.mock.calls.map((call) => call[0])).toContain('[SessionsScreen] Error duplicando la sesión:');
    expect(await count()).toBe(before);
    expect(await sql("SELECT id FROM kir_clases WHERE nombre LIKE '%(copia)'")).toEqual([]);
  });

  it('duplicates a session, sends the selected one to the trash and restores it with its items', async () => {
    await showScreen();
    chooseSessionMenu(sessionId, 'Duplicar sesión');
    await waitFor(() => expect(toast()).toEqual({ message: 'Sesión duplicada', type: 'info' }));
    const copies = await sql<{ id: number }>("SELECT id FROM kir_clases WHERE nombre = 'Clase de prueba (copia)'");
    expect(copies).toHaveLength(1);
    expect((await getSessionItems(copies[0].id)).map((item) => item.song)).toEqual(items.map((item) => item.song));
    await waitFor(() => expect(screen.getAllByTestId('session-row').some((row) => row.dataset.id === String(copies[0].id))).toBe(true));

    chooseSessionMenu(sessionId, 'Papelera');
    await waitFor(() => expect(toast()).toEqual({ message: 'Sesión enviada a la papelera', type: 'info' }));
    expect(selectedSessionId()).toBeUndefined();
    expect(rows()).toHaveLength(0);
    expect(screen.getByTestId('session-header').textContent).toBe('Seleccioná una sesión');
    expect((screen.getByTestId('objective-text') as HTMLTextAreaElement).value).toBe('');
    await waitFor(() => expect(screen.getAllByTestId('session-row').some((row) => row.dataset.id === String(sessionId))).toBe(false));
    expect((await sql('SELECT papelera FROM kir_clases WHERE id = $1', [sessionId]))[0]).toEqual({ papelera: 1 });

    fireEvent.click(screen.getByTestId('trash-view'));
    await waitFor(() => expect(sessionRow(sessionId)).toBeTruthy());
    chooseSessionMenu(sessionId, 'Restaurar');
    await waitFor(() => expect(toast()).toEqual({ message: 'Sesión restaurada', type: 'info' }));
    expect((await sql('SELECT papelera FROM kir_clases WHERE id = $1', [sessionId]))[0]).toEqual({ papelera: 0 });
    expect((await getSessionItems(sessionId)).map((item) => item.id)).toEqual(items.map((item) => item.id));

    // A refused write leaves the session where it was.
    await run("CREATE TRIGGER sin_papelera BEFORE UPDATE OF papelera ON kir_clases BEGIN SELECT RAISE(FAIL, 'bloqueado'); END");
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      fireEvent.click(screen.getByTestId('trash-view'));
      await waitFor(() => expect(sessionRow(sessionId)).toBeTruthy());
      chooseSessionMenu(sessionId, 'Papelera');
      await waitFor(() => expect(toast()).toEqual({ message: 'Error actualizando la sesión', type: 'error' }));
      expect((await sql('SELECT papelera FROM kir_clases WHERE id = $1', [sessionId]))[0]).toEqual({ papelera: 0 });
    } finally {
      await run('DROP TRIGGER sin_papelera');
    }
  });

  it('the item menu: not-yet entries, rename, add to another session and remove', async () => {
    await showScreen();
    const [first, second, , personal] = items;
    const before = await storedItems(sessionId);

    for (const label of ['Agregar música', 'Cambiar canción']) {
      useToastStore.setState({ toast: null });
      fireEvent.click(within(openItemMenu(first.id)).getByRole('menuitem', { name: label }));
      expect(toast()).toEqual({ message: 'Próximamente', type: 'info' });
    }
    expect(await storedItems(sessionId)).toEqual(before);

    // Renaming a catalogue item's exercise: the original name is offered and the alias stored.
    fireEvent.click(within(openItemMenu(first.id)).getByRole('menuitem', { name: 'Cambiar nombre ejercicio' }));
    expect(screen.getByTestId('rename-item-base').textContent).toBe(`Nombre original: ${first.name?.trim() || '—'}`);
    fireEvent.change(screen.getByTestId('rename-item-text'), { target: { value: 'Ronda de apertura' } });
    fireEvent.keyDown(screen.getByTestId('rename-item-text'), { key: 'Enter' });
    await waitFor(() => expect(screen.queryByTestId('rename-item')).toBeNull());
    expect(toast()?.message).toBe('Nombre de ejercicio actualizado');
    expect(within(itemRow(first.id)).getByText('Ronda de apertura')).toBeTruthy();
    expect((await sql('SELECT aliasejercicio FROM kir_temasclases WHERE id = $1', [first.id]))[0]).toEqual({
      aliasejercicio: 'Ronda de apertura',
    });

    // A personal item shows its collection's name again when its alias is emptied.
    fireEvent.click(within(openItemMenu(personal.id)).getByRole('menuitem', { name: 'Cambiar nombre ejercicio' }));
    fireEvent.change(screen.getByTestId('rename-item-text'), { target: { value: 'Cierre' } });
    fireEvent.click(screen.getByTestId('rename-item-save'));
    await waitFor(() => expect(within(itemRow(personal.id)).getByText('Cierre')).toBeTruthy());
    fireEvent.click(within(openItemMenu(personal.id)).getByRole('menuitem', { name: 'Cambiar nombre ejercicio' }));
    expect((screen.getByTestId('rename-item-text') as HTMLInputElement).value).toBe('Cierre');
    fireEvent.click(screen.getByTestId('rename-item-copy'));
    fireEvent.click(screen.getByTestId('rename-item-save'));
    await waitFor(() => expect(within(itemRow(personal.id)).getByText('Mis temas')).toBeTruthy());
    expect(toast()?.message).toBe('Nombre actualizado');
    // A personal item offers neither the schedule nor the copies into other sessions.
    const personalMenu = openItemMenu(personal.id);
    expect(within(personalMenu).queryByRole('menuitem', { name: 'Agregar a otras sesiones' })).toBeNull();
    fireEvent.mouseDown(document.body);

    // The submenu lists the other sessions; choosing one appends the song with its exercise.
    const menu = openItemMenu(second.id);
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Agregar a otras sesiones' }));
    const submenu = screen.getByTestId('item-menu-popup-submenu');
    expect(within(submenu).queryByRole('menuitem', { name: 'Clase de prueba' })).toBeNull();
    fireEvent.click(within(submenu).getByRole('menuitem', { name: 'Clase destino' }));
    await waitFor(() => expect(toast()).toEqual({ message: 'Agregado a "Clase destino"', type: 'info' }));
    expect((await storedItems(otherId)).catalogue).toEqual([{ id_tema: second.id_tema, id_ejercicio: second.id_ejercicio_clases ?? 0, orden: 1 }]);
    expect(screen.queryByTestId('item-menu-popup')).toBeNull();

    // Removing: gone from the list and from the database, the others stay.
    fireEvent.click(itemRow(second.id));
    fireEvent.click(within(openItemMenu(second.id)).getByRole('menuitem', { name: 'Quitar de la sesión' }));
    await waitFor(() => expect(toast()).toEqual({ message: 'Tema quitado de la sesión', type: 'info' }));
    await waitFor(() => expect(rows()).toHaveLength(items.length - 1));
    expect(rows().some((row) => row.dataset.id === String(second.id))).toBe(false);
    fireEvent.click(within(openItemMenu(personal.id)).getByRole('menuitem', { name: 'Quitar de la sesión' }));
    await waitFor(() => expect(rows()).toHaveLength(items.length - 2));
    const after = await storedItems(sessionId);
    expect(after.catalogue).toHaveLength(2);
    expect(after.personal).toHaveLength(0);
  });

  it('copies a multi-selection into another session, personal songs as personal items', async () => {
    await showScreen();
    const [first, , third, personal] = items;
    fireEvent.click(itemRow(first.id));
    expect(screen.queryByTestId('multi-selection-bar')).toBeNull();
    fireEvent.click(itemRow(third.id), { ctrlKey: true });
    fireEvent.click(itemRow(personal.id), { ctrlKey: true });
    expect(screen.getByTestId('multi-selection-count').textContent).toBe('3 temas seleccionados');

    fireEvent.click(screen.getByTestId('multi-add-to'));
    const list = screen.getByTestId('multi-add-to-list');
    expect(within(list).queryByText('Clase de prueba')).toBeNull();
    fireEvent.click(within(list).getByText('Clase destino'));
    await waitFor(() => expect(toast()).toEqual({ message: '3 temas agregados a "Clase destino"', type: 'info' }));
    expect(screen.queryByTestId('multi-selection-bar')).toBeNull();
    const copied = await storedItems(otherId);
    expect(copied.catalogue.map((row) => [row.id_tema, row.orden])).toEqual([
      [first.id_tema, 1],
      [third.id_tema, 2],
    ]);
    expect(copied.personal).toEqual([{ id_personal_item: personal.source === 'personal' ? personal.personal_item_id : -1, ruta_archivo: '/musica/Mi tema.mp3', orden: 3 }]);
    // Never a catalogue row without a song.
    expect(await sql('SELECT id FROM kir_temasclases WHERE id_clase = $1 AND (id_tema IS NULL OR id_tema = 0)', [otherId])).toEqual([]);

    // The same personal song is placed once per session: copying it again adds the rest only.
    fireEvent.click(itemRow(first.id));
    fireEvent.click(itemRow(personal.id), { shiftKey: true });
    useToastStore.setState({ toast: null });
    fireEvent.click(screen.getByTestId('multi-add-to'));
    fireEvent.click(within(screen.getByTestId('multi-add-to-list')).getByText('Clase destino'));
    await waitFor(() => expect(toast()?.message).toBe('3 temas agregados a "Clase destino"'));
    const again = await storedItems(otherId);
    expect(again.catalogue).toHaveLength(5);
    expect(again.personal).toHaveLength(1);
  });

  it('creates a new session with the selected items, and reports songs it could not add once', async () => {
    await showScreen();
    const [first, second] = items;
    const groups = await getAllGroups();
    const fillForm = async (name: string) => {
      await waitFor(() => expect(screen.getByTestId('session-form-group').querySelectorAll('option').length).toBe(groups.length + 1));
      fireEvent.change(screen.getByTestId('session-form-name'), { target: { value: name } });
      fireEvent.change(screen.getByTestId('session-form-group'), { target: { value: String(groups[0].id) } });
      fireEvent.click(screen.getByTestId('session-form-save'));
    };

    fireEvent.click(itemRow(first.id));
    fireEvent.click(itemRow(second.id), { shiftKey: true });
    fireEvent.click(screen.getByTestId('multi-new-session'));
    await fillForm('Nueva con dos');
    await waitFor(() => expect(screen.queryByTestId('session-form')).toBeNull());
    expect(toast()).toEqual({ message: 'Sesión nueva creada con 2 temas', type: 'info' });
    const [made] = await sql<{ id: number }>("SELECT id FROM kir_clases WHERE nombre = 'Nueva con dos'");
    expect((await storedItems(made.id)).catalogue.map((row) => row.id_tema)).toEqual([first.id_tema, second.id_tema]);
    await waitFor(() => expect(selectedSessionId()).toBe(String(made.id)));
    await waitFor(() => expect(rows()).toHaveLength(2));

    // The songs cannot be written: the session is created, said so, and the form closes.
    fireEvent.click(sessionRow(sessionId));
    await waitFor(() => expect(rows()).toHaveLength(items.length));
    await run("CREATE TRIGGER sin_temas BEFORE INSERT ON kir_temasclases BEGIN SELECT RAISE(FAIL, 'bloqueado'); END");
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      fireEvent.click(within(openItemMenu(first.id)).getByRole('menuitem', { name: 'Agregar a nueva sesión' }));
      await fillForm('Nueva sin temas');
      await waitFor(() => expect(screen.queryByTestId('session-form')).toBeNull());
      expect(toast()).toEqual({ message: 'Sesión creada, pero no se pudieron agregar los temas', type: 'error' });
    } finally {
      await run('DROP TRIGGER sin_temas');
    }
    const created = await sql<{ id: number }>("SELECT id FROM kir_clases WHERE nombre = 'Nueva sin temas'");
    expect(created).toHaveLength(1);
    expect(await storedItems(created[0].id)).toEqual({ catalogue: [], personal: [] });
    await waitFor(() => expect(selectedSessionId()).toBe(String(created[0].id)));
  });

  it('checks the selected session\'s files and lists the missing ones', async () => {
    await showScreen();
    fireEvent.click(screen.getByTestId('check-files'));
    await waitFor(() => expect(toast()).toEqual({ message: 'Carpeta de música no configurada', type: 'error' }));

    const root = join(folder, 'musica');
    await setMusicBasePath(root);
    const [first, second, third, personal] = items;
    // The first song's file is there, the personal one too; the second has no location.
    const path = resolveMusicPath(root, first.ubicacion)!;
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, 'ID3');
    const personalFile = join(folder, 'mio.mp3');
    writeFileSync(personalFile, 'ID3');
    await run('UPDATE personal_temasclases SET ruta_archivo = $1 WHERE id = $2', [personalFile, -personal.id]);
    await run("UPDATE kir_temas SET ubicacion = '' WHERE id = $1", [second.id_tema]);
    fireEvent.click(screen.getByTestId('trash-view'));
    fireEvent.click(screen.getByTestId('trash-view'));
    await waitFor(() => expect(sessionRow(sessionId)).toBeTruthy());
    fireEvent.click(sessionRow(sessionId));
    await waitFor(() => expect(rows()).toHaveLength(items.length));

    fireEvent.click(screen.getByTestId('check-files'));
    await waitFor(() => expect(screen.getByTestId('file-check-title').textContent).toBe('2 archivo(s) no encontrado(s)'));
    const found = screen.getAllByTestId('file-check-row').map((row) => [...row.children].map((cell) => cell.textContent));
    expect(found).toEqual([
      ['2', second.name ?? '—', second.song ?? '—', '(sin ruta)'],
      ['3', third.name ?? '—', third.song ?? '—', third.ubicacion],
    ]);
    fireEvent.click(screen.getByTestId('file-check-close'));
    expect(screen.queryByTestId('file-check')).toBeNull();
  });

  it('saves a session as an RTF document and as a folder copy in the folder the dialog gives', async () => {
    await showScreen();
    const root = join(folder, 'musica');
    await setMusicBasePath(root);
    const [first] = items;
    const path = resolveMusicPath(root, first.ubicacion)!;
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, 'ID3 primero');
    const out = join(folder, 'destino');
    mkdirSync(out);
    const dialogs = () => env.counted.calls.filter((call) => call.channel === 'dialog' && call.op === 'open').length;

    // A cancelled dialog writes nothing.
    await env.counted.host.scriptDialogs([{ ok: null }]);
    chooseSessionMenu(sessionId, 'Guardar en Word (RTF)');
    await waitFor(() => expect(dialogs()).toBe(1));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(readdirSync(out)).toEqual([]);

    await env.counted.host.scriptDialogs([{ ok: out }]);
    chooseSessionMenu(sessionId, 'Guardar en Word (RTF)');
    await waitFor(() => expect(screen.getByTestId('export-saved-modal')).toBeTruthy());
    expect(screen.getByTestId('export-saved-folder').textContent).toBe(out);
    expect(screen.getByTestId('export-saved-count').textContent).toBe(`${items.length} temas incluidos`);
    const [document] = readdirSync(out);
    expect(document).toMatch(/\.rtf$/);
    expect(readFileSync(join(out, document), 'latin1')).toContain('Clase de prueba');
    fireEvent.click(within(screen.getByTestId('export-saved-modal')).getByRole('button'));

    // Only the first song's file is there: the missing ones are listed, and continuing copies
    // the one found and says how many were skipped.
    await env.counted.host.scriptDialogs([{ ok: out }]);
    chooseSessionMenu(sessionId, 'Guardar en carpeta');
    await waitFor(() => expect(screen.getByTestId('export-missing-modal')).toBeTruthy());
    fireEvent.click(screen.getByTestId('export-missing-continue'));
    await waitFor(() => expect(toast()).toEqual({ message: `1 temas copiados, ${items.length - 1} saltados`, type: 'info' }));
    const sessionFolder = readdirSync(out, { withFileTypes: true }).find((entry) => entry.isDirectory())!;
    const copied = readdirSync(join(out, sessionFolder.name));
    expect(copied).toHaveLength(1);
    expect(readFileSync(join(out, sessionFolder.name, copied[0]), 'utf8')).toBe('ID3 primero');

    // A session without items asks for nothing.
    const empty = await createSession('Clase vacía', '2097-01-01', (await getAllGroups())[0].id, 0, '');
    fireEvent.click(screen.getByTestId('trash-view'));
    fireEvent.click(screen.getByTestId('trash-view'));
    await waitFor(() => expect(sessionRow(empty)).toBeTruthy());
    const before = dialogs();
    chooseSessionMenu(empty, 'Guardar en carpeta');
    await waitFor(() => expect(toast()).toEqual({ message: 'La sesión no tiene temas', type: 'error' }));
    expect(dialogs()).toBe(before);
    expect(existsSync(join(out, 'Clase vacía'))).toBe(false);
  });
});
