// @vitest-environment jsdom
// "Info del ejercicio" of the sessions screen's item menu, on the migrated small sample catalogue
// through the real SQL bridge of the headless host. jsdom has no system clipboard: the dialog's
// copy writes to a stand-in.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useToastStore } from '../shell/toast';
import { addSongToSession, createSession, getAllGroups, getSessionItems, type SessionItem } from './data';
import { addPersonalPlace } from './data/testSupport';
import { SessionsScreen } from './SessionsScreen';
import { run, sql, sessionsScreenForTests } from './uiTestSupport';

const rows = () => screen.queryAllByTestId('session-item');
const itemRow = (id: number) => rows().find((row) => row.dataset.id === String(id))!;
const instruction = () => screen.queryByTestId('instruction-text') as HTMLTextAreaElement | null;
const comentarioOf = async (itemId: number) =>
  (await sql<{ comentario: string | null }>('SELECT comentario FROM kir_temasclases WHERE id = $1', [itemId]))[0].comentario;

describe('SessionsScreen: the exercise information of an item', () => {
  sessionsScreenForTests();
  let items: SessionItem[];
  beforeEach(async () => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: vi.fn(async () => undefined) }, configurable: true });
    // Two songs with exercises whose theory has a description, and a personal song.
    const links = await sql<{ id_tema: number; id_ejercicio: number; id_teoria: number }>(
      `SELECT te.id_tema, te.id_ejercicio, te.id_teoria FROM kir_temasejercicios_esp te
         JOIN teo_teoria_esp th ON th.id = te.id_teoria
        WHERE te.id = (SELECT MIN(x.id) FROM kir_temasejercicios_esp x WHERE x.id_tema = te.id_tema AND x.id_ejercicio = te.id_ejercicio)
        ORDER BY te.id LIMIT 2`,
    );
    const sessionId = await createSession('Clase de prueba', '2099-01-01', (await getAllGroups())[0].id, 0, '');
    for (const link of links) {
      await run(`UPDATE teo_teoria_esp SET boton01 = 'Caminar en ronda', boton02 = '', boton03 = '', boton04 = '',
        boton05 = '', boton06 = '', boton07 = '', boton08 = '', boton09 = '', zelur2009 = '' WHERE id = $1`, [link.id_teoria]);
      await addSongToSession(sessionId, link.id_tema, link.id_ejercicio);
    }
    await addPersonalPlace(sessionId, 3, { nombre: 'Mi tema', duracion: '02:00' });
    items = await getSessionItems(sessionId);
  });
  afterEach(() => cleanup());

  const openInfo = async (item: SessionItem) => {
    fireEvent.click(within(itemRow(item.id)).getByTestId('item-menu'));
    fireEvent.click(within(screen.getByTestId('item-menu-popup')).getByText('Info del ejercicio'));
    await waitFor(() => expect(screen.getByTestId('exercise-info')).toBeTruthy());
    await waitFor(() => expect(screen.queryByText('Cargando...')).toBeNull());
  };

  it('selects the item alone, appends the copy to the instruction being typed, and shows and stores the result', async () => {
    render(<SessionsScreen />);
    await waitFor(() => expect(rows()).toHaveLength(3));
    const [first, second, personal] = items;

    // Ctrl-click two items; the info entry of the second leaves it the only selected one.
    fireEvent.click(itemRow(first.id), { ctrlKey: true });
    fireEvent.click(itemRow(second.id), { ctrlKey: true });
    fireEvent.change(instruction()!, { target: { value: 'Consigna escrita' } });
    fireEvent.blur(instruction()!);
    await openInfo(second);
    expect(rows().filter((row) => row.dataset.selected).map((row) => Number(row.dataset.id))).toEqual([second.id]);

    fireEvent.click(screen.getByTestId('info-copy'));
    await waitFor(() => expect((screen.getByTestId('info-append') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId('info-append'));
    const expected = 'Consigna escrita\n\nDescripción:\nCaminar en ronda';
    await waitFor(async () => expect(await comentarioOf(second.id)).toBe(expected));
    fireEvent.click(screen.getByTestId('info-close'));
    expect(instruction()!.value).toBe(expected);
    expect(await comentarioOf(first.id)).toBe('');

    // A personal item has no instruction to append to.
    await openInfo(personal);
    expect(screen.queryByTestId('info-append')).toBeNull();
  });

  it('says when the instruction could not be stored', async () => {
    render(<SessionsScreen />);
    await waitFor(() => expect(rows()).toHaveLength(3));
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await openInfo(items[0]);
    await run(`CREATE TRIGGER no_consigna BEFORE UPDATE ON kir_temasclases BEGIN SELECT RAISE(ABORT, 'bloqueada'); END`);
    fireEvent.click(screen.getByTestId('info-copy'));
    await waitFor(() => expect((screen.getByTestId('info-append') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId('info-append'));
    await waitFor(() => expect(useToastStore.getState().toast?.message).toBe('Error guardando la consigna'));
    expect(error).toHaveBeenCalledWith('[SessionsScreen] Error guardando consigna (info):', expect.anything());
    expect(await comentarioOf(items[0].id)).toBe('');
    error.mockRestore();
  });
});
