// @vitest-environment jsdom
// Each text and each Shift-click range stays with its own item or session: the large editor while
// the player moves the focus on, the session form opened right after an objective was typed, and
// the Shift-click anchor after items were removed or reordered. Real SQLite through the headless
// host.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePlayerStore } from '../player/playerStore';
import { useToastStore } from '../shell/toast';
import { addSongToSession, createSession, getAllGroups, getSessionItems, updateItemConsigna, type SessionItem } from './data';
import { addPersonalPlace } from './data/testSupport';
import { initialKeptState, useKeptSessions } from './keptState';
import { SessionsScreen } from './SessionsScreen';
import { sessionItemToPlayerItem } from './sessionPlayback';
import { itemExerciseLabel } from './sessionView';
import { dragFirstItemBelowThird, sql, songsWithLength, sessionsScreenForTests } from './uiTestSupport';

const rows = () => screen.queryAllByTestId('session-item');
const itemRow = (id: number) => rows().find((row) => row.dataset.id === String(id))!;
const selectedIds = () => rows().filter((row) => row.dataset.selected).map((row) => Number(row.dataset.id));
const instruction = () => screen.queryByTestId('instruction-text') as HTMLTextAreaElement | null;

async function comentarioOf(itemId: number): Promise<string | null> {
  return (await sql<{ comentario: string | null }>('SELECT comentario FROM kir_temasclases WHERE id = $1', [itemId]))[0].comentario;
}

describe('SessionsScreen: texts and ranges stay with their own subject', () => {
  sessionsScreenForTests();
  let sessionId: number;
  let items: SessionItem[];
  beforeEach(async () => {
    sessionId = await createSession('Clase de prueba', '2099-01-01', (await getAllGroups())[0].id, 0, 'Respirar');
    for (const song of await songsWithLength(3)) await addSongToSession(sessionId, song.id, 0);
    await addPersonalPlace(sessionId, 4, { nombre: 'Mi tema', duracion: '02:00' });
    items = await getSessionItems(sessionId);
    await updateItemConsigna(items[1].id, 'Consigna del segundo');
    items = await getSessionItems(sessionId);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  async function showScreen() {
    render(<SessionsScreen />);
    await waitFor(() => expect(rows()).toHaveLength(items.length));
  }

  it('stores the large instruction editor for the item it was opened for when the player moves on', async () => {
    await showScreen();
    const [first, second] = items;
    fireEvent.click(itemRow(first.id));
    fireEvent.click(screen.getByTestId('expand-instruction'));
    const title = screen.getByTestId('instruction-editor-title').textContent;
    expect(title).toBe(itemExerciseLabel(first) === '—' ? 'Consigna' : itemExerciseLabel(first));
    fireEvent.change(screen.getByTestId('instruction-editor-text'), { target: { value: 'Caminar despacio' } });

    // The song ends and continuous play goes on to the second item: the focus follows it.
    act(() => usePlayerStore.setState({ currentItem: sessionItemToPlayerItem(second) }));
    await waitFor(() => expect(instruction()?.value).toBe('Consigna del segundo'));
    expect(screen.getByTestId('instruction-editor-title').textContent).toBe(title);
    expect((screen.getByTestId('instruction-editor-text') as HTMLTextAreaElement).value).toBe('Caminar despacio');

    fireEvent.click(screen.getByTestId('instruction-editor-save'));
    await waitFor(() => expect(screen.queryByTestId('instruction-editor')).toBeNull());
    expect(await comentarioOf(first.id)).toBe('Caminar despacio');
    expect(await comentarioOf(second.id)).toBe('Consigna del segundo');
    // The panel still shows the focused (second) item's own text.
    expect(instruction()?.value).toBe('Consigna del segundo');
  });

  it('opens "Editar" with the objective just typed, and saving the name keeps it', async () => {
    await showScreen();
    const objective = screen.getByTestId('objective-text') as HTMLTextAreaElement;
    fireEvent.change(objective, { target: { value: 'Respirar en ronda' } });
    // The press on the row's "Opciones" leaves the field (which stores it), and the menu opens
    // before that write has ended.
    fireEvent.blur(objective);
    const row = screen.getAllByTestId('session-row').find((r) => r.dataset.id === String(sessionId))!;
    fireEvent.click(within(row).getByTestId('session-menu'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Editar' }));
    await waitFor(() => expect(screen.getByTestId('session-form-objective')).toBeTruthy());
    expect((screen.getByTestId('session-form-objective') as HTMLTextAreaElement).value).toBe('Respirar en ronda');
    fireEvent.change(screen.getByTestId('session-form-name'), { target: { value: 'Clase renombrada' } });
    fireEvent.click(screen.getByTestId('session-form-save'));
    await waitFor(() => expect(screen.queryByTestId('session-form')).toBeNull());
    const [stored] = await sql<{ nombre: string; comentario: string }>('SELECT nombre, comentario FROM kir_clases WHERE id = $1', [sessionId]);
    expect(stored).toEqual({ nombre: 'Clase renombrada', comentario: 'Respirar en ronda' });
    expect((screen.getByTestId('objective-text') as HTMLTextAreaElement).value).toBe('Respirar en ronda');
  });

  it('ranges a Shift-click from the anchor item after removals, and from nowhere once the anchor is gone', async () => {
    const removeFromMenu = async (item: SessionItem, left: number) => {
      fireEvent.click(within(itemRow(item.id)).getByTestId('item-menu'));
      fireEvent.click(screen.getByRole('menuitem', { name: 'Quitar de la sesión' }));
      await waitFor(() => expect(rows()).toHaveLength(left));
      // The list reloads after the items: its toast comes last.
      await waitFor(() => expect(useToastStore.getState().toast?.message).toBe('Tema quitado de la sesión'));
    };
    const cases: Array<{ name: string; anchor: number; removed: number; expected: (ids: number[]) => number[] }> = [
      // Anchor on the third item, the first removed: the third to the last.
      { name: 'another item removed', anchor: 2, removed: 0, expected: (ids) => [ids[2], ids[3]] },
      // The anchor item itself removed: the Shift-click selects the clicked item alone.
      { name: 'the anchor removed', anchor: 1, removed: 1, expected: (ids) => [ids[3]] },
    ];
    for (const [index, c] of cases.entries()) {
      // The newest session, selected on a first visit.
      useKeptSessions.setState(initialKeptState());
      useToastStore.setState({ toast: null });
      const id = await createSession(`Quitar ${c.name}`, `210${index}-01-01`, (await getAllGroups())[0].id, 0, '');
      for (const song of await songsWithLength(3)) await addSongToSession(id, song.id, 0);
      await addPersonalPlace(id, 4, { nombre: 'Mi tema', duracion: '02:00' });
      const own = await getSessionItems(id);
      const ids = own.map((item) => item.id);
      const view = render(<SessionsScreen />);
      await waitFor(() => expect(rows().map((r) => Number(r.dataset.id))).toEqual(ids));
      fireEvent.click(itemRow(ids[c.anchor]));
      await removeFromMenu(own[c.removed], 3);
      fireEvent.click(itemRow(ids[3]), { shiftKey: true });
      expect(selectedIds(), c.name).toEqual(c.expected(ids));
      view.unmount();
    }
  }, 90000);

  it('ranges a Shift-click from the anchor item after a drag moved the items', async () => {
    await showScreen();
    const [a, b, c, p] = items;
    fireEvent.click(itemRow(b.id));
    // The first item is dragged by its handle below the third.
    await dragFirstItemBelowThird();
    await waitFor(() => expect(rows().map((row) => Number(row.dataset.id))).toEqual([b.id, c.id, a.id, p.id]));
    // The new order is stored (and the items are not loaded again).
    await waitFor(async () => expect((await getSessionItems(sessionId)).map((item) => item.id)).toEqual([b.id, c.id, a.id, p.id]));
    fireEvent.click(itemRow(p.id), { shiftKey: true });
    expect(selectedIds()).toEqual([b.id, c.id, a.id, p.id]);
    // And back up from the anchor: Shift-click the second row selects the first two.
    fireEvent.click(itemRow(c.id), { shiftKey: true });
    expect(selectedIds()).toEqual([b.id, c.id]);
  });
});
