// @vitest-environment jsdom
// "Editar teoría" of the detail panel on a link without a theory, through the real SQL bridge of
// the headless host on the migrated small sample catalogue.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { SessionsHost } from '../sessions/data/testSupport';
import { run, sql, attachSessionsUi } from '../sessions/uiTestSupport';
import { MusicDetail } from './MusicDetail';
import { getMusicByTemaId } from './musicQueries';

describe('the detail panel\'s theory editor', () => {
  let env: SessionsHost;
  beforeAll(async () => {
    env = await attachSessionsUi();
  });
  afterAll(async () => {
    await env.release();
  });
  afterEach(() => cleanup());

  it('creates the missing theory, opens the editor on it, and shows what the editor stored', async () => {
    await env.reset();
    const [link] = await sql<{ id: number; id_tema: number; id_ejercicio: number }>(
      'SELECT id, id_tema, id_ejercicio FROM kir_temasejercicios_esp ORDER BY id LIMIT 1',
    );
    await run('UPDATE kir_temasejercicios_esp SET id_teoria = 0 WHERE id = $1', [link.id]);
    await run(
      `UPDATE kir_ejercicios_esp SET nombre = 'Qqz sin teoría', descripcion = NULL, descripcionmovimiento = NULL,
         notazelur = NULL, explicacionobjetivo = NULL, efectoregulador = NULL WHERE id = $1`,
      [link.id_ejercicio],
    );
    const row = (await getMusicByTemaId(link.id_tema)).find((r) => r.id_tema_ejercicio === link.id)!;
    const onTheoryUpdated = vi.fn();
    render(<MusicDetail row={row} onTheoryUpdated={onTheoryUpdated} />);

    fireEvent.click(screen.getByTestId('edit-theory'));
    await waitFor(() => expect(screen.getByTestId('theory-edit')).toBeTruthy());
    const [{ id_teoria }] = await sql<{ id_teoria: number }>('SELECT id_teoria FROM kir_temasejercicios_esp WHERE id = $1', [link.id]);
    expect(id_teoria).toBeGreaterThan(0);
    expect(await sql('SELECT nombreejercicio FROM teo_teoria_esp WHERE id = $1', [id_teoria])).toEqual([{ nombreejercicio: 'Qqz sin teoría' }]);

    const button = () => screen.getAllByTestId('theory-button').find((b) => b.getAttribute('data-field') === 'boton06') as HTMLButtonElement;
    expect(button().disabled).toBe(true);
    fireEvent.click(screen.getAllByTestId('theory-field').find((f) => f.getAttribute('data-field') === 'boton06')!);
    fireEvent.change(screen.getByTestId('theory-field-editor'), { target: { value: 'Calma el grupo' } });
    fireEvent.click(screen.getByTestId('theory-field-save'));
    await waitFor(() => expect(button().disabled).toBe(false));
    expect(onTheoryUpdated).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId('theory-edit-close'));
    fireEvent.click(button());
    expect(screen.getByTestId('detail-content').textContent).toBe('Calma el grupo');
  });
});
