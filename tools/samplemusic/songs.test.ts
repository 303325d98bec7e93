import { describe, expect, it } from 'vitest';
import { DEFAULT_MAX_SECONDS, FALLBACK_SECONDS, fileSeconds, locationPath, planSongs, toneFrequency, type CatalogueSong } from './songs';

describe('locationPath', () => {
  it.each([
    ['P12\\M01\\03.mp3', { path: 'P12/M01/03.mp3', format: 'mp3' }],
    ['P7\\Ana - Río.M4A', { path: 'P7/Ana - Río.M4A', format: 'm4a' }],
    // A single leading backslash is dropped, as the program does when it joins the root.
    ['\\P3\\M01\\10.mp3', { path: 'P3/M01/10.mp3', format: 'mp3' }],
    ['P3\\\\.\\sub/x.mp3', { path: 'P3/sub/x.mp3', format: 'mp3' }],
    ['P3\\..foo\\x.mp3', { path: 'P3/..foo/x.mp3', format: 'mp3' }],
  ])('%s goes to %o', (location, expected) => {
    expect(locationPath(location)).toEqual(expected);
  });

  it.each([
    [null, 'sin ubicación'],
    ['   ', 'sin ubicación'],
    ['P3\\..\\..\\x.mp3', "ubicación con '..', fuera de la carpeta raíz"],
    ['P3\\..\\P4\\x.mp3', "ubicación con '..', fuera de la carpeta raíz"],
    ['../x.mp3', "ubicación con '..', fuera de la carpeta raíz"],
    ['C:\\Musica\\x.mp3', 'ubicación absoluta, fuera de la carpeta raíz'],
    ['d:/Musica/x.mp3', 'ubicación absoluta, fuera de la carpeta raíz'],
    ['\\\\servidor\\musica\\x.mp3', 'ubicación absoluta, fuera de la carpeta raíz'],
    ['/etc/x.mp3', 'ubicación absoluta, fuera de la carpeta raíz'],
    ['P3\\x\0.mp3', 'ubicación inválida'],
    ['P3\\x.wav', 'extensión de audio desconocida'],
    ['P3\\mp3', 'extensión de audio desconocida'],
  ])('%s gets no file (%s)', (location, reason) => {
    expect(locationPath(location)).toEqual({ reason });
  });
});

describe('fileSeconds', () => {
  it.each([
    ['00:07', 7],
    ['02:03', 123],
    ['75:00', DEFAULT_MAX_SECONDS],
    ['01:01:35', DEFAULT_MAX_SECONDS],
    ['00:00:09', 9],
    ['00:00', FALLBACK_SECONDS],
    ['3:75', FALLBACK_SECONDS],
    ['01:75:00', FALLBACK_SECONDS],
    ['tres minutos', FALLBACK_SECONDS],
    [null, FALLBACK_SECONDS],
  ])('%s lasts %d s', (duracion, seconds) => {
    expect(fileSeconds(duracion)).toBe(seconds);
  });

  it('caps at the given length', () => {
    expect(fileSeconds('06:00', 30)).toBe(30);
    expect(fileSeconds('00:20', 30)).toBe(20);
  });
});

describe('planSongs', () => {
  const song = (id: number, ubicacion: string | null): CatalogueSong => ({ id, nombre: `Tema ${id}`, duracion: '04:00', ubicacion, interprete: null });

  it('gives each place one song and says why the others get none', () => {
    const plan = planSongs([song(1, 'P1\\a.mp3'), song(2, 'P1/a.mp3'), song(3, 'P1\\..\\..\\b.mp3'), song(4, 'P1\\b.m4a')]);
    expect(plan.songs.map((s) => [s.id, s.relativePath, s.format])).toEqual([
      [1, 'P1/a.mp3', 'mp3'],
      [4, 'P1/b.m4a', 'm4a'],
    ]);
    expect(plan.skipped.map((s) => [s.id, s.reason])).toEqual([
      [2, 'ubicación repetida'],
      [3, "ubicación con '..', fuera de la carpeta raíz"],
    ]);
  });

  it('gives the first songs pitches of their own, in a comfortable range', () => {
    const pitches = Array.from({ length: 72 }, (_, i) => toneFrequency(i + 1));
    expect(new Set(pitches).size).toBe(72);
    expect(Math.min(...pitches)).toBeGreaterThanOrEqual(165);
    expect(Math.max(...pitches)).toBeLessThan(1320);
  });
});
