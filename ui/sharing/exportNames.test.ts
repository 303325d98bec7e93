import { describe, expect, it } from 'vitest';
import { catalogueItem, personalItem } from './testSupport';
import { audioExtension, rtfFileName, sanitizeFileName, sessionCopyFileName, sessionFolderName } from './exportNames';

describe('names outside the program', () => {
  it('turns any text into one usable file name', () => {
    const cases: Array<[string | null | undefined, string]> = [
      ['Clase: 1/2', 'Clase- 1-2'],
      ['--Hola--', 'Hola'],
      ['???', 'sin_nombre'],
      ['', 'sin_nombre'],
      [null, 'sin_nombre'],
      [undefined, 'sin_nombre'],
      ['a\\b*c"d<e>f|g', 'a-b-c-d-e-f-g'],
      ['a -- b', 'a - b'],
      ['  - Hola -  ', ' Hola '],
      ['Sesión ñandú', 'Sesión ñandú'],
      // Dots alone would name the folder itself or the one above it.
      ['.', 'sin_nombre'],
      ['..', 'sin_nombre'],
      [' .. ', 'sin_nombre'],
      ['/../', 'sin_nombre'],
      [' ../.. ', '..-..'],
      ['...', 'sin_nombre'],
      ['..a', '..a'],
      ['a/../b', 'a-..-b'],
    ];
    for (const [input, output] of cases) expect(sanitizeFileName(input), String(input)).toBe(output);
  });

  it('names the session folder and document after the session', () => {
    const cases: Array<[string | null, string, string]> = [
      ['Clase: 1/2', 'Clase- 1-2', 'Clase- 1-2.rtf'],
      ['', 'sin_nombre', 'sin_nombre.rtf'],
      [null, 'sin_nombre', 'sin_nombre.rtf'],
      ['..', 'sin_nombre', 'sin_nombre.rtf'],
      ['Martes', 'Martes', 'Martes.rtf'],
    ];
    for (const [name, folder, rtf] of cases) {
      expect(sessionFolderName({ name }), String(name)).toBe(folder);
      expect(rtfFileName(name), String(name)).toBe(rtf);
    }
  });

  it('keeps the source extension in lower case, else .mp3', () => {
    const cases: Array<[string | null, string]> = [
      ['P3\\M01\\55.MP3', '.mp3'],
      ['/música/a.Flac', '.flac'],
      ['P3\\M01\\55.m4a', '.m4a'],
      ['P3\\M01\\sin extension', '.mp3'],
      ['P3\\M01\\raro.', '.mp3'],
      ['P3\\M01\\raro.mp-3', '.mp3'],
      ['', '.mp3'],
      [null, '.mp3'],
    ];
    for (const [path, ext] of cases) expect(audioExtension(path), String(path)).toBe(ext);
  });

  it('names copied files by position, exercise, song and performer', () => {
    const cases: Array<[string, Parameters<typeof sessionCopyFileName>[0], string]> = [
      [
        'catalogue song with performer',
        catalogueItem({ songOrder: 3, aliasejercicio: '', name: 'Caminar', song: 'Vals', artist: 'Ana', ubicacion: 'P3\\M01\\55.MP3' }),
        '3 CAMINAR - Vals (Ana).mp3',
      ],
      [
        'without performer',
        catalogueItem({ songOrder: 3, name: 'Caminar', song: 'Vals', artist: '  ', ubicacion: 'P3\\M01\\55.MP3' }),
        '3 CAMINAR - Vals.mp3',
      ],
      [
        'location without extension',
        catalogueItem({ songOrder: 12, name: 'Caminar', song: 'Vals', ubicacion: 'P3\\M01\\55' }),
        '12 CAMINAR - Vals.mp3',
      ],
      [
        'alias before the exercise, song title before the song name',
        catalogueItem({ songOrder: 1, aliasejercicio: 'Ronda', name: 'Caminar', song: 'Vals', nombre: 'Otro', ubicacion: 'a.ogg' }),
        '1 RONDA - Vals.ogg',
      ],
      [
        'nothing but empty fields',
        catalogueItem({ songOrder: null }),
        '0 SIN EJERCICIO - Sin tema.mp3',
      ],
      [
        'personal song with its own alias and path',
        personalItem({ songOrder: 2, alias_ejercicio: 'Éxtasis', name: 'Caminar', nombre: 'Mi vals', ruta_personal: '/home/ana/Vals.WAV' }),
        '2 ÉXTASIS - Mi vals.wav',
      ],
      [
        'personal song takes its own path, never the location',
        personalItem({ songOrder: 4, name: 'x', song: 'y', ruta_personal: '/m/a', ubicacion: 'P3\\b.flac' }),
        '4 X - y.mp3',
      ],
      [
        'separators inside the texts',
        catalogueItem({ songOrder: 5, name: 'Dúo: a/b', song: 'Vals?', artist: 'Ana | Bruno', ubicacion: 'x.mp3' }),
        '5 DÚO- A-B - Vals (Ana - Bruno).mp3',
      ],
      [
        'capitals by the Unicode rules',
        catalogueItem({ songOrder: 6, name: 'straße ñu', song: 's', ubicacion: 'x.mp3' }),
        '6 STRASSE ÑU - s.mp3',
      ],
    ];
    for (const [what, item, name] of cases) expect(sessionCopyFileName(item), what).toBe(name);
  });
});
