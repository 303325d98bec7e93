// @vitest-environment jsdom
// The dialogs of the catalogue (song editing, pick lists, sessions, deletion, promotion, exercises,
// theory) and of the library and video library, rendered open in each of the six languages: none
// may show a Spanish text of the tables whose translation differs. They read the migrated small
// sample catalogue through the real SQL bridge of the headless host (no server: a library note's
// sending fails). jsdom has no system clipboard, so the exercise information copies to a stand-in.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { AddToSessionModal } from '../catalogue/AddToSessionModal';
import { CreateExerciseModal } from '../catalogue/CreateExerciseModal';
import { DeleteSongModal } from '../catalogue/DeleteSongModal';
import { EditSongModal } from '../catalogue/EditSongModal';
import { ExerciseInfoModal, type ExerciseInfoItem } from '../catalogue/ExerciseInfoModal';
import { PromotePersonalModal } from '../catalogue/PromotePersonalModal';
import { SelectModal } from '../catalogue/SelectModal';
import { TheoryEditModal } from '../catalogue/TheoryEditModal';
import { NuevaNotaModal } from '../content/NuevaNotaModal';
import { RenameVideoModal } from '../content/RenameVideoModal';
import { getMusicByTemaId } from '../music/musicQueries';
import type { MusicItem } from '../music/types';
import type { SessionsHost } from '../sessions/data/testSupport';
import { attachSessionsUi, run, sql } from '../sessions/uiTestSupport';
import { spanishLeftovers } from '../testing/spanishLeftovers';
import { supportedLanguages, type LanguageCode } from './languages';
import { switchLanguage } from './setup';

const noop = () => undefined;
const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 150));
  });

interface Fixtures {
  song: MusicItem;
  /** A song and one session that holds it. */
  heldSong: MusicItem;
  heldSession: number;
  usedSongId: number;
  unusedSong: MusicItem;
  theoryId: number;
  linkWithoutTheory: number;
}

const personal = {
  id: -3,
  nombre: 'Mi grabación',
  interprete: 'Nadie',
  source: 'personal',
  personal_item_id: 3,
  ruta_personal: '/no/importa.mp3',
} as MusicItem;

const options = [
  { id: 1, nombre: 'Ana Belén' },
  { id: 2, nombre: 'Juan Pérez' },
];

const exerciseInfo = (item: ExerciseInfoItem) => (
  <ExerciseInfoModal isOpen onClose={noop} scheduleItem={item} consignaText="" onConsignaUpdate={noop} />
);

/** Each case: its name, what to render, and what to do to it before it is read. */
type Case = [string, (f: Fixtures) => ReactElement, (() => Promise<void> | void)?];

// The fixtures are read when a case runs, once the catalogue is prepared.
let fixtures: Fixtures;

const cases: Case[] = [
  ['song editing', (f) => <EditSongModal isOpen item={f.song} onClose={noop} />],
  [
    'song editing with a blank name refused',
    (f) => <EditSongModal isOpen item={f.song} onClose={noop} />,
    () => {
      fireEvent.change(screen.getByTestId('song-name'), { target: { value: ' ' } });
      fireEvent.click(screen.getByTestId('edit-song-save'));
    },
  ],
  [
    'song editing whose save fails',
    (f) => <EditSongModal isOpen item={f.song} onClose={noop} />,
    async () => {
      fireEvent.change(screen.getByTestId('song-name'), { target: { value: 'Otro nombre' } });
      await run(`CREATE TRIGGER no_cambios BEFORE UPDATE ON kir_temas BEGIN SELECT RAISE(ABORT, 'bloqueada'); END`);
      try {
        fireEvent.click(screen.getByTestId('edit-song-save'));
        await waitFor(() => expect(screen.queryByTestId('dialog-toast')).not.toBeNull());
      } finally {
        await run('DROP TRIGGER no_cambios');
      }
    },
  ],
  [
    'song editing, exercise picker',
    (f) => <EditSongModal isOpen item={f.song} onClose={noop} />,
    () => fireEvent.click(screen.getByTestId('exercise-add')),
  ],
  ['select field', () => <SelectModal isOpen title="—" items={options} selectedId={2} onClose={noop} onSelect={noop} onCreate={async () => 9} onRename={async () => undefined} />],
  [
    'select field, no results and the add row',
    () => <SelectModal isOpen title="—" items={options} onClose={noop} onSelect={noop} onCreate={async () => 9} onRename={async () => undefined} />,
    () => {
      fireEvent.change(screen.getByTestId('select-search'), { target: { value: 'zzz' } });
      fireEvent.click(screen.getByTestId('select-add'));
    },
  ],
  ...(
    [
      ['a name taken', new Error('UNIQUE constraint failed: kir_interpretes.nombre')],
      ['a failed save', new Error('database is locked')],
    ] as const
  ).map(
    ([failure, error]): Case => [
      `select field, ${failure}`,
      () => <SelectModal isOpen title="—" items={options} onClose={noop} onSelect={noop} onCreate={() => Promise.reject(error)} />,
      () => {
        fireEvent.click(screen.getByTestId('select-add'));
        fireEvent.change(screen.getByTestId('select-add-input'), { target: { value: 'Otra voz' } });
        fireEvent.click(screen.getByTestId('select-add-ok'));
      },
    ],
  ),
  [
    'select field, rename row',
    () => <SelectModal isOpen title="—" items={options} onClose={noop} onSelect={noop} onCreate={async () => 9} onRename={async () => undefined} />,
    () => fireEvent.click(screen.getAllByTestId('select-rename')[0]),
  ],
  ['add to session', (f) => <AddToSessionModal isOpen musicItem={f.song} onClose={noop} />],
  [
    'add to session, a song already there',
    (f) => <AddToSessionModal isOpen musicItem={f.heldSong} onClose={noop} />,
    () => {
      const rows = screen.getAllByTestId('add-to-session-row');
      fireEvent.click(rows.find((row) => Number(row.getAttribute('data-id')) === fixtures.heldSession)!);
    },
  ],
  [
    'add to session, no session found',
    (f) => <AddToSessionModal isOpen musicItem={f.song} onClose={noop} />,
    () => fireEvent.change(screen.getByTestId('add-to-session-search'), { target: { value: 'zzzqqz' } }),
  ],
  [
    'add to session, new session form',
    (f) => <AddToSessionModal isOpen musicItem={f.song} onClose={noop} />,
    () => fireEvent.click(screen.getByTestId('add-to-session-new')),
  ],
  ['delete song used in sessions', (f) => <DeleteSongModal isOpen musicItem={{ id: f.usedSongId, nombre: '', ubicacion: '' } as MusicItem} onClose={noop} />],
  ['delete song', (f) => <DeleteSongModal isOpen musicItem={f.unusedSong} onClose={noop} />],
  ['promote a personal song', () => <PromotePersonalModal isOpen item={personal} onClose={noop} />],
  ['create exercise', () => <CreateExerciseModal isOpen onClose={noop} onCreated={noop} />],
  [
    'create exercise with missing fields refused',
    () => <CreateExerciseModal isOpen onClose={noop} onCreated={noop} />,
    () => fireEvent.click(screen.getByTestId('create-exercise-save')),
  ],
  [
    'exercise information',
    (f) => exerciseInfo({ id_teoria: f.theoryId, id_temaejercicio_bridge: null, name: 'Qqz ronda', nombre: 'Tema' }),
  ],
  [
    'exercise information, copied and appended',
    (f) => exerciseInfo({ id_teoria: f.theoryId, id_temaejercicio_bridge: null, name: 'Qqz ronda', nombre: 'Tema' }),
    async () => {
      fireEvent.click(screen.getByTestId('info-copy'));
      await waitFor(() => expect((screen.getByTestId('info-append') as HTMLButtonElement).disabled).toBe(false));
      fireEvent.click(screen.getByTestId('info-append'));
    },
  ],
  [
    'exercise information without a text',
    (f) => exerciseInfo({ id_teoria: null, id_temaejercicio_bridge: f.linkWithoutTheory, name: 'Qqz nuevo', nombre: 'Tema' }),
    () => fireEvent.click(screen.getByTestId('info-copy')),
  ],
  ['new library note', () => <NuevaNotaModal isOpen esGlosario={false} onClose={noop} onSuccess={noop} />],
  [
    'new library note whose sending fails',
    () => <NuevaNotaModal isOpen esGlosario={false} onClose={noop} onSuccess={noop} />,
    async () => {
      fireEvent.change(screen.getByTestId('nueva-nota-titulo'), { target: { value: 'Nota' } });
      fireEvent.change(screen.getByTestId('nueva-nota-cuerpo'), { target: { value: 'Texto' } });
      fireEvent.click(screen.getByTestId('nueva-nota-crear'));
      await screen.findByTestId('nueva-nota-error');
    },
  ],
  ['new glossary term', () => <NuevaNotaModal isOpen esGlosario onClose={noop} onSuccess={noop} />],
  ['video rename', () => <RenameVideoModal isOpen nombreActual="clase" ext=".mp4" busy={false} onConfirm={noop} onClose={noop} />],
  [
    'video rename with a bad name',
    () => <RenameVideoModal isOpen nombreActual="clase" ext=".mp4" busy={false} onConfirm={noop} onClose={noop} />,
    () => fireEvent.change(screen.getByTestId('rename-video-field'), { target: { value: 'a/b' } }),
  ],
];

describe('the catalogue and content dialogs in the six languages', () => {
  let env: SessionsHost;
  beforeAll(async () => {
    env = await attachSessionsUi();
    vi.spyOn(console, 'error').mockImplementation(noop);
    vi.spyOn(console, 'warn').mockImplementation(noop);
    // No system clipboard in jsdom: a stand-in that takes what the dialog copies.
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: async () => undefined, readText: async () => '' },
      configurable: true,
    });
    const [withExercises] = await sql<{ id_tema: number }>(
      'SELECT id_tema FROM kir_temasejercicios_esp GROUP BY id_tema HAVING COUNT(*) >= 2 ORDER BY id_tema LIMIT 1',
    );
    const [used] = await sql<{ id_tema: number; id_clase: number }>(
      `SELECT t.id_tema, t.id_clase FROM kir_temasclases t JOIN kir_clases c ON c.id = t.id_clase
        WHERE c.papelera = 0 ORDER BY t.id LIMIT 1`,
    );
    const [unused] = await sql<{ id: number; nombre: string }>(
      'SELECT id, nombre FROM kir_temas WHERE id NOT IN (SELECT id_tema FROM kir_temasclases) ORDER BY id LIMIT 1',
    );
    const theoryId = Number((await sql<{ m: number }>('SELECT MAX(id) + 1 AS m FROM teo_teoria_esp'))[0].m);
    await run(
      `INSERT INTO teo_teoria_esp (id, id_tbl, nombreejercicio, boton01, boton09)
       VALUES ($1, $1, 'Qqz ronda', 'Caminar en ronda', 'Grupo grande')`,
      [theoryId],
    );
    const [link] = await sql<{ id: number }>('SELECT id FROM kir_temasejercicios_esp ORDER BY id LIMIT 1');
    await run('UPDATE kir_temasejercicios_esp SET id_teoria = 0 WHERE id = $1', [link.id]);
    fixtures = {
      song: (await getMusicByTemaId(withExercises.id_tema))[0],
      heldSong: { id: used.id_tema, nombre: 'Tema', id_ejercicio: null } as MusicItem,
      heldSession: used.id_clase,
      usedSongId: used.id_tema,
      unusedSong: { id: unused.id, nombre: unused.nombre, ubicacion: '' } as MusicItem,
      theoryId,
      linkWithoutTheory: link.id,
    };
  });
  afterAll(async () => {
    vi.restoreAllMocks();
    await switchLanguage('es');
    await env.release();
  });
  afterEach(() => cleanup());

  const table = supportedLanguages.flatMap((language) => cases.map(([name, view, then]) => [language, name, view, then] as const));
  it.each(table)('%s: %s shows no Spanish left', async (language: LanguageCode, _name, view, then) => {
    await switchLanguage(language);
    const { container } = render(view(fixtures));
    await settle();
    await waitFor(() => expect(container.innerHTML).not.toBe(''));
    if (then) {
      await then();
      await settle();
    }
    expect(spanishLeftovers(container, language)).toEqual([]);
  });

  // The theory editor is the exception: its texts are fixed Spanish in every language.
  it.each(supportedLanguages)('%s: the theory editor reads in Spanish', async (language: LanguageCode) => {
    await switchLanguage(language);
    render(<TheoryEditModal idTeoria={fixtures.theoryId} ejercicioNombre="Qqz" onClose={noop} />);
    await settle();
    expect(screen.getAllByText('Teoría del Ejercicio').length).toBeGreaterThan(0);
    expect(screen.getByTitle('Cerrar')).toBeTruthy();
    for (const text of ['Palabras generadoras', 'Editar palabras', 'Sin palabras generadoras', 'Que Ver?', 'Significado Existencial']) {
      expect(screen.getByText(text)).toBeTruthy();
    }
    fireEvent.click(screen.getByTestId('words-edit'));
    fireEvent.change(await screen.findByTestId('word-search'), { target: { value: 'qqzpalabra' } });
    fireEvent.click(screen.getAllByTestId('theory-field')[1]);
    await settle();
    for (const text of ['Listo', 'Sin palabras asociadas', 'Buscar palabra', 'Agregar nueva: "qqzpalabra"', 'Cancelar', 'Guardar']) {
      expect(screen.getByText(text)).toBeTruthy();
    }
    expect(screen.getByPlaceholderText('Escribir para buscar...')).toBeTruthy();
  });
});
