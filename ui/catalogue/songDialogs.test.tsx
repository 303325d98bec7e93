// @vitest-environment jsdom
// The song editing dialogs on the migrated small sample catalogue, through the real SQL bridge of
// the headless host.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { getMusicByTemaId } from '../music/musicQueries';
import type { MusicItem } from '../music/types';
import { setTransport } from '../platform/transport';
import type { SessionsHost } from '../sessions/data/testSupport';
import { run, sql, attachSessionsUi } from '../sessions/uiTestSupport';
import { sessionsHostForTests } from '../sessions/data/testSupport';
import { EditSongModal } from './EditSongModal';
import type { CatalogueOption } from './editSongTables';
import { SelectModal, type SelectModalProps } from './SelectModal';

const toastText = () => screen.queryByTestId('dialog-toast')?.textContent ?? null;
const saveButton = () => screen.getByTestId('edit-song-save') as HTMLButtonElement;
const input = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;

describe('SelectModal', () => {
  let env: SessionsHost;
  beforeAll(async () => {
    env = await attachSessionsUi();
  });
  afterAll(async () => {
    await env.release();
  });
  afterEach(() => cleanup());

  const entries: CatalogueOption[] = [
    { id: 1, nombre: 'Ana Belén' },
    { id: 2, nombre: 'Juan Pérez' },
    { id: 3, nombre: 'Orquesta Sur' },
  ];
  const props = (change: Partial<SelectModalProps> = {}): SelectModalProps => ({
    isOpen: true,
    onClose: vi.fn(),
    title: 'Intérprete',
    items: entries,
    selectedId: 2,
    onSelect: vi.fn(),
    onCreate: vi.fn(async () => 9),
    onRename: vi.fn(async () => undefined),
    ...change,
  });
  const shownNames = () => screen.queryAllByTestId('select-option').map((b) => b.textContent);

  it('filters by the trimmed search in any case and opens the add row with that text', () => {
    render(<SelectModal {...props()} />);
    fireEvent.change(input('select-search'), { target: { value: '  PÉ ' } });
    expect(shownNames()).toEqual(['Juan Pérez']);
    fireEvent.change(input('select-search'), { target: { value: 'zzz' } });
    expect(screen.getByText('Sin resultados')).toBeTruthy();
    fireEvent.change(input('select-search'), { target: { value: '  Nueva Voz  ' } });
    fireEvent.click(screen.getByTestId('select-add'));
    expect(input('select-add-input').value).toBe('Nueva Voz');
  });

  it('refuses a name that a listed entry has apart from case and blanks', () => {
    const p = props();
    render(<SelectModal {...p} />);
    fireEvent.click(screen.getByTestId('select-add'));
    fireEvent.change(input('select-add-input'), { target: { value: '  juan pérez ' } });
    fireEvent.keyDown(input('select-add-input'), { key: 'Enter' });
    expect(toastText()).toBe('Ya existe ese nombre');
    expect(p.onCreate).not.toHaveBeenCalled();
  });

  it.each<[string, unknown, string]>([
    ['a locked database', new Error('database is locked'), 'No se pudo guardar el nombre'],
    ['a unique-name constraint', new Error('UNIQUE constraint failed: kir_interpretes.nombre'), 'Ya existe ese nombre'],
  ])('a create that fails with %s says so', async (_name, failure, text) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const p = props({ onCreate: vi.fn(async () => Promise.reject(failure)) });
    render(<SelectModal {...p} />);
    fireEvent.click(screen.getByTestId('select-add'));
    fireEvent.change(input('select-add-input'), { target: { value: 'Otra voz' } });
    fireEvent.click(screen.getByTestId('select-add-ok'));
    await waitFor(() => expect(toastText()).toBe(text));
    expect(error).toHaveBeenCalledWith('[SelectModal] create error:', failure);
    expect(p.onSelect).not.toHaveBeenCalled();
    expect(p.onClose).not.toHaveBeenCalled();
    error.mockRestore();
  });

  it('creates a new name trimmed and selects it; renames an entry to its own name in other case', async () => {
    const p = props();
    render(<SelectModal {...p} />);
    const renameButtons = screen.getAllByTestId('select-rename');
    fireEvent.click(renameButtons[1]);
    fireEvent.change(input('select-rename-input'), { target: { value: '  JUAN PÉREZ ' } });
    fireEvent.keyDown(input('select-rename-input'), { key: 'Enter' });
    await waitFor(() => expect(p.onRename).toHaveBeenCalledWith(2, 'JUAN PÉREZ'));
    await waitFor(() => expect(shownNames()).toContain('JUAN PÉREZ'));

    fireEvent.click(screen.getByTestId('select-add'));
    fireEvent.change(input('select-add-input'), { target: { value: '  Voz Nueva ' } });
    fireEvent.keyDown(input('select-add-input'), { key: 'Enter' });
    await waitFor(() => expect(p.onSelect).toHaveBeenCalledWith(9));
    expect(p.onCreate).toHaveBeenCalledWith('Voz Nueva');
    expect(p.onClose).toHaveBeenCalled();
  });
});

describe('EditSongModal', () => {
  const env = sessionsHostForTests(attachSessionsUi);
  let song: MusicItem;
  beforeEach(async () => {
    setTransport((channel, payload) => env.counted.host.post(channel, payload));
    // A song with two exercises.
    const [row] = await sql<{ id_tema: number }>(
      'SELECT id_tema FROM kir_temasejercicios_esp GROUP BY id_tema HAVING COUNT(*) >= 2 ORDER BY id_tema LIMIT 1',
    );
    song = (await getMusicByTemaId(row.id_tema))[0];
  });
  afterEach(() => cleanup());

  const openFor = (item: MusicItem, onSaved = vi.fn(), onClose = vi.fn()) =>
    render(<EditSongModal isOpen item={item} onSaved={onSaved} onClose={onClose} />);
  const loaded = () => waitFor(() => expect(screen.getByTestId('song-form')).toBeTruthy());
  const chips = () => screen.getAllByTestId('exercise-chip').map((c) => Number(c.getAttribute('data-id')));

  it('keeps "Guardar" disabled while the form holds the loaded values', async () => {
    openFor(song);
    await loaded();
    expect(saveButton().disabled).toBe(true);

    // A name changed and changed back.
    fireEvent.change(input('song-name'), { target: { value: `${song.nombre} x` } });
    expect(saveButton().disabled).toBe(false);
    fireEvent.change(input('song-name'), { target: { value: song.nombre } });
    expect(saveButton().disabled).toBe(true);

    // An exercise removed and added again: the same set in another order.
    const [first] = chips();
    fireEvent.click(screen.getAllByTestId('exercise-chip-remove')[0]);
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(screen.getByTestId('exercise-add'));
    const picker = screen.getByTestId('select-modal');
    fireEvent.click(within(picker).getAllByTestId('select-option').find((o) => Number(o.getAttribute('data-id')) === first)!);
    expect(chips().at(-1)).toBe(first);
    expect(saveButton().disabled).toBe(true);

    // Blanks added to the information count as a change (the text as typed).
    fireEvent.change(screen.getByTestId('song-info'), { target: { value: `${song.info_archivo ?? ''} ` } });
    expect(saveButton().disabled).toBe(false);
  });

  it('saves the song trimmed, stores an empty information as null, and leaves the links alone for the same exercises', async () => {
    const linksBefore = await sql('SELECT * FROM kir_temasejercicios_esp WHERE id_tema = $1 ORDER BY id', [song.id]);
    const onSaved = vi.fn();
    const onClose = vi.fn();
    openFor(song, onSaved, onClose);
    await loaded();
    fireEvent.change(input('song-name'), { target: { value: '  Nombre corregido  ' } });
    fireEvent.change(screen.getByTestId('song-info'), { target: { value: '   ' } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSaved).toHaveBeenCalledWith(song.id);
    expect(await sql('SELECT nombre, info_archivo FROM kir_temas WHERE id = $1', [song.id])).toEqual([
      { nombre: 'Nombre corregido', info_archivo: null },
    ]);
    expect(await sql('SELECT * FROM kir_temasejercicios_esp WHERE id_tema = $1 ORDER BY id', [song.id])).toEqual(linksBefore);
  });

  it('refuses a save with a blank name or without exercises, marking the missing field', async () => {
    const cases: Array<{ name: string; change: () => void; marked: string }> = [
      {
        name: 'a name of blanks only',
        change: () => fireEvent.change(input('song-name'), { target: { value: '  \t  ' } }),
        marked: 'song-name',
      },
      {
        name: 'no exercise',
        change: () => {
          for (const remove of screen.getAllByTestId('exercise-chip-remove')) fireEvent.click(remove);
          expect(screen.queryAllByTestId('exercise-chip')).toHaveLength(0);
        },
        marked: 'song-exercises',
      },
    ];
    const before = await sql('SELECT nombre FROM kir_temas WHERE id = $1', [song.id]);
    for (const c of cases) {
      const onClose = vi.fn();
      openFor(song, vi.fn(), onClose);
      await loaded();
      c.change();
      fireEvent.click(saveButton());
      expect(toastText(), c.name).toBe('Campos obligatorios');
      expect((screen.getByTestId(c.marked) as HTMLElement).style.borderColor, c.name).toBe('rgb(226, 75, 74)');
      await new Promise((done) => setTimeout(done, 50));
      expect(onClose, c.name).not.toHaveBeenCalled();
      expect(await sql('SELECT nombre FROM kir_temas WHERE id = $1', [song.id]), c.name).toEqual(before);
      expect((await sql('SELECT COUNT(*) AS n FROM kir_temasejercicios_esp WHERE id_tema = $1', [song.id]))[0]).not.toEqual({ n: 0 });
      cleanup();
    }
  });

  it('shows the failure of a save and stays open', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const onClose = vi.fn();
    openFor(song, vi.fn(), onClose);
    await loaded();
    fireEvent.change(input('song-name'), { target: { value: 'Otro nombre' } });
    await run('CREATE TRIGGER no_cambios BEFORE UPDATE ON kir_temas BEGIN SELECT RAISE(ABORT, \'bloqueada\'); END');
    fireEvent.click(saveButton());
    await waitFor(() => expect(toastText()).toBe('No se pudo guardar los cambios'));
    expect(onClose).not.toHaveBeenCalled();
    expect(saveButton().disabled).toBe(false);
    error.mockRestore();
  });

  it('drops the late answers of an earlier opening', async () => {
    const [other] = await sql<{ id: number }>('SELECT id FROM kir_temas WHERE id <> $1 ORDER BY id LIMIT 1', [song.id]);
    const otherSong = (await getMusicByTemaId(other.id))[0];
    // The first opening's reads of its song answer only after the second opening has loaded.
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    setTransport(async (channel, payload) => {
      const values = (payload as { values?: unknown[] } | null)?.values;
      const answer = env.counted.host.post(channel, payload);
      if (Array.isArray(values) && values.length === 1 && values[0] === song.id) await held;
      return answer;
    });
    const view = openFor(song);
    view.rerender(<EditSongModal isOpen item={otherSong} onClose={vi.fn()} />);
    await loaded();
    expect(input('song-name').value).toBe(otherSong.nombre ?? '');
    release();
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(input('song-name').value).toBe(otherSong.nombre ?? '');
  });

  it('creates a performer from its picker and an exercise from the exercise picker', async () => {
    openFor(song);
    await loaded();
    fireEvent.click(screen.getByTestId('song-performer'));
    fireEvent.click(screen.getByTestId('select-add'));
    fireEvent.change(input('select-add-input'), { target: { value: ' Voz Nueva Qqz ' } });
    fireEvent.keyDown(input('select-add-input'), { key: 'Enter' });
    await waitFor(() => expect(screen.getByTestId('song-performer').textContent).toContain('Voz Nueva Qqz'));

    fireEvent.click(screen.getByTestId('exercise-add'));
    fireEvent.click(screen.getByTestId('select-add'));
    expect(screen.getByTestId('create-exercise')).toBeTruthy();
    fireEvent.change(input('create-exercise-name'), { target: { value: 'Ejercicio Qqz' } });
    fireEvent.click(screen.getByTestId('create-exercise-save'));
    expect(toastText()).toBe('Campos obligatorios');
    // The pickers of the new exercise lie above the exercise picker, last in the document.
    const chooseFirst = async (picker: string) => {
      fireEvent.click(screen.getByTestId(picker));
      const options = await waitFor(() => {
        const found = within(screen.getAllByTestId('select-modal').at(-1)!).getAllByTestId('select-option');
        expect(found.length).toBeGreaterThan(0);
        return found;
      });
      fireEvent.click(options[0]);
    };
    await chooseFirst('create-exercise-type');
    await chooseFirst('create-exercise-collection');
    fireEvent.click(screen.getByTestId('create-exercise-save'));
    await waitFor(() => expect(screen.queryByTestId('create-exercise')).toBeNull());
    expect(screen.queryByTestId('select-modal')).toBeNull();
    await waitFor(() => expect(screen.getAllByTestId('exercise-chip').at(-1)!.textContent).toContain('Ejercicio Qqz'));
    expect(await sql(`SELECT nombre FROM kir_interpretes WHERE nombre = 'Voz Nueva Qqz'`)).toHaveLength(1);
    expect(await sql(`SELECT nombre FROM kir_ejercicios_esp WHERE nombre = 'Ejercicio Qqz'`)).toHaveLength(1);
  });
});
