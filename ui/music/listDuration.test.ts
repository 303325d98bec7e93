import { describe, expect, it } from 'vitest';
import { listDuration } from './listDuration';

describe('listDuration', () => {
  it('shortens lengths written with hours and keeps every other text', () => {
    const cases: [string | null | undefined, string][] = [
      ['00:00:07', '00:07'],
      ['00:03:25', '03:25'],
      ['00:59:59', '59:59'],
      ['01:00:00', '1:00:00'],
      ['01:03:25', '1:03:25'],
      ['12:00:05', '12:00:05'],
      ['103:00:05', '103:00:05'],
      // Seconds or minutes past 59 are folded, as the player reads them.
      ['00:61:70', '1:02:10'],
      // The catalogue's minutes and seconds, and texts the player cannot read, stay as written.
      ['03:25', '03:25'],
      ['75:00', '75:00'],
      ['3:25', '3:25'],
      ['', ''],
      ['abc', 'abc'],
      ['00:0a:10', '00:0a:10'],
      [null, ''],
      [undefined, ''],
    ];
    for (const [text, expected] of cases) expect(listDuration(text), String(text)).toBe(expected);
  });
});
