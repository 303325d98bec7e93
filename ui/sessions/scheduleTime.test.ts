import { describe, expect, it } from 'vitest';
import type { ScheduleConfig } from './data';
import {
  PAUSE_CHOICES,
  scheduleFieldsFrom,
  scheduleToSave,
  shownScheduleLength,
  SLOW_START_CHOICES,
} from './scheduleForm';
import { formatMinSec, normalizeScheduleTime, parseClockTime } from './scheduleTime';

const m = (minutes: number, seconds = 0) => minutes * 60 + seconds;

describe('normalizeScheduleTime', () => {
  it.each([
    // text, song length in seconds, expected
    ['', m(10), '00:00'],
    ['5', m(10), '05:00'],
    ['130', m(10), '01:30'],
    ['1245', m(20), '12:45'],
    ['1245', m(10), '10:00'],
    ['90', m(3, 20), '03:20'],
    ['1:75', m(10), '01:59'],
    ['3:40', m(3, 20), '03:20'],
    ['3:10', m(3, 20), '03:10'],
    ['a', m(3, 20), '00:00'],
    ['12345', m(3, 20), '03:20'],
    ['2:3', m(10), '02:03'],
    ['02:30:45', m(10), '02:30'],
    ['1 : 2x', m(10), '01:02'],
    [':45', m(10), '00:45'],
    ['4:', m(10), '04:00'],
    ['250', m(2, 30), '02:30'],
    ['199', m(10), '01:59'],
    ['05:00', 0, '00:00'],
    ['0:30', 0, '00:00'],
  ])('%j in a song of %i s gives %s', (text, song, expected) => {
    expect(normalizeScheduleTime(text, song)).toBe(expected);
  });
});

describe('clock texts', () => {
  it.each([
    ['03:20', 200],
    ['01:02:05', 3725],
    [' 7: 05', 425],
    ['ab:cd', 0],
    ['90', 0],
    ['1:2:3:4', 0],
    ['', 0],
  ])('parseClockTime(%j) is %i', (text, seconds) => {
    expect(parseClockTime(text)).toBe(seconds);
  });

  it.each([
    [0, '00:00'],
    [200, '03:20'],
    [3723, '62:03'],
    [59.9, '00:59'],
    [-5, '00:00'],
  ])('formatMinSec(%d) is %s', (seconds, text) => {
    expect(formatMinSec(seconds)).toBe(text);
  });
});

describe('schedule fields', () => {
  const stored = (change: Partial<ScheduleConfig> = {}): ScheduleConfig => ({
    id: 1,
    opttotal: 1,
    posicioninicial: null,
    posicionfinal: null,
    repite: 0,
    pausa: 0,
    inicio_lento: 0,
    inicio_segundos: 0,
    ...change,
  });

  it.each<[number, number, number, number]>([
    // stored pause, stored slow start, shown pause, shown slow start
    [15, 12, 20, 15],
    [90, 45, 0, 10],
    [4, 3, 10, 10],
    [20, 15, 20, 15],
    [60, 30, 60, 30],
  ])('a stored pause of %d s and slow start of %d s show and save as %d s and %d s', (pausa, slow, pause, shownSlow) => {
    const fields = scheduleFieldsFrom(stored({ repite: 2, pausa, inicio_lento: 1, inicio_segundos: slow }), '04:00');
    expect(PAUSE_CHOICES[fields.pauseIndex]).toBe(pause);
    expect(fields.slow).toBe(true);
    expect(SLOW_START_CHOICES[fields.slowIndex]).toBe(shownSlow);
    const saved = scheduleToSave(fields, m(4));
    expect(saved.ok && saved.schedule).toMatchObject({ repite: 2, pausa: pause, inicio_lento: 1, inicio_segundos: shownSlow });
  });

  it('reads the stored range, repeats and slow start as the dialog shows them', () => {
    const fields = scheduleFieldsFrom(
      stored({ opttotal: 0, posicioninicial: '1:05', posicionfinal: '00:02:30', repite: 3, inicio_lento: 1 }),
      '04:00',
    );
    expect(fields).toMatchObject({ start: '01:05', end: '02:30', partial: true, repeat: true, count: 3, slow: false });
    expect(shownScheduleLength(fields, '04:00')).toBe('01:25 (04:00)');
    expect(scheduleFieldsFrom(null, '04:00')).toMatchObject({ start: '00:00', end: '04:00', partial: false });
  });

  it('refuses a partial range whose end is not after its start, and stores a whole song as typed', () => {
    const base = scheduleFieldsFrom(null, '04:00');
    expect(scheduleToSave({ ...base, partial: true, start: '2:00', end: '1:30' }, m(4))).toEqual({
      ok: false,
      start: '02:00',
      end: '01:30',
    });
    expect(scheduleToSave({ ...base, partial: true, start: '1:30', end: '130' }, m(4)).ok).toBe(false);
    expect(scheduleToSave({ ...base, partial: true, start: '1:30', end: '1:31' }, m(4)).ok).toBe(true);
    // Without a range the end does not matter.
    const whole = scheduleToSave({ ...base, partial: false, start: '00:00', end: '04:00' }, m(4));
    expect(whole).toMatchObject({
      ok: true,
      schedule: { opttotal: 1, posicioninicial: '00:00', posicionfinal: '04:00', repite: 0, pausa: 0 },
    });
  });
});
