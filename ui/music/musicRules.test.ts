import { describe, expect, it, vi } from 'vitest';
import { lineInitials } from './lineInitials';
import {
  columnTemplate,
  defaultColumnWidths,
  draggedColumnWidth,
  draggedDetailWidth,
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

  it('shares one template between header and rows, with the filler before the options', () => {
    const widths = defaultColumnWidths();
    expect(columnTemplate(widths)).toBe('26px 16px 16px 220px 160px 110px 65px 95px 95px minmax(0px, 1fr) 30px');
    expect(tableMinWidth(widths)).toBe(26 + 16 + 16 + 220 + 160 + 110 + 65 + 95 + 95 + 30 + 20);
  });
});
