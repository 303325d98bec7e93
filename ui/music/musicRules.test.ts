import { describe, expect, it, vi } from 'vitest';
import { lineInitials } from './lineInitials';
import {
  columnTemplate,
  defaultColumnWidths,
  draggedColumnWidth,
  draggedDetailWidth,
  fittedColumnWidths,
  musicColumns,
  restoreColumnWidths,
  restoreDetailWidth,
  tableMinWidth,
} from './musicColumns';
import { createMarkWriter, flipMark } from './musicMarks';
import { followPlaying, queueIndexOf, selectionAfterListChange, withMarks } from './musicSelection';
import type { MusicItem } from './types';

describe('lineInitials', () => {
  it.each([
    ['amor', 'Vida', 'A·V'],
    ['  vitalidad ', 'Vida', 'V'],
    ['amor', null, 'A'],
    ['', ' rítmica', 'R'],
    [null, undefined, '?'],
    ['   ', '', '?'],
    ['ñandú', 'élan', 'Ñ·É'],
  ])('%s and %s give %s', (a, b, expected) => {
    expect(lineInitials(a, b)).toBe(expected);
  });
});

describe('flipMark', () => {
  it.each([
    [0, 'star', 1],
    [1, 'star', 0],
    [2, 'star', 3],
    [3, 'star', 2],
    [0, 'heart', 2],
    [2, 'heart', 0],
    [1, 'heart', 3],
    [3, 'heart', 1],
    [null, 'star', 1],
    ['2', 'heart', 0],
  ] as const)('%s with %s gives %s', (marks, kind, expected) => {
    expect(flipMark(marks, kind)).toBe(expected);
  });
});

describe('createMarkWriter', () => {
  // The write is slowed down so that the second toggle is pressed while the first is in flight;
  // the real writes against the database are checked in the screen's tests.
  it('lets a toggle pressed during an earlier one flip what the earlier one wrote', async () => {
    const stored = new Map<number, number>();
    const writes: number[] = [];
    const slowWrite = async (link: number, marks: number) => {
      await new Promise((r) => setTimeout(r, 20));
      stored.set(link, marks);
      writes.push(marks);
    };
    const writer = createMarkWriter(slowWrite);
    // The panel shows 0 for both presses: the first answer has not come back yet.
    const first = writer.toggle(7, 0, 'star');
    const second = writer.toggle(7, 0, 'heart');
    expect(await first).toBe(1);
    expect(await second).toBe(3);
    expect(writes).toEqual([1, 3]);
    expect(stored.get(7)).toBe(3);
    // Once idle, a new toggle starts from what the panel shows.
    expect(await writer.toggle(7, 3, 'star')).toBe(2);
  });

  it('leaves the marks as they were when a write fails', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    const writer = createMarkWriter(async () => {
      if (fail) {
        fail = false;
        throw new Error('database is locked');
      }
    });
    const first = writer.toggle(7, 2, 'star');
    const second = writer.toggle(7, 2, 'heart');
    expect(await first).toBeNull();
    // The failed star never landed: the heart flips the shown marks.
    expect(await second).toBe(0);
    expect(errors).toHaveBeenCalledWith('[MusicDetail] Error actualizando favorito:', expect.any(Error));
    errors.mockRestore();
  });
});

const row = (id: number, link: number, colortema = 0): MusicItem =>
  ({ id, id_tema_ejercicio: link, colortema, ejercicio: `e${link}` }) as MusicItem;

describe('selection rules', () => {
  const a1 = row(1, 101);
  const a2 = row(1, 102);
  const b = row(2, 103);
  const c = row(3, 104);

  it.each([
    ['an empty list selects nothing', [], a1, null, null],
    ['nothing selected takes the first row', [b, c], null, null, b],
    ['the selected link stays, as the new row', [b, { ...a1, colortema: 3 }], a1, null, { ...a1, colortema: 3 }],
    ['a vanished link falls back to the first row', [b, c], a1, null, b],
    ['a vanished link moves to the playing song when it is listed', [b, c], a1, 3, c],
    ['a vanished link of the playing song stays', [a1, b], a2, 1, a2],
    ['the selection follows the playing song', [a1, b, c], a1, 2, b],
    ['a row of the playing song keeps its place', [a1, a2, b], a2, 1, a2],
  ])('%s', (_name, list, selected, playing, expected) => {
    expect(selectionAfterListChange(list as MusicItem[], selected as MusicItem | null, playing as number | null)).toEqual(
      expected,
    );
  });

  it('follows the playing song to its first row', () => {
    expect(followPlaying([b, a1, a2], c, 1)).toBe(a1);
    expect(followPlaying([b, a1, a2], a2, 1)).toBe(a2);
    expect(followPlaying([b], c, 1)).toBe(c);
    expect(followPlaying([b], c, null)).toBe(c);
  });

  it('changes the marks of every row of a link and no other', () => {
    const list = [a1, row(9, 101), b];
    const next = withMarks(list, 101, 2);
    expect(next.map((r) => r.colortema)).toEqual([2, 2, 0]);
    expect(next[2]).toBe(b);
    expect(withMarks(list, 555, 2)).toBe(list);
  });

  it('puts the queue index on the first row of the song', () => {
    expect(queueIndexOf([b, a1, a2], 1)).toBe(1);
    expect(queueIndexOf([b], 1)).toBe(0);
  });
});

describe('column and panel sizes', () => {
  it('lays saved widths over the defaults for the resizable columns only', () => {
    const widths = restoreColumnWidths({ ejercicio: 300, duracion: 200, circle: 90, idioma: 10, cancion: 'ancho', extra: 5 });
    expect(widths).toEqual({ ...defaultColumnWidths(), ejercicio: 300, idioma: 60 });
    expect(restoreColumnWidths(null)).toEqual(defaultColumnWidths());
    expect(restoreColumnWidths([1, 2])).toEqual(defaultColumnWidths());
  });

  it('holds dragged sizes to their limits', () => {
    expect(draggedColumnWidth(110, -80)).toBe(60);
    expect(draggedColumnWidth(110, 25)).toBe(135);
    expect(draggedDetailWidth(200, 100)).toBe(300);
    expect(draggedDetailWidth(200, 500)).toBe(360);
    expect(draggedDetailWidth(200, -90)).toBe(160);
    expect(restoreDetailWidth(250)).toBe(250);
    expect(restoreDetailWidth(900)).toBe(360);
    expect(restoreDetailWidth('ancho')).toBe(200);
  });

  const resizable = musicColumns.filter((c) => c.resizable).map((c) => c.key);
  const fixed = musicColumns.filter((c) => !c.resizable).map((c) => c.key);

  it.each([
    // The 1024 px window: 688 px for the table, 853 px of columns.
    { name: 'narrower than the columns: the resizable ones narrow until the table fits', available: 688, least: {}, fits: true },
    { name: 'wider than the columns: the free width goes to the resizable ones', available: 1053, least: {}, fits: true },
    { name: 'exactly as wide: nothing changes', available: 853, least: {}, fits: true },
    { name: 'a heading wider than 60 px holds its column there', available: 560, least: { coleccion: 78 }, fits: true },
    { name: 'too narrow for every column at its least: all at it, and the table scrolls', available: 400, least: { coleccion: 78 }, fits: false },
  ])('fits the columns to the table: $name', ({ available, least, fits }) => {
    const kept = defaultColumnWidths();
    const drawn = fittedColumnWidths({ widths: kept, available, least });
    for (const key of fixed) expect(drawn[key], key).toBe(kept[key]);
    for (const key of resizable) {
      expect(drawn[key], key).toBeGreaterThanOrEqual(Math.max(60, (least as Record<string, number>)[key] ?? 0));
      // Every resizable column moves the same way as the table.
      expect(Math.sign(drawn[key] - kept[key]), key).toBe(Math.sign(available - tableMinWidth(kept)) || 0);
    }
    if (fits) {
      expect(tableMinWidth(drawn)).toBe(available);
    } else {
      expect(drawn).toEqual({ ...kept, ejercicio: 60, cancion: 60, interprete: 60, idioma: 60, coleccion: 78 });
    }
  });

  it('shares the free width in proportion, widens the length to its text, and lets a dragged column be', () => {
    const kept = defaultColumnWidths();
    expect(fittedColumnWidths({ widths: kept, available: 1053, least: {} })).toEqual({
      ...kept,
      ejercicio: 220 + 64,
      cancion: 160 + 47,
      interprete: 110 + 32,
      idioma: 95 + 27,
      coleccion: 95 + 27 + 3,
    });
    // Unknown room (before the first measure): the kept widths, the length widened all the same.
    expect(fittedColumnWidths({ widths: kept, available: 0, least: { duracion: 71.2 } })).toEqual({ ...kept, duracion: 72 });
    const dragged = fittedColumnWidths({ widths: { ...kept, ejercicio: 400 }, available: 853, least: {}, pinned: 'ejercicio' });
    expect(dragged.ejercicio).toBe(400);
    expect(tableMinWidth(dragged)).toBeLessThanOrEqual(853);
    expect(dragged.cancion).toBeLessThan(160);
  });

  it('shares one template between header and rows, with the filler before the options', () => {
    const widths = defaultColumnWidths();
    expect(columnTemplate(widths)).toBe('26px 16px 16px 220px 160px 110px 65px 95px 95px minmax(0px, 1fr) 30px');
    expect(tableMinWidth(widths)).toBe(26 + 16 + 16 + 220 + 160 + 110 + 65 + 95 + 95 + 30 + 20);
  });
});
