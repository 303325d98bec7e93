// @vitest-environment jsdom
// The theory dialogs on the migrated small sample catalogue, through the real SQL bridge of the
// headless host. jsdom has no system clipboard: the tests give it a stand-in whose reads answer
// another program's text, to show that the dialog never appends what it did not copy itself.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { run, sql, attachSessionsUi } from '../sessions/uiTestSupport';
import { sessionsHostForTests } from '../sessions/data/testSupport';
import { ExerciseInfoModal, type ExerciseInfoModalProps } from './ExerciseInfoModal';
import { appendToConsigna, theoryCopyText } from './theoryLabels';
import { TheoryEditModal } from './TheoryEditModal';
import { newWordName } from './theoryWordRules';

const toastText = () => screen.queryByTestId('dialog-toast')?.textContent ?? null;

describe('theory texts and word rules', () => {
  it.each<[string, Record<string, string | null>, string]>([
    ['two entries, one blank line between, no trailing break', { boton01: ' Caminar ', boton09: 'En ronda\nlenta' }, 'Descripción:\nCaminar\n\nContexto:\nEn ronda\nlenta'],
    ['labels of the views, in order', { zelur2009: 'Z', boton08: 'Mirar', boton02: 'Soltar' }, 'Objetivo:\nSoltar\n\n¿Qué Ver?:\nMirar\n\nZELUR 2009:\nZ'],
    ['only the unlabelled tenth text', { boton10: 'oculto' }, ''],
    ['blank and missing values', { boton01: '   ', boton02: null }, ''],
  ])('copy text: %s', (_name, theory, expected) => {
    expect(theoryCopyText(theory)).toBe(expected);
  });

  it.each<[string, string, string, string]>([
    ['an empty instruction takes the text alone', '', 'Nuevo', 'Nuevo'],
    ['an instruction gets a blank line before the text', 'Previo', 'Nuevo', 'Previo\n\nNuevo'],
  ])('%s', (_name, consigna, text, expected) => {
    expect(appendToConsigna(consigna, text)).toBe(expected);
  });

  const linked = [{ id_tbl: 1, nombre: 'Alegría' }];
  const unlinked = [{ id_tbl: 2, nombre: 'Vínculo' }, { id_tbl: 3, nombre: 'Calma' }];
  it.each<[string, string, string | null]>([
    ['a new word, trimmed', '  Ternura ', 'Ternura'],
    ['an unlinked word in other case', 'calma', null],
    ['a linked word with blanks', ' ALEGRÍA ', null],
    ['part of a word is new', 'Calm', 'Calm'],
    ['an empty search', '   ', null],
  ])('word creation: %s', (_name, search, expected) => {
    expect(newWordName(search, linked, unlinked)).toBe(expected);
  });
});

describe('ExerciseInfoModal', () => {
  sessionsHostForTests(attachSessionsUi);
  let theoryId: number;
  let clipboard: { writeText: ReturnType<typeof vi.fn>; readText: ReturnType<typeof vi.fn> };
  beforeEach(async () => {
    theoryId = Number((await sql<{ m: number }>('SELECT MAX(id) + 1 AS m FROM teo_teoria_esp'))[0].m);
    await run(
      `INSERT INTO teo_teoria_esp (id, id_tbl, nombreejercicio, boton01, boton09, boton10)
       VALUES ($1, $1, 'Qqz ronda', 'Caminar en ronda', 'Grupo grande', 'oculto')`,
      [theoryId],
    );
    clipboard = { writeText: vi.fn(async () => undefined), readText: vi.fn(async () => 'texto de otro programa') };
    Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
  });
  afterEach(() => cleanup());

  const open = (change: Partial<ExerciseInfoModalProps> = {}) => {
    const props: ExerciseInfoModalProps = {
      isOpen: true,
      onClose: vi.fn(),
      scheduleItem: { id_teoria: theoryId, id_temaejercicio_bridge: null, name: 'Qqz ronda', nombre: 'Tema' },
      consignaText: 'Previo',
      onConsignaUpdate: vi.fn(),
      ...change,
    };
    render(
      <div>
        <p data-testid="outside">Texto de la pantalla fuera del diálogo</p>
        <ExerciseInfoModal {...props} />
      </div>,
    );
    return props;
  };
  const loaded = () => waitFor(() => expect(screen.queryByText('Cargando...')).toBeNull());
  const appendButton = () => screen.getByTestId('info-append') as HTMLButtonElement;
  const select = (node: Node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    const selection = document.getSelection()!;
    selection.removeAllRanges();
    selection.addRange(range);
    document.dispatchEvent(new Event('selectionchange'));
  };

  it('copies the labelled texts and appends what it copied, not what the clipboard holds by then', async () => {
    const props = open();
    await loaded();
    expect(screen.getAllByTestId('theory-section').map((s) => s.textContent)).toEqual([
      'DescripciónCaminar en ronda',
      'ContextoGrupo grande',
    ]);
    expect(appendButton().disabled).toBe(true);
    fireEvent.click(screen.getByTestId('info-copy'));
    await waitFor(() => expect(toastText()).toBe('Copiado al portapapeles'));
    expect(clipboard.writeText).toHaveBeenCalledWith('Descripción:\nCaminar en ronda\n\nContexto:\nGrupo grande');
    expect(appendButton().disabled).toBe(false);
    fireEvent.click(appendButton());
    await waitFor(() => expect(toastText()).toBe('Agregado a la consigna'));
    expect(props.onConsignaUpdate).toHaveBeenCalledWith('Previo\n\nDescripción:\nCaminar en ronda\n\nContexto:\nGrupo grande');
    expect(clipboard.readText).not.toHaveBeenCalled();
    expect(appendButton().disabled).toBe(true);
  });

  it('enables "+ a Consigna" only for a selection inside the dialog, and appends it alone to an empty instruction', async () => {
    const props = open({ consignaText: '' });
    await loaded();
    select(screen.getByTestId('outside'));
    expect(document.getSelection()!.toString()).toContain('fuera del diálogo');
    expect(appendButton().disabled).toBe(true);

    select(screen.getByText('Grupo grande'));
    await waitFor(() => expect(appendButton().disabled).toBe(false));
    fireEvent.click(appendButton());
    await waitFor(() => expect(props.onConsignaUpdate).toHaveBeenCalledWith('Grupo grande'));
    expect(document.getSelection()!.rangeCount).toBe(0);
  });

  it('creates an empty theory for a link without one, shows no text and offers the editor', async () => {
    const [link] = await sql<{ id: number }>('SELECT id FROM kir_temasejercicios_esp ORDER BY id LIMIT 1');
    await run('UPDATE kir_temasejercicios_esp SET id_teoria = 0 WHERE id = $1', [link.id]);
    open({ scheduleItem: { id_teoria: null, id_temaejercicio_bridge: link.id, name: 'Qqz nuevo', nombre: 'Tema' } });
    await loaded();
    expect(screen.getByText('Sin información del ejercicio')).toBeTruthy();
    const [{ id_teoria }] = await sql<{ id_teoria: number }>('SELECT id_teoria FROM kir_temasejercicios_esp WHERE id = $1', [link.id]);
    expect(id_teoria).toBeGreaterThan(0);
    expect(await sql('SELECT nombreejercicio FROM teo_teoria_esp WHERE id = $1', [id_teoria])).toEqual([{ nombreejercicio: 'Qqz nuevo' }]);
    fireEvent.click(screen.getByTestId('info-copy'));
    expect(toastText()).toBe('No hay información para copiar');
    expect(clipboard.writeText).not.toHaveBeenCalled();

    fireEvent.click(screen.getByTestId('info-edit'));
    expect(screen.getByTestId('theory-edit')).toBeTruthy();
    // A press inside the editor does not close the information dialog.
    fireEvent.mouseDown(screen.getByTestId('theory-edit'));
    expect(screen.getByTestId('exercise-info')).toBeTruthy();
  });

  it('hides the instruction button when asked, and reads the theory again after the editor stored a text', async () => {
    open({ showConsignaButton: false });
    await loaded();
    expect(screen.queryByTestId('info-append')).toBeNull();
    fireEvent.click(screen.getByTestId('info-edit'));
    await waitFor(() => expect(screen.getAllByTestId('theory-field')).toHaveLength(10));
    fireEvent.click(screen.getAllByTestId('theory-field').find((f) => f.getAttribute('data-field') === 'boton02')!);
    fireEvent.change(screen.getByTestId('theory-field-editor'), { target: { value: 'Soltar los hombros' } });
    fireEvent.click(screen.getByTestId('theory-field-save'));
    await waitFor(() =>
      expect(screen.getAllByTestId('theory-section').map((s) => s.textContent)).toContain('ObjetivoSoltar los hombros'),
    );
  });
});

describe('TheoryEditModal', () => {
  sessionsHostForTests(attachSessionsUi);
  let theoryId: number;
  let wordTop: number;
  beforeEach(async () => {
    theoryId = Number((await sql<{ m: number }>('SELECT MAX(id) + 1 AS m FROM teo_teoria_esp'))[0].m);
    await run(`INSERT INTO teo_teoria_esp (id, id_tbl, nombreejercicio, boton01) VALUES ($1, $1, 'Qqz', 'Texto')`, [theoryId]);
    wordTop = Number((await sql<{ m: number }>('SELECT COALESCE(MAX(id_tbl), 0) AS m FROM teo_palabras_esp'))[0].m);
    await run(`INSERT INTO teo_palabras_esp (id_tbl, nombre) VALUES ($1, 'Qqzcalma'), ($2, 'Qqzvinculo')`, [wordTop + 1, wordTop + 2]);
  });
  afterEach(() => cleanup());

  const linkedNames = async () =>
    (
      await sql<{ nombre: string }>(
        `SELECT w.nombre FROM teo_palabras_esp w JOIN teo_teoria_palabras_esp l ON l.id_palabra = w.id_tbl
          WHERE l.id_teoria = $1 ORDER BY w.nombre`,
        [theoryId],
      )
    ).map((r) => r.nombre);

  it('offers creation only for a word that does not exist; Enter creates and links it', async () => {
    const onUpdated = vi.fn();
    render(<TheoryEditModal idTeoria={theoryId} ejercicioNombre="Qqz" onClose={vi.fn()} onUpdated={onUpdated} />);
    await waitFor(() => expect(screen.getByText('Sin palabras generadoras')).toBeTruthy());
    fireEvent.click(screen.getByTestId('words-edit'));
    await waitFor(() => expect(screen.getAllByTestId('word-option').map((w) => w.textContent)).toContain('Qqzcalma'));
    const search = screen.getByTestId('word-search');

    fireEvent.change(search, { target: { value: ' QQZCALMA ' } });
    expect(screen.queryByTestId('word-create')).toBeNull();
    expect(screen.getAllByTestId('word-option').map((w) => w.textContent)).toEqual(['Qqzcalma']);

    fireEvent.change(search, { target: { value: 'qqzcal' } });
    expect(screen.getByTestId('word-create').textContent).toBe('Agregar nueva: "qqzcal"');
    fireEvent.change(search, { target: { value: '  Qqzternura ' } });
    fireEvent.keyDown(search, { key: 'Enter' });
    await waitFor(() => expect(onUpdated).toHaveBeenCalled());
    expect((search as HTMLInputElement).value).toBe('');
    expect(await linkedNames()).toEqual(['Qqzternura']);

    fireEvent.click(screen.getAllByTestId('word-option').find((w) => w.textContent === 'Qqzcalma')!);
    await waitFor(() => expect(screen.getAllByTestId('linked-word').map((w) => w.textContent)).toEqual(['Qqzcalma', 'Qqzternura']));
    expect(await linkedNames()).toEqual(['Qqzcalma', 'Qqzternura']);

    // A linked word typed again offers nothing to create.
    fireEvent.change(search, { target: { value: 'qqzternura' } });
    expect(screen.queryByTestId('word-create')).toBeNull();

    fireEvent.click(screen.getAllByTestId('word-unlink')[0]);
    await waitFor(() => expect(screen.getAllByTestId('linked-word')).toHaveLength(1));
    fireEvent.click(screen.getByTestId('words-done'));
    expect(screen.getAllByTestId('word-chip').map((w) => w.textContent)).toEqual(['Qqzternura']);
    expect(onUpdated).toHaveBeenCalledTimes(3);
  });

  it('opens one field at a time, stores its text and marks it filled; a failed save keeps the field open', async () => {
    const onUpdated = vi.fn();
    render(<TheoryEditModal idTeoria={theoryId} onClose={vi.fn()} onUpdated={onUpdated} />);
    const header = (field: string) => screen.getAllByTestId('theory-field').find((f) => f.getAttribute('data-field') === field)!;
    const dot = (field: string) => header(field).querySelector('[data-testid="theory-field-dot"]')!.textContent;
    await waitFor(() => expect(dot('boton01')).toBe('●'));
    expect(dot('boton03')).toBe('○');

    fireEvent.click(header('boton01'));
    expect((screen.getByTestId('theory-field-editor') as HTMLTextAreaElement).value).toBe('Texto');
    fireEvent.click(header('boton03'));
    expect(screen.getAllByTestId('theory-field-editor')).toHaveLength(1);
    expect(header('boton01').getAttribute('aria-expanded')).toBe('false');
    fireEvent.change(screen.getByTestId('theory-field-editor'), { target: { value: ' Mirar la ronda ' } });
    fireEvent.click(screen.getByTestId('theory-field-save'));
    await waitFor(() => expect(dot('boton03')).toBe('●'));
    expect(screen.queryByTestId('theory-field-editor')).toBeNull();
    expect(await sql('SELECT boton03 FROM teo_teoria_esp WHERE id = $1', [theoryId])).toEqual([{ boton03: ' Mirar la ronda ' }]);
    expect(onUpdated).toHaveBeenCalledTimes(1);

    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await run(`CREATE TRIGGER no_teoria BEFORE UPDATE ON teo_teoria_esp BEGIN SELECT RAISE(ABORT, 'bloqueada'); END`);
    fireEvent.click(header('boton04'));
    fireEvent.change(screen.getByTestId('theory-field-editor'), { target: { value: 'Algo' } });
    fireEvent.click(screen.getByTestId('theory-field-save'));
    await waitFor(() => expect(error).toHaveBeenCalledWith('[TheoryEditModal] Error guardando:', expect.anything()));
    expect((screen.getByTestId('theory-field-editor') as HTMLTextAreaElement).value).toBe('Algo');
    expect(onUpdated).toHaveBeenCalledTimes(1);
    error.mockRestore();
  });
});
