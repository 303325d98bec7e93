// @vitest-environment jsdom
// One theory per row: the music screen's detail panel, "Info del Ejercicio" and the theory editor
// it opens show and change the same record, through the real SQL bridge of the headless host on
// the migrated small sample catalogue.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sessionsHostForTests } from '../sessions/data/testSupport';
import { run, sql, attachSessionsUi } from '../sessions/uiTestSupport';
import { MusicDetail } from '../music/MusicDetail';
import { getMusicByTemaId } from '../music/musicQueries';
import type { MusicItem } from '../music/types';
import { ExerciseInfoModal } from './ExerciseInfoModal';

interface Link {
  id: number;
  id_tema: number;
  id_ejercicio: number;
}

const nextTheoryId = async () => Number((await sql<{ m: number }>('SELECT IFNULL(MAX(id), 0) + 1 AS m FROM teo_teoria_esp'))[0].m);
const theoryCount = async () => Number((await sql<{ n: number }>('SELECT COUNT(*) AS n FROM teo_teoria_esp'))[0].n);

async function insertTheory(name: string, boton01: string): Promise<number> {
  const id = await nextTheoryId();
  await run(
    `INSERT INTO teo_teoria_esp (id, id_tbl, nombreejercicio, boton01, boton02, boton03, boton04, boton05,
       boton06, boton07, boton08, boton09, boton10, zelur2009)
     VALUES ($1, $1, $2, $3, '', '', '', '', '', '', '', '', '', '')`,
    [id, name, boton01],
  );
  return id;
}

/** A link of the sample whose exercise is renamed, so that only this test's theories match it. */
async function renamedLink(name: string): Promise<Link> {
  const [link] = await sql<Link>('SELECT id, id_tema, id_ejercicio FROM kir_temasejercicios_esp ORDER BY id LIMIT 1');
  await run(
    `UPDATE kir_ejercicios_esp SET nombre = $1, descripcion = NULL, descripcionmovimiento = NULL,
       notazelur = NULL, explicacionobjetivo = NULL, efectoregulador = NULL WHERE id = $2`,
    [name, link.id_ejercicio],
  );
  return link;
}

/**
 * A link whose exercise has a theory by name holding `shown`, while the link names another theory
 * whose texts are empty (or a placeholder), made after it.
 */
async function linkToEmptyTheory(o: { exercise: string; shown: string; emptyName: string; emptyText: string }) {
  const link = await renamedLink(o.exercise);
  await insertTheory(o.exercise, o.shown);
  const empty = await insertTheory(o.emptyName, o.emptyText);
  await run('UPDATE kir_temasejercicios_esp SET id_teoria = $1 WHERE id = $2', [empty, link.id]);
  return { link, shown: o.shown };
}

const field = (testId: string, name: string) =>
  screen.getAllByTestId(testId).find((b) => b.getAttribute('data-field') === name) as HTMLButtonElement;

/** What the panel shows for the row under the given theory button, once its lookup answered. */
async function panelText(row: MusicItem, button: string): Promise<string> {
  render(<MusicDetail row={row} />);
  await waitFor(() => expect(field('theory-button', button).disabled).toBe(false));
  fireEvent.click(field('theory-button', button));
  const text = screen.getByTestId('detail-content').textContent ?? '';
  cleanup();
  return text;
}

function openInfo(row: MusicItem) {
  render(
    <ExerciseInfoModal
      isOpen
      onClose={vi.fn()}
      scheduleItem={{ id_teoria: row.id_teoria, id_temaejercicio_bridge: row.id_tema_ejercicio, name: row.ejercicio, nombre: row.nombre }}
      consignaText=""
      onConsignaUpdate={vi.fn()}
      showConsignaButton={false}
    />,
  );
  return waitFor(() => expect(screen.queryByText('Cargando...')).toBeNull());
}

describe('the theory of one row', () => {
  sessionsHostForTests(attachSessionsUi);
  afterEach(() => cleanup());

  it.each<[string, () => Promise<{ link: Link; shown: string }>]>([
    [
      'a sample row whose link names no theory while its exercise has older texts and no theory by name',
      async () => {
        // The shape of "Alfonsina y el mar" / "Abrazo con entrega" in the development server's sample.
        const [link] = await sql<Link>(
          `SELECT te.id, te.id_tema, te.id_ejercicio FROM kir_temasejercicios_esp te
           JOIN kir_ejercicios_esp e ON e.id = te.id_ejercicio
           WHERE te.id_teoria = 0 AND TRIM(IFNULL(e.descripcion, '')) <> ''
             AND e.id = (SELECT MIN(e2.id) FROM kir_ejercicios_esp e2 WHERE UPPER(TRIM(e2.nombre)) = UPPER(TRIM(e.nombre)))
             AND NOT EXISTS (SELECT 1 FROM teo_teoria_esp t WHERE UPPER(TRIM(t.nombreejercicio)) = UPPER(TRIM(e.nombre)))
           ORDER BY te.id LIMIT 1`,
        );
        const [{ descripcion }] = await sql<{ descripcion: string }>('SELECT descripcion FROM kir_ejercicios_esp WHERE id = $1', [
          link.id_ejercicio,
        ]);
        return { link, shown: descripcion.trim() };
      },
    ],
    [
      'a link naming an empty theory of no name while its exercise has one by name',
      () => linkToEmptyTheory({ exercise: 'Qqz por nombre', shown: 'Texto del nombre', emptyName: '', emptyText: '' }),
    ],
    [
      'a link naming an empty theory of the same name, made after the one with texts',
      () => linkToEmptyTheory({ exercise: 'Qqz repetido', shown: 'Texto guardado', emptyName: 'Qqz repetido', emptyText: ' - ' }),
    ],
  ])('%s: the panel, the dialog and its editor agree', async (_name, setup) => {
    const { link, shown } = await setup();
    const rowOf = async () => (await getMusicByTemaId(link.id_tema)).find((r) => r.id_tema_ejercicio === link.id)!;
    const row = await rowOf();

    expect(await panelText(row, 'boton01')).toBe(shown);
    const theories = await theoryCount();

    await openInfo(row);
    expect(screen.getByTestId('exercise-info-body').textContent).toContain(shown);
    // The dialog found the panel's theory: it made none of its own.
    expect(await theoryCount()).toBe(theories);

    fireEvent.click(screen.getByTestId('info-edit'));
    await waitFor(() => expect(field('theory-field', 'boton01').textContent).toContain('●'));
    fireEvent.click(field('theory-field', 'boton02'));
    fireEvent.change(screen.getByTestId('theory-field-editor'), { target: { value: 'Escrito en el editor' } });
    fireEvent.click(screen.getByTestId('theory-field-save'));
    await waitFor(() => expect(screen.getByTestId('exercise-info-body').textContent).toContain('Escrito en el editor'));
    cleanup();

    // What the editor stored is what the panel shows now, beside the text it showed before.
    const again = await rowOf();
    expect(await panelText(again, 'boton02')).toBe('Escrito en el editor');
    expect(await panelText(again, 'boton01')).toBe(shown);
    await openInfo(again);
    expect(screen.getByTestId('exercise-info-body').textContent).toContain('Escrito en el editor');
  });

  it('a row without any theory gets one made for its link, which all three then share', async () => {
    const link = await renamedLink('Qqz sin nada');
    await run('UPDATE kir_temasejercicios_esp SET id_teoria = 0 WHERE id = $1', [link.id]);
    const row = (await getMusicByTemaId(link.id_tema)).find((r) => r.id_tema_ejercicio === link.id)!;

    await openInfo(row);
    expect(screen.getByTestId('exercise-info-body').textContent).toContain('Sin información del ejercicio');
    const [{ id_teoria }] = await sql<{ id_teoria: number }>('SELECT id_teoria FROM kir_temasejercicios_esp WHERE id = $1', [link.id]);
    expect(await sql('SELECT nombreejercicio FROM teo_teoria_esp WHERE id = $1', [id_teoria])).toEqual([{ nombreejercicio: 'Qqz sin nada' }]);

    fireEvent.click(screen.getByTestId('info-edit'));
    await waitFor(() => expect(screen.getByTestId('theory-edit')).toBeTruthy());
    fireEvent.click(field('theory-field', 'boton04'));
    fireEvent.change(screen.getByTestId('theory-field-editor'), { target: { value: 'Sentido del abrazo' } });
    fireEvent.click(screen.getByTestId('theory-field-save'));
    await waitFor(() => expect(screen.getByTestId('exercise-info-body').textContent).toContain('Sentido del abrazo'));
    cleanup();

    const again = (await getMusicByTemaId(link.id_tema)).find((r) => r.id_tema_ejercicio === link.id)!;
    expect(await panelText(again, 'boton04')).toBe('Sentido del abrazo');
  });

  it('rows without an exercise each keep their own theory, never one shared by the placeholder name', async () => {
    // A theory named after the placeholder, as an earlier opening of such a row could leave.
    await insertTheory('Sin Ejercicio', 'Texto de otra fila');
    const links = await sql<Link>('SELECT id, id_tema, id_ejercicio FROM kir_temasejercicios_esp ORDER BY id DESC LIMIT 2');
    const missing = Number((await sql<{ m: number }>('SELECT IFNULL(MAX(id), 0) + 1000 AS m FROM kir_ejercicios_esp'))[0].m);
    for (const link of links) {
      await run('UPDATE kir_temasejercicios_esp SET id_ejercicio = $1, id_teoria = 0 WHERE id = $2', [missing, link.id]);
    }
    const rowOf = async (link: Link) => (await getMusicByTemaId(link.id_tema)).find((r) => r.id_tema_ejercicio === link.id)!;
    const [bolero, nube] = [await rowOf(links[0]), await rowOf(links[1])];
    expect([bolero.ejercicio, nube.ejercicio]).toEqual(['Sin Ejercicio', 'Sin Ejercicio']);
    const infoText = async (row: MusicItem) => {
      await openInfo(row);
      const text = screen.getByTestId('exercise-info-body').textContent ?? '';
      cleanup();
      return text;
    };

    // A text written for the first row's theory.
    await openInfo(bolero);
    expect(screen.getByTestId('exercise-info-body').textContent).not.toContain('Texto de otra fila');
    fireEvent.click(screen.getByTestId('info-edit'));
    await waitFor(() => expect(screen.getByTestId('theory-edit')).toBeTruthy());
    fireEvent.click(field('theory-field', 'boton01'));
    fireEvent.change(screen.getByTestId('theory-field-editor'), { target: { value: 'Bolero y viento' } });
    fireEvent.click(screen.getByTestId('theory-field-save'));
    await waitFor(() => expect(screen.getByTestId('exercise-info-body').textContent).toContain('Bolero y viento'));
    cleanup();

    // The other row shows neither that text nor the placeholder's theory.
    const other = await infoText(await rowOf(links[1]));
    expect(other).not.toContain('Bolero y viento');
    expect(other).not.toContain('Texto de otra fila');

    // Once the other row's link has a theory of its own with a text, that one shows there.
    const own = await insertTheory('', 'Nube celeste');
    await run('UPDATE kir_temasejercicios_esp SET id_teoria = $1 WHERE id = $2', [own, links[1].id]);
    expect(await infoText(await rowOf(links[1]))).toContain('Nube celeste');
    const first = await infoText(await rowOf(links[0]));
    expect(first).toContain('Bolero y viento');
    expect(first).not.toContain('Nube celeste');
    expect([nube.id_tema_ejercicio, bolero.id_tema_ejercicio]).toEqual([links[1].id, links[0].id]);
  });
});
