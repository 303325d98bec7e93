import { describe, expect, it } from 'vitest';
import { itemShownDuration } from './itemDuration';

describe('itemShownDuration', () => {
  it('shows the range of a partial item, else the song, as MM:SS', () => {
    // [opttotal, start, end, time, duracion, shown]
    type Case = [number | null, string | null, string | null, string | null, string | null, string];
    const cases: Case[] = [
      [1, null, null, '03:45', '03:45', '03:45'],
      // A partial item: end minus start; hours are not folded into the minutes.
      [0, '00:30', '02:05', '03:45', '03:45', '01:35'],
      [0, '00:00:30', '01:02:05', '03:45', '03:45', '61:35'],
      // An end before or at the start, or unreadable, is no length.
      [0, '02:00', '01:00', '03:45', '03:45', '—'],
      [0, '01:00', '01:00', '03:45', '03:45', '—'],
      [0, '01:00', 'ab:cd', '03:45', '03:45', '—'],
      // Without both positions a partial item shows the whole song.
      [0, '01:00', '', '03:45', '03:45', '03:45'],
      [0, null, '02:00', '03:45', '03:45', '03:45'],
      // A whole-song item ignores stored positions.
      [1, '00:30', '01:00', '03:45', '03:45', '03:45'],
      // `time` first, then `duracion`.
      [1, null, null, '', '01:02:05', '62:05'],
      [null, null, null, null, '00:04:07', '04:07'],
      [1, null, null, '90', null, '—'],
      [1, null, null, 'xx:10', null, '—'],
      [1, null, null, null, null, '—'],
      [1, null, null, '00:00', null, '—'],
    ];
    for (const [opttotal, posicioninicial, posicionfinal, time, duracion, shown] of cases) {
      const item = { opttotal, posicioninicial, posicionfinal, time, duracion };
      expect(itemShownDuration(item), JSON.stringify(item)).toBe(shown);
    }
  });
});
