import { beforeEach, describe, expect, it } from 'vitest';
import { removeAppDb, countedHostForTests } from '../db/testSupport';
import { PERSONAL_COLLECTIONS, PERSONAL_ITEMS } from '../db/schema';
import { getCollectionChoices } from './collectionChoices';
import { getPersonalAsMusic } from './musicUnified';
import { writeFixture } from './testFixtures';

const PERSONAL_FIXTURE = [
  PERSONAL_COLLECTIONS,
  PERSONAL_ITEMS,
  'ALTER TABLE personal_items ADD COLUMN info_archivo TEXT',
  `INSERT INTO personal_collections (id, nombre, ruta_carpeta, fecha_importacion, uuid) VALUES
     (1, 'Mis Tangos', '/m/tangos', 't', 'c1'), (2, 'Viaje', '/m/viaje', 't', 'c2'),
     (3, 'iTunes', '::itunes::', 't', 'c3')`,
  `INSERT INTO personal_items (id, collection_id, nombre, artista, duracion, duracion_segundos,
       ruta_archivo, tipo, created_at, uuid, info_archivo) VALUES
     (7, 1, 'Milonga triste', 'Hugo Díaz', '00:03:05', 185, '/m/tangos/milonga.mp3', 'mp3', 't', 'i7', 'Álbum: Clásicos'),
     (8, 1, 'Adiós Nonino', NULL, NULL, NULL, '/m/tangos/adios.m4a', 'm4a', 't', 'i8', NULL),
     (9, 2, 'Camino', 'Ana Luz', '00:04:00', 240, '/m/viaje/camino.mp3', 'mp3', 't', 'i9', 'Año: 2001'),
     (10, 3, 'Zamba', 'O''Neill', '00:02:00', 120, '/itunes/zamba.mp3', 'mp3', 't', 'i10', NULL),
     (11, 2, 'Ñandú del río', 'Álvaro y Ñandú', NULL, NULL, '/m/viaje/n.mp3', 'mp3', 't', 'i11', NULL),
     (12, 2, 'Érase una vez', 'Çedrik Óscar', NULL, NULL, '/m/viaje/e.mp3', 'mp3', 't', 'i12', NULL)`,
];

describe('personal songs as music rows', () => {
  const counted = countedHostForTests();
  beforeEach(async () => {
    await writeFixture(counted.host, PERSONAL_FIXTURE);
  });

  it('gives each item the personal row shape', async () => {
    const rows = await getPersonalAsMusic('milonga');
    expect(rows).toEqual([
      {
        id: -7,
        nombre: 'Milonga triste',
        duracion: '00:03:05',
        ubicacion: '',
        numeracioncarpeta: null,
        info_archivo: 'Álbum: Clásicos',
        id_idioma: 0,
        id_interprete: 0,
        id_procedencia: 0,
        id_linea1: 0,
        id_linea2: null,
        colortema: 0,
        id_tema_ejercicio: -7,
        id_teoria: null,
        filtroduplicados: 0,
        ejercicio: 'Mis Tangos',
        nombre_ejercicio: 'Mis Tangos',
        interprete: 'Hugo Díaz',
        idioma: '',
        linea1: '',
        linea2: '',
        linea: '',
        procedencia: '',
        id_ejercicio: null,
        caracteristicasubjetiva: null,
        id_tipoejercicio: null,
        info: null,
        source: 'personal',
        personal_item_id: 7,
        personal_collection_name: 'Mis Tangos',
        ruta_personal: '/m/tangos/milonga.mp3',
      },
    ]);
    const [bare] = await getPersonalAsMusic('nonino');
    expect(bare).toMatchObject({ id: -8, interprete: '', duracion: '', info_archivo: null });
  });

  it.each<[string, string | undefined, number[], number[]]>([
    ['no text and no collections, by name', undefined, [], [8, 9, 7, 10, 12, 11]],
    ['a blank text', '  ', [], [8, 9, 7, 10, 12, 11]],
    ['a name word', 'MILONGA', [], [7]],
    ['an artist word', 'hugo', [], [7]],
    ['a collection name word', 'tangos', [], [8, 7]],
    ['a file information word with an accent', 'clásicos', [], [7]],
    ['digits of the file information', '2001', [], [9]],
    ['an artist with a quote', "o'neill", [], [10]],
    ['two words in different columns', 'mis nonino', [], [8]],
    ['a second word that matches nothing', 'milonga luz', [], []],
    ['one collection', '', [2], [9, 12, 11]],
    ['two collections', '', [1, 3], [8, 7, 10]],
    ['a word outside the chosen collection', 'camino', [1], []],
    ['a quote that would end a literal', "x' OR '1'='1", [], []],
  ])('%s', async (_name, text, ids, expected) => {
    const rows = await getPersonalAsMusic(text, ids);
    expect(rows.map((row) => row.personal_item_id)).toEqual(expected);
    expect(rows.every((row) => row.source === 'personal')).toBe(true);
  });

  it('finds artists and names that start with accented capitals as shown, in lower and in upper case', async () => {
    const cases: Array<[string, number[]]> = [
      ['Álvaro y Ñandú', [11]],
      ['Ñandú', [11]],
      ['Érase una vez', [12]],
      ['Çedrik Óscar', [12]],
      ['Milonga triste', [7]], // ASCII only
    ];
    for (const [name, expected] of cases) {
      for (const typed of [name, name.toLowerCase(), name.toUpperCase()]) {
        const rows = await getPersonalAsMusic(typed);
        expect(rows.map((row) => row.personal_item_id), typed).toEqual(expected);
      }
    }
    // Accents still count.
    expect(await getPersonalAsMusic('alvaro')).toEqual([]);
  });

  it('answers [] without the personal tables', async () => {
    await removeAppDb(counted.host);
    expect(await getPersonalAsMusic('milonga')).toEqual([]);
  });
});

describe('collection choices', () => {
  const counted = countedHostForTests();

  it('offers collections with filtrada 1 or null by number, sorted by name', async () => {
    await writeFixture(counted.host, [
      'CREATE TABLE kir_procedencias (id INTEGER PRIMARY KEY, id_nuevo INTEGER, nombre TEXT, filtrada INTEGER, mostrar INTEGER)',
      `INSERT INTO kir_procedencias VALUES (1, 10, 'Zeta', 1, 1), (2, 20, 'Alfa', NULL, 1),
         (3, 30, 'Oculta', 0, 0), (4, 40, 'beta', 1, 1)`,
    ]);
    expect(await getCollectionChoices()).toEqual([
      { id: 20, nombre: 'Alfa' },
      { id: 10, nombre: 'Zeta' },
      { id: 40, nombre: 'beta' },
    ]);
  });

  it('answers [] without the collections table', async () => {
    await removeAppDb(counted.host);
    expect(await getCollectionChoices()).toEqual([]);
  });
});
