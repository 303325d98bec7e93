// @vitest-environment jsdom
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resolveMusicPath, setMusicBasePath } from '../music/musicPaths';
import { usePlayerStore } from '../player/playerStore';
import { Store } from '../platform/store';
import { useToastStore } from '../shell/toast';
import {
  addSongToSession,
  createSession,
  getAllGroups,
  getSessionItems,
  saveScheduleConfig,
  updateItemConsigna,
  type SessionItem,
} from './data';
import { addPersonalPlace } from './data/testSupport';
import { SessionsScreen, clearSessionsCache } from './SessionsScreen';
import { sessionItemToPlayerItem } from './sessionPlayback';
import { dragFirstItemBelowThird, run, sql, songsWithLength, sessionsScreenForTests } from './uiTestSupport';

const toast = () => useToastStore.getState().toast;
const rows = () => screen.queryAllByTestId('session-item');
const itemRow = (id: number) => rows().find((row) => row.dataset.id === String(id))!;
const instruction = () => screen.queryByTestId('instruction-text') as HTMLTextAreaElement | null;

async function comentarioOf(itemId: number): Promise<string | null> {
  const found = await sql<{ comentario: string | null }>('SELECT comentario FROM kir_temasclases WHERE id = $1', [itemId]);
  return found[0].comentario;
}

describe('SessionsScreen', () => {
  sessionsScreenForTests();
  let folder: string;
  let sessionId: number;
  let items: SessionItem[];
  beforeEach(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kir-pantalla-'));
    // The newest session comes first in the list and is selected on the first visit.
    const songs = await songsWithLength(3);
    sessionId = await createSession('Clase de prueba', '2099-01-01', (await getAllGroups())[0].id, 0, 'Respirar');
    for (const song of songs) await addSongToSession(sessionId, song.id, 0);
    await addPersonalPlace(sessionId, 4, { nombre: 'Mi tema', duracion: '02:00' });
    items = await getSessionItems(sessionId);
    await updateItemConsigna(items[1].id, 'Consigna guardada');
    items = await getSessionItems(sessionId);
    return () => rmSync(folder, { recursive: true, force: true });
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  async function showScreen() {
    const view = render(<SessionsScreen />);
    await waitFor(() => expect(rows()).toHaveLength(items.length));
    return view;
  }

  it('selects the newest session on the first visit and shows its items in play order', async () => {
    await showScreen();
    const selected = screen.getAllByTestId('session-row').find((row) => row.dataset.selected);
    expect(selected?.dataset.id).toBe(String(sessionId));
    expect(rows().map((row) => Number(row.dataset.id))).toEqual(items.map((item) => item.id));
    expect(screen.getByTestId('session-header').textContent).toContain('Clase de prueba');
    expect((screen.getByTestId('objective-text') as HTMLTextAreaElement).value).toBe('Respirar');
    for (const row of rows()) expect(within(row).getByTestId('drag-handle')).toBeTruthy();
  });

  it('shows the total of the items in hours, minutes and seconds, minutes wrapping at 60', async () => {
    const cases: Array<{ durations: string[]; total: string }> = [
      { durations: ['45:00', '20:30', '40:00'], total: 'Total: 01:45:30' },
      { durations: ['59:59', '00:01'], total: 'Total: 01:00:00' },
      { durations: ['01:59:30', '00:45'], total: 'Total: 02:00:15' },
      { durations: ['00:59', '00:02'], total: 'Total: 00:01:01' },
    ];
    for (const [index, c] of cases.entries()) {
      const id = await createSession(`Total ${index}`, `2099-0${index + 2}-01`, (await getAllGroups())[0].id, 0, '');
      for (const [order, duracion] of c.durations.entries()) await addPersonalPlace(id, order + 1, { nombre: `Tema ${order}`, duracion });
      clearSessionsCache();
      render(<SessionsScreen />);
      await waitFor(() => expect(rows()).toHaveLength(c.durations.length));
      expect(screen.getByTestId('sessions-total').textContent, c.durations.join(' + ')).toBe(c.total);
      cleanup();
    }
  });

  it('shows only the sessions colleagues sent while "received only" is on, never the own ones', async () => {
    const auth = await Store.load('auth.json', { autoSave: true });
    await auth.set('numeroFacilitador', '1041');
    const origins: Array<{ origin: number | null; received: boolean }> = [
      { origin: 2203, received: true },
      { origin: 1041, received: false },
      { origin: 0, received: false },
      { origin: null, received: false },
      { origin: 77, received: true },
    ];
    const ids: number[] = [];
    for (const [index, c] of origins.entries()) {
      const id = await createSession(`Origen ${index}`, '2098-01-01', (await getAllGroups())[0].id, 0, '');
      await run('UPDATE kir_clases SET id_origen = $1 WHERE id = $2', [c.origin, id]);
      ids.push(id);
    }
    try {
      clearSessionsCache();
      render(<SessionsScreen />);
      const shownOfOurs = () =>
        screen
          .queryAllByTestId('session-row')
          .map((row) => Number(row.dataset.id))
          .filter((id) => ids.includes(id))
          .sort((a, b) => a - b);
      await waitFor(() => expect(shownOfOurs()).toEqual(ids));
      // The own number is read as the screen opens; the toggle is pressed once it is known.
      await new Promise((done) => setTimeout(done, 100));
      fireEvent.click(screen.getByTestId('received-only'));
      const received = ids.filter((_, i) => origins[i].received);
      await waitFor(() => expect(shownOfOurs()).toEqual(received));
      fireEvent.click(screen.getByTestId('received-only'));
      await waitFor(() => expect(shownOfOurs()).toEqual(ids));
    } finally {
      await auth.delete('numeroFacilitador');
    }
  });

  it('shows the stored order again, with a toast, when the new order cannot be saved', async () => {
    // The database refuses every change of a catalogue item's order.
    await run(
      "CREATE TRIGGER sin_reordenar BEFORE UPDATE OF orden ON kir_temasclases BEGIN SELECT RAISE(FAIL, 'orden bloqueado'); END",
    );
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      await showScreen();
      // The first item is dragged by its handle below the third.
      await dragFirstItemBelowThird();
      await waitFor(() => expect(toast()).toMatchObject({ message: 'Error guardando el nuevo orden', type: 'error' }));
      expect(errors.mock.calls.map((c) => c[0])).toContain('[SessionsScreen] Error guardando orden:');
      await waitFor(() => expect(rows().map((row) => Number(row.dataset.id))).toEqual(items.map((item) => item.id)));
      expect((await getSessionItems(sessionId)).map((item) => item.id)).toEqual(items.map((item) => item.id));
    } finally {
      await run('DROP TRIGGER sin_reordenar');
    }
  });

  it('stores an instruction being typed for its own item when the player moves to the next one', async () => {
    await showScreen();
    const [first, second, third, personal] = items;
    fireEvent.click(itemRow(first.id));
    fireEvent.change(instruction()!, { target: { value: 'Caminar en círculo' } });

    // The player moves on while the field still has the focus: the focus follows the queue.
    act(() => usePlayerStore.setState({ currentItem: sessionItemToPlayerItem(second) }));
    await waitFor(() => expect(instruction()?.value).toBe('Consigna guardada'));
    expect(itemRow(second.id).dataset.selected).toBe('true');
    await waitFor(async () => expect(await comentarioOf(first.id)).toBe('Caminar en círculo'));
    expect(await comentarioOf(second.id)).toBe('Consigna guardada');

    // Typed on the second item and left by the usual way: stored for the second item only.
    fireEvent.change(instruction()!, { target: { value: 'Cambiar de pareja' } });
    fireEvent.blur(instruction()!);
    await waitFor(async () => expect(await comentarioOf(second.id)).toBe('Cambiar de pareja'));
    expect(await comentarioOf(third.id)).toBe('');
    expect(await comentarioOf(first.id)).toBe('Caminar en círculo');

    // Back on the first item, its stored instruction shows.
    fireEvent.click(itemRow(first.id));
    expect(instruction()?.value).toBe('Caminar en círculo');

    // A personal item has nowhere to keep an instruction: none is offered.
    fireEvent.click(itemRow(personal.id));
    expect(instruction()).toBeNull();
    expect(screen.getByTestId('instruction-unavailable')).toBeTruthy();
  });

  it('opens the large editors with the text being typed, and stores what they save', async () => {
    await showScreen();
    const objective = () => screen.getByTestId('objective-text') as HTMLTextAreaElement;
    const [first] = items;

    // Typed in the panel and not left yet: the editor starts with it; cancelling keeps the draft.
    fireEvent.change(objective(), { target: { value: 'Respirar juntos' } });
    fireEvent.click(screen.getByTestId('expand-objective'));
    expect(screen.getByTestId('objective-editor-title').textContent).toBe('Objetivo — Clase de prueba');
    expect((screen.getByTestId('objective-editor-text') as HTMLTextAreaElement).value).toBe('Respirar juntos');
    fireEvent.click(screen.getByTestId('objective-editor-cancel'));
    expect(screen.queryByTestId('objective-editor')).toBeNull();
    expect(objective().value).toBe('Respirar juntos');

    fireEvent.click(screen.getByTestId('expand-objective'));
    fireEvent.change(screen.getByTestId('objective-editor-text'), { target: { value: 'Respirar juntos\ny en ronda' } });
    fireEvent.click(screen.getByTestId('objective-editor-save'));
    await waitFor(() => expect(screen.queryByTestId('objective-editor')).toBeNull());
    expect(toast()).toEqual({ message: 'Objetivo guardado', type: 'info' });
    expect(objective().value).toBe('Respirar juntos\ny en ronda');
    const [stored] = await sql<{ comentario: string }>('SELECT comentario FROM kir_clases WHERE id = $1', [sessionId]);
    expect(stored.comentario).toBe('Respirar juntos\ny en ronda');
    // Leaving the panel's field afterwards writes nothing older over it.
    fireEvent.blur(objective());
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect((await sql<{ comentario: string }>('SELECT comentario FROM kir_clases WHERE id = $1', [sessionId]))[0].comentario).toBe(
      'Respirar juntos\ny en ronda',
    );

    // The instruction of the focused item, titled with its exercise.
    expect((screen.getByTestId('expand-instruction') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(itemRow(first.id));
    fireEvent.change(instruction()!, { target: { value: 'Mirarse' } });
    fireEvent.click(screen.getByTestId('expand-instruction'));
    expect(screen.getByTestId('instruction-editor-title').textContent).toBe(first.aliasejercicio?.trim() || first.name?.trim() || 'Consigna');
    expect((screen.getByTestId('instruction-editor-text') as HTMLTextAreaElement).value).toBe('Mirarse');
    fireEvent.change(screen.getByTestId('instruction-editor-text'), { target: { value: 'Mirarse a los ojos' } });
    fireEvent.click(screen.getByTestId('instruction-editor-save'));
    await waitFor(() => expect(screen.queryByTestId('instruction-editor')).toBeNull());
    expect(toast()).toEqual({ message: 'Consigna guardada', type: 'info' });
    expect(instruction()?.value).toBe('Mirarse a los ojos');
    expect(await comentarioOf(first.id)).toBe('Mirarse a los ojos');
  });

  it('plays a catalogue item with its schedule and queues the whole list', async () => {
    const [first, second] = items;
    await saveScheduleConfig(second.id, {
      opttotal: 0,
      posicioninicial: '00:10',
      posicionfinal: '00:50',
      repite: 1,
      pausa: 5,
      inicio_lento: 0,
      inicio_segundos: 0,
    });
    await showScreen();
    // Without a music root the song cannot be found.
    fireEvent.click(within(itemRow(first.id)).getByTestId('item-play'));
    await waitFor(() => expect(toast()).toEqual({ message: 'Configurá la carpeta de música en el sidebar', type: 'error' }));
    expect(usePlayerStore.getState().playRequestId).toBe(0);

    const root = join(folder, 'musica');
    await setMusicBasePath(root);
    // Its file missing: the item is marked and the missing-file dialog opens.
    fireEvent.click(within(itemRow(second.id)).getByTestId('item-play'));
    await waitFor(() => expect(screen.getByTestId('missing-file-modal')).toBeTruthy());
    expect(within(itemRow(second.id)).getByTestId('item-missing')).toBeTruthy();
    fireEvent.click(screen.getByTestId('missing-file-accept'));

    const path = resolveMusicPath(root, second.ubicacion)!;
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, 'ID3');
    fireEvent.click(within(itemRow(second.id)).getByTestId('item-play'));
    await waitFor(() => expect(usePlayerStore.getState().playRequestId).toBe(1));
    const player = usePlayerStore.getState();
    expect(player.currentItem).toMatchObject({ id_tema_ejercicio: second.id, opttotal: 0, posicioninicial: '00:10', repite: 1, pausa: 5 });
    expect(player.queue.map((song) => song.id_tema_ejercicio)).toEqual(items.map((item) => item.id));
    expect(player.currentIndex).toBe(1);
    await waitFor(() => expect(itemRow(second.id).dataset.playing).toBe('true'));
  });

  it('creates a session from the form, selects it, and edits it from its menu', async () => {
    await showScreen();
    fireEvent.click(screen.getByTestId('new-session'));
    fireEvent.change(screen.getByTestId('session-form-name'), { target: { value: 'Recién hecha' } });
    const groups = await getAllGroups();
    await waitFor(() => expect(screen.getByTestId('session-form-group').querySelectorAll('option').length).toBe(groups.length + 1));
    fireEvent.change(screen.getByTestId('session-form-group'), { target: { value: String(groups[1].id) } });
    fireEvent.change(screen.getByTestId('session-form-date'), { target: { value: '2100-02-03' } });
    fireEvent.click(screen.getByTestId('session-form-save'));
    await waitFor(() => expect(screen.queryByTestId('session-form')).toBeNull());
    expect(toast()?.message).toBe('Sesión creada');
    const [created] = await sql<{ id: number }>("SELECT id FROM kir_clases WHERE nombre = 'Recién hecha'");
    await waitFor(() =>
      expect(screen.getAllByTestId('session-row').find((row) => row.dataset.selected)?.dataset.id).toBe(String(created.id)),
    );
    expect(screen.getByTestId('session-header').textContent).toContain('03/02/00');

    // Edit the other session through its menu: the form shows that session's values.
    const other = screen.getAllByTestId('session-row').find((row) => row.dataset.id === String(sessionId))!;
    fireEvent.click(within(other).getByTestId('session-menu'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Editar' }));
    // The form opens once the objective writes under way have ended.
    await waitFor(() => expect(screen.getByTestId('session-form-name')).toBeTruthy());
    expect((screen.getByTestId('session-form-name') as HTMLInputElement).value).toBe('Clase de prueba');
    expect((screen.getByTestId('session-form-date') as HTMLInputElement).value).toBe('2099-01-01');
    expect((screen.getByTestId('session-form-objective') as HTMLTextAreaElement).value).toBe('Respirar');
    fireEvent.change(screen.getByTestId('session-form-name'), { target: { value: 'Clase renombrada' } });
    fireEvent.click(screen.getByTestId('session-form-save'));
    await waitFor(() => expect(screen.queryByTestId('session-form')).toBeNull());
    expect(toast()?.message).toBe('Sesión actualizada');
    await waitFor(() => expect(screen.getByTestId('session-list').textContent).toContain('Clase renombrada'));
    expect(await sql("SELECT id FROM kir_clases WHERE nombre = 'Recién hecha'")).toHaveLength(1);
  });

  it('schedules an item from its menu and shows the schedule after the reload', async () => {
    await showScreen();
    const [first] = items;
    expect(within(itemRow(first.id)).queryByTestId('item-scheduled')).toBeNull();
    fireEvent.click(within(itemRow(first.id)).getByTestId('item-menu'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Programar canción' }));
    await waitFor(() => expect(screen.getByTestId('schedule-start')).toBeTruthy());
    fireEvent.click(screen.getByTestId('schedule-repeat'));
    fireEvent.click(screen.getByTestId('schedule-save'));
    await waitFor(() => expect(within(itemRow(first.id)).getByTestId('item-scheduled')).toBeTruthy());
    // A personal item offers no schedule.
    fireEvent.click(within(itemRow(items[3].id)).getByTestId('item-menu'));
    expect(screen.queryByRole('menuitem', { name: 'Programar canción' })).toBeNull();
  });

  it('keeps the selection across visits until the cache is cleared', async () => {
    const view = await showScreen();
    const older = screen.getAllByTestId('session-row').find((row) => row.dataset.id !== String(sessionId))!;
    fireEvent.click(older);
    await waitFor(() => expect(screen.getAllByTestId('session-row').find((row) => row.dataset.selected)?.dataset.id).toBe(older.dataset.id));
    view.unmount();

    render(<SessionsScreen />);
    expect(screen.getAllByTestId('session-row').find((row) => row.dataset.selected)?.dataset.id).toBe(older.dataset.id);
    cleanup();

    clearSessionsCache();
    await showScreen();
    expect(screen.getAllByTestId('session-row').find((row) => row.dataset.selected)?.dataset.id).toBe(String(sessionId));
  });
});
