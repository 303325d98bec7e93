// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getAllGroups, getAllThematics, todayDate, type SessionGroup, type SessionThematic } from './data';
import { SessionFormModal, type SessionFormModalProps, type SessionFormValues } from './SessionFormModal';
import { sql, attachSessionsUi } from './uiTestSupport';
import { sessionsHostForTests } from './data/testSupport';

const field = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;
const toastText = () => screen.queryByTestId('dialog-toast')?.textContent ?? null;

async function sessionsNamed(name: string) {
  return sql<{ id: number; nombre: string; fechaclase: string; id_tipoclase: number; comentario: string }>(
    'SELECT id, nombre, fechaclase, id_tipoclase, comentario FROM kir_clases WHERE nombre = $1',
    [name],
  );
}

describe('SessionFormModal', () => {
  sessionsHostForTests(attachSessionsUi);
  let groups: SessionGroup[];
  let themes: SessionThematic[];
  beforeEach(async () => {
    groups = await getAllGroups();
    themes = await getAllThematics();
  });
  afterEach(() => cleanup());

  const props = (change: Partial<SessionFormModalProps> = {}): SessionFormModalProps => ({
    isOpen: true,
    onClose: vi.fn(),
    mode: 'new',
    initialValues: { nombre: '', fecha: '2024-07-01', grupoId: 0, tematicaId: 0, objetivo: '' },
    allTipoClases: groups,
    allTematicas: themes,
    onTipoClasesChanged: vi.fn(),
    onTematicasChanged: vi.fn(),
    onSaved: vi.fn(),
    ...change,
  });

  const shownValues = () => ({
    nombre: field('session-form-name').value,
    fecha: field('session-form-date').value,
    grupoId: Number(field('session-form-group').value),
    tematicaId: Number(field('session-form-theme').value),
    objetivo: field('session-form-objective').value,
  });

  it('shows the values of the session it was opened for, every time', async () => {
    const first: SessionFormValues = {
      nombre: 'Lunes',
      fecha: '2024-03-04',
      grupoId: groups[0].id,
      tematicaId: themes[0].id,
      objetivo: 'Soltar los hombros',
    };
    const second: SessionFormValues = { nombre: 'Martes', fecha: '2024-03-05', grupoId: groups[1].id, tematicaId: 0, objetivo: '' };
    const view = render(<SessionFormModal {...props({ mode: 'edit', sessionId: 1, initialValues: first })} />);
    expect(shownValues()).toEqual(first);
    fireEvent.change(field('session-form-name'), { target: { value: 'Cambiado sin guardar' } });

    // Closed and opened again for another session.
    view.rerender(<SessionFormModal {...props({ isOpen: false, mode: 'edit', sessionId: 1, initialValues: first })} />);
    expect(screen.queryByTestId('session-form')).toBeNull();
    view.rerender(<SessionFormModal {...props({ mode: 'edit', sessionId: 2, initialValues: second })} />);
    expect(shownValues()).toEqual(second);

    // Pointed at another session while open.
    view.rerender(<SessionFormModal {...props({ mode: 'edit', sessionId: 1, initialValues: first })} />);
    expect(shownValues()).toEqual(first);

    // Closed and opened again for the same session: what was typed and not saved is gone.
    fireEvent.change(field('session-form-name'), { target: { value: 'Otro cambio' } });
    view.rerender(<SessionFormModal {...props({ isOpen: false, mode: 'edit', sessionId: 1, initialValues: first })} />);
    view.rerender(<SessionFormModal {...props({ mode: 'edit', sessionId: 1, initialValues: first })} />);
    expect(shownValues()).toEqual(first);
  });

  it('creates the session once when the save is retried after the caller failed', async () => {
    const onSaved = vi
      .fn<(id: number) => Promise<void>>()
      .mockRejectedValueOnce(new Error('la lista no cargó'))
      .mockResolvedValueOnce(undefined);
    render(<SessionFormModal {...props({ onSaved })} />);
    fireEvent.change(field('session-form-name'), { target: { value: '  Reintento  ' } });
    fireEvent.change(field('session-form-group'), { target: { value: String(groups[0].id) } });
    fireEvent.click(screen.getByTestId('session-form-save'));
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    // The form stays open and can save again.
    await waitFor(() => expect(field('session-form-save').disabled).toBe(false));
    fireEvent.change(field('session-form-objective'), { target: { value: 'Escuchar  ' } });
    fireEvent.click(screen.getByTestId('session-form-save'));
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(2));

    const stored = await sessionsNamed('Reintento');
    expect(stored).toHaveLength(1);
    expect(onSaved.mock.calls.map(([id]) => id)).toEqual([stored[0].id, stored[0].id]);
    expect(stored[0]).toMatchObject({ fechaclase: '2024-07-01 00:00:00', id_tipoclase: groups[0].id, comentario: 'Escuchar  ' });
    // After a save that went through, the button stays disabled until the caller closes the form.
    expect(field('session-form-save').disabled).toBe(true);
  });

  it('asks for a name and a group before writing, and dates an empty date today', async () => {
    const onSaved = vi.fn();
    render(<SessionFormModal {...props({ onSaved })} />);
    fireEvent.change(field('session-form-name'), { target: { value: '   ' } });
    fireEvent.change(field('session-form-group'), { target: { value: String(groups[0].id) } });
    fireEvent.click(screen.getByTestId('session-form-save'));
    expect(toastText()).toBe('El nombre es obligatorio');

    fireEvent.change(field('session-form-name'), { target: { value: 'Sin grupo' } });
    fireEvent.change(field('session-form-group'), { target: { value: '0' } });
    fireEvent.click(screen.getByTestId('session-form-save'));
    expect(toastText()).toBe('Seleccionar un grupo');
    expect(await sessionsNamed('Sin grupo')).toHaveLength(0);

    fireEvent.change(field('session-form-group'), { target: { value: String(groups[1].id) } });
    fireEvent.change(field('session-form-date'), { target: { value: '' } });
    fireEvent.click(screen.getByTestId('session-form-save'));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect((await sessionsNamed('Sin grupo'))[0].fechaclase).toBe(`${todayDate()} 00:00:00`);
  });

  it('creates a group from the form, reloads the caller and chooses it', async () => {
    function Caller() {
      const [all, setAll] = useState(groups);
      return (
        <SessionFormModal
          {...props({
            allTipoClases: all,
            onTipoClasesChanged: async () => setAll(await getAllGroups()),
          })}
        />
      );
    }
    render(<Caller />);
    expect(field('session-form-edit-group').disabled).toBe(true);
    fireEvent.click(screen.getByTestId('session-form-new-group'));
    fireEvent.change(field('classification-name'), { target: { value: '   ' } });
    fireEvent.click(screen.getByTestId('classification-save'));
    expect(screen.getByTestId('classification-dialog')).toBeTruthy();

    fireEvent.change(field('classification-name'), { target: { value: '  Grupo de prueba ' } });
    fireEvent.keyDown(field('classification-name'), { key: 'Enter' });
    await waitFor(() => expect(screen.queryByTestId('classification-dialog')).toBeNull());
    const created = await sql<{ id: number }>("SELECT id FROM kir_tipoclases WHERE nombre = 'Grupo de prueba'");
    expect(created).toHaveLength(1);
    expect(Number(field('session-form-group').value)).toBe(created[0].id);

    // Renaming the chosen group.
    fireEvent.click(screen.getByTestId('session-form-edit-group'));
    expect(field('classification-name').value).toBe('Grupo de prueba');
    fireEvent.change(field('classification-name'), { target: { value: 'Mayores' } });
    fireEvent.click(screen.getByTestId('classification-save'));
    await waitFor(() => expect(screen.queryByTestId('classification-dialog')).toBeNull());
    expect(await sql('SELECT nombre FROM kir_tipoclases WHERE id = $1', [created[0].id])).toEqual([{ nombre: 'Mayores' }]);
  });
});
