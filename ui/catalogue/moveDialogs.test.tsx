// @vitest-environment jsdom
// The add-to-session, delete-song and promotion dialogs on the migrated small sample catalogue,
// through the real SQL bridge of the headless host.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MusicItem } from '../music/types';
import { switchLanguage } from '../i18n/setup';
import { run, sql, attachSessionsUi } from '../sessions/uiTestSupport';
import { sessionsHostForTests } from '../sessions/data/testSupport';
import { AddToSessionModal } from './AddToSessionModal';
import { DeleteSongModal } from './DeleteSongModal';
import { PromotePersonalModal } from './PromotePersonalModal';

const toastText = () => screen.queryByTestId('dialog-toast')?.textContent ?? null;

describe('the dialogs that move songs', () => {
  sessionsHostForTests(attachSessionsUi);
  afterEach(() => cleanup());

  it('AddToSessionModal lists the sessions outside the trash, newest first, and refuses a song already there', async () => {
    const [trashed] = await sql<{ id: number }>('SELECT id FROM kir_clases ORDER BY id LIMIT 1');
    await run('UPDATE kir_clases SET papelera = 1 WHERE id = $1', [trashed.id]);
    const expected = await sql<{ id: number; nombre: string }>(
      'SELECT id, nombre FROM kir_clases WHERE papelera = 0 ORDER BY fechaclase DESC',
    );
    const [held] = await sql<{ id_clase: number; id_tema: number }>(
      'SELECT id_clase, id_tema FROM kir_temasclases WHERE id_clase <> $1 ORDER BY id LIMIT 1',
      [trashed.id],
    );
    const onSuccess = vi.fn();
    const onClose = vi.fn();
    const row = { id: held.id_tema, nombre: 'Tema', id_ejercicio: null } as MusicItem;
    render(<AddToSessionModal isOpen musicItem={row} onClose={onClose} onSuccess={onSuccess} />);
    await waitFor(() => expect(screen.queryAllByTestId('add-to-session-row')).toHaveLength(expected.length));
    const ids = () => screen.queryAllByTestId('add-to-session-row').map((r) => Number(r.getAttribute('data-id')));
    expect(ids()).toEqual(expected.map((s) => s.id));

    const rowOf = (id: number) => screen.getAllByTestId('add-to-session-row').find((r) => Number(r.getAttribute('data-id')) === id)!;
    fireEvent.click(rowOf(held.id_clase));
    await waitFor(() => expect(toastText()).toBe('El tema ya está en esa sesión'));
    expect(onSuccess).not.toHaveBeenCalled();

    const other = expected.find((s) => s.id !== held.id_clase && s.nombre)!;
    fireEvent.change(screen.getByTestId('add-to-session-search'), { target: { value: `  ${other.nombre.toUpperCase()} ` } });
    expect(ids()).toContain(other.id);
    fireEvent.click(rowOf(other.id));
    await waitFor(() => expect(onSuccess).toHaveBeenCalledWith(`Agregado a ${other.nombre}`));
    expect(onClose).toHaveBeenCalled();
    expect(await sql('SELECT 1 FROM kir_temasclases WHERE id_clase = $1 AND id_tema = $2', [other.id, held.id_tema])).toHaveLength(1);
  });

  it('AddToSessionModal, in English, makes a session with the song and says so in fixed Spanish', async () => {
    await switchLanguage('en');
    try {
      const [group] = await sql<{ id: number }>('SELECT id FROM kir_tipoclases ORDER BY id LIMIT 1');
      const [song] = await sql<{ id: number }>('SELECT id FROM kir_temas ORDER BY id LIMIT 1');
      const onSuccess = vi.fn();
      const row = { id: song.id, nombre: 'Tema', id_ejercicio: null } as MusicItem;
      render(<AddToSessionModal isOpen musicItem={row} onClose={vi.fn()} onSuccess={onSuccess} />);
      fireEvent.click(await screen.findByTestId('add-to-session-new'));
      fireEvent.change(await screen.findByTestId('session-form-name'), { target: { value: 'Qqz con tema' } });
      await waitFor(() => expect(screen.getByTestId('session-form-group').querySelector(`option[value="${group.id}"]`)).not.toBeNull());
      fireEvent.change(screen.getByTestId('session-form-group'), { target: { value: String(group.id) } });
      fireEvent.click(screen.getByTestId('session-form-save'));
      await waitFor(() => expect(onSuccess).toHaveBeenCalledWith('Sesión creada con el tema'));
      const [made] = await sql<{ id: number }>("SELECT id FROM kir_clases WHERE nombre = 'Qqz con tema'");
      expect(await sql('SELECT 1 FROM kir_temasclases WHERE id_clase = $1 AND id_tema = $2', [made.id, song.id])).toHaveLength(1);
    } finally {
      await switchLanguage('es');
    }
  });

  it('DeleteSongModal names the sessions that use the song, with their dates, and deletes it', async () => {
    const [used] = await sql<{ id_tema: number }>(
      'SELECT id_tema FROM kir_temasclases GROUP BY id_tema ORDER BY COUNT(DISTINCT id_clase) DESC, id_tema LIMIT 1',
    );
    const sessions = await sql<{ fechaclase: string }>(
      `SELECT DISTINCT c.id, c.fechaclase FROM kir_clases c JOIN kir_temasclases t ON t.id_clase = c.id
        WHERE t.id_tema = $1 ORDER BY c.fechaclase DESC`,
      [used.id_tema],
    );
    const [unused] = await sql<{ id: number; nombre: string }>(
      'SELECT id, nombre FROM kir_temas WHERE id NOT IN (SELECT id_tema FROM kir_temasclases) ORDER BY id LIMIT 1',
    );

    const first = render(
      <DeleteSongModal isOpen musicItem={{ id: used.id_tema, nombre: '', ubicacion: '' } as MusicItem} onClose={vi.fn()} />,
    );
    await waitFor(() => expect(screen.getByTestId('delete-song-title').textContent).toBe('Canción usada en sesiones'));
    const listed = screen.getAllByTestId('delete-song-session');
    expect(listed.map((li) => li.lastElementChild?.textContent)).toEqual(sessions.map((s) => s.fechaclase));
    expect(screen.getByText("'—' está siendo usada en estas sesiones:")).toBeTruthy();
    expect(screen.getByTestId('delete-song-confirm').textContent).toBe('Eliminar de todos modos');
    first.unmount();

    const onSuccess = vi.fn();
    const onClose = vi.fn();
    render(
      <DeleteSongModal
        isOpen
        musicItem={{ id: unused.id, nombre: unused.nombre, ubicacion: '' } as MusicItem}
        onClose={onClose}
        onSuccess={onSuccess}
      />,
    );
    await waitFor(() => expect((screen.getByTestId('delete-song-confirm') as HTMLButtonElement).disabled).toBe(false));
    expect(screen.getByTestId('delete-song-title').textContent).toBe('¿Eliminar canción?');
    expect(screen.getByTestId('delete-song-confirm').textContent).toBe('Eliminar');
    fireEvent.click(screen.getByTestId('delete-song-confirm'));
    await waitFor(() => expect(onSuccess).toHaveBeenCalledTimes(1));
    expect(onClose).toHaveBeenCalled();
    expect(await sql('SELECT 1 FROM kir_temas WHERE id = $1', [unused.id])).toEqual([]);
  });

  it('PromotePersonalModal preselects the performer named like the artist, keeps confirm off without an exercise, and makes the collection once', async () => {
    await run('DELETE FROM kir_procedencias WHERE id_nuevo = 9001');
    const [performer] = await sql<{ id: number; nombre: string }>(
      "SELECT id, nombre FROM kir_interpretes WHERE nombre GLOB '*[a-z]*' ORDER BY id LIMIT 1",
    );
    const item = {
      id: -3,
      nombre: 'Mi grabación',
      interprete: `  ${performer.nombre.toUpperCase()}  `,
      source: 'personal',
      personal_item_id: 3,
      ruta_personal: '/no/importa.mp3',
    } as MusicItem;
    for (let opening = 0; opening < 2; opening += 1) {
      const view = render(<PromotePersonalModal isOpen item={item} onClose={vi.fn()} />);
      await waitFor(() => expect(screen.queryByTestId('song-form')).not.toBeNull());
      const form = within(screen.getByTestId('song-form'));
      expect((form.getByTestId('song-name') as HTMLInputElement).value).toBe('Mi grabación');
      expect(form.getByTestId('song-performer').textContent).toBe(performer.nombre);
      expect(form.getByTestId('song-collection').textContent).toBe('PERSONAL');
      expect((screen.getByTestId('promote-song-confirm') as HTMLButtonElement).disabled).toBe(true);
      view.unmount();
    }
    expect(await sql('SELECT nombre FROM kir_procedencias WHERE id_nuevo = 9001')).toEqual([{ nombre: 'PERSONAL' }]);
  });
});
