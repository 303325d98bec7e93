// @vitest-environment jsdom
// A session of 500 items: a click, a search keystroke, typing a note, the player's repeat
// countdown and the change of the playing row draw again only the rows whose data changed. Real
// SQLite through the headless host. A row's drawings are counted where it asks the sortable list
// for its place (each drawing of a row asks once); the sortable list itself is the real one.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePlayerStore } from '../player/playerStore';
import { addSongToSession, createSession, getAllGroups, getSessionItems, type SessionItem } from './data';
import { instructionWritesDone } from './noteWrites';
import { SessionsScreen } from './SessionsScreen';
import { sessionItemToPlayerItem } from './sessionPlayback';
import { run, songsWithLength, sessionsScreenForTests } from './uiTestSupport';

const drawn = vi.hoisted(() => ({ ids: [] as number[] }));
vi.mock('@dnd-kit/sortable', async (importOriginal) => {
  const real = await importOriginal<typeof import('@dnd-kit/sortable')>();
  return {
    ...real,
    useSortable: (args: Parameters<typeof real.useSortable>[0]) => {
      drawn.ids.push(Number(args.id));
      return real.useSortable(args);
    },
  };
});

const ITEMS = 500;
const rows = () => screen.queryAllByTestId('session-item');
const rowAt = (index: number) => rows()[index];
const marks = () =>
  new Map(rows().map((row) => [Number(row.dataset.id), `${row.dataset.selected ?? ''}|${row.dataset.playing ?? ''}|${row.textContent}`]));

/** The ids of the rows drawn by `step`, and of the rows whose drawing changed. */
async function drawnBy(step: () => void | Promise<void>): Promise<{ drawn: number[]; changed: number[] }> {
  const before = marks();
  drawn.ids = [];
  await act(async () => {
    await step();
  });
  const after = marks();
  const changed = [...after.keys()].filter((id) => before.get(id) !== after.get(id));
  return { drawn: [...new Set(drawn.ids)].sort((a, b) => a - b), changed: changed.sort((a, b) => a - b) };
}

describe('SessionsScreen with 500 items', () => {
  sessionsScreenForTests();
  let items: SessionItem[];
  beforeEach(async () => {
    const sessionId = await createSession('Clase larga', '2099-01-01', (await getAllGroups())[0].id, 0, 'Respirar');
    const [song] = await songsWithLength(1);
    await addSongToSession(sessionId, song.id, 0);
    // The other 499 items are copies of the first, in order after it.
    await run(
      `WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
       INSERT INTO kir_temasclases (id_clase, id_tema, id_ejercicio, orden, opttotal, posicioninicial, posicionfinal,
         comentario, lugarejercicio, aliasejercicio, fade, tiempofade, repite, volumen, colorclase, pausa,
         repeticiones, bajar, inicio_lento, inicio_segundos)
       SELECT id_clase, id_tema, id_ejercicio, i, 1, '', '', '', '', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
       FROM kir_temasclases, n WHERE id_clase = $1`,
      [sessionId, ITEMS],
    );
    items = await getSessionItems(sessionId);
    expect(items).toHaveLength(ITEMS);
  });
  afterEach(() => cleanup());

  it('draws again only the rows a click, a keystroke, a note, the countdown or the playing row changed', async () => {
    render(<SessionsScreen />);
    await waitFor(() => expect(rows()).toHaveLength(ITEMS), { timeout: 20000 });

    const steps: Array<{ name: string; step: () => void | Promise<void>; rows: number; stored?: number[] }> = [
      { name: 'plain click', step: () => fireEvent.click(rowAt(10)), rows: 1 },
      { name: 'another plain click', step: () => fireEvent.click(rowAt(20)), rows: 2 },
      { name: 'Ctrl-click', step: () => fireEvent.click(rowAt(30), { ctrlKey: true }), rows: 1 },
      // From {20, 30} with the anchor on 30 to 30..40: 20 leaves, 31 to 40 join.
      { name: 'Shift-click', step: () => fireEvent.click(rowAt(40), { shiftKey: true }), rows: 11 },
      {
        name: 'search keystroke and its reload',
        step: async () => {
          fireEvent.change(screen.getByTestId('session-search'), { target: { value: 'C' } });
          await new Promise((done) => setTimeout(done, 600));
        },
        rows: 0,
      },
      // Typed, then left: stored, and the list takes the stored text (that item's row alone).
      {
        name: 'typing an instruction and leaving it',
        step: async () => {
          fireEvent.change(screen.getByTestId('instruction-text'), { target: { value: 'Caminar' } });
          fireEvent.blur(screen.getByTestId('instruction-text'));
          await instructionWritesDone();
        },
        rows: 0,
        stored: [40],
      },
      // The focus follows the player: the selection 30..40 goes, the playing row is selected.
      {
        name: 'the playing row',
        step: () => usePlayerStore.setState({ currentItem: sessionItemToPlayerItem(items[100]) }),
        rows: 12,
      },
      { name: 'repeat countdown 3', step: () => usePlayerStore.setState({ repeatPauseRemaining: 3 }), rows: 1 },
      { name: 'repeat countdown 2', step: () => usePlayerStore.setState({ repeatPauseRemaining: 2 }), rows: 1 },
      {
        name: 'the next playing row',
        step: () => usePlayerStore.setState({ currentItem: sessionItemToPlayerItem(items[101]), repeatPauseRemaining: 0 }),
        rows: 2,
      },
    ];
    for (const { name, step, rows: count, stored = [] } of steps) {
      const result = await drawnBy(step);
      expect(result.changed, name).toHaveLength(count);
      // Rows whose item changed without a visible change (a stored text) are drawn too.
      const expected = [...result.changed, ...stored.map((index) => items[index].id)].sort((a, b) => a - b);
      expect(result.drawn, name).toEqual(expected);
    }
  }, 120000);
});
