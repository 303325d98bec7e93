// A small "app.db" for the music screen tests: the catalogue tables as the downloaded file
// declares them, the personal library's tables and the quick-search tags, with a few songs whose
// shapes the screen's cases need (a song under two exercises, a theory with texts and words, each
// kind of marks, a personal folder named like an exercise, a personal file that exists and one
// that does not).
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { catalogueTables, createTableSql } from '../../tools/catalogue/schema';
import { PERSONAL_COLLECTIONS, PERSONAL_ITEMS } from '../db/schema';
import { withDbClosed } from '../db';
import { appDbPath, writeFixture } from '../db/testSupport';
import type { HeadlessHost } from '../platform/testing/headlessHost';

type Row = Record<string, string | number | null>;

const declared = (name: string): string => {
  const table = catalogueTables.find((t) => t.name === name);
  if (!table) throw new Error(`tabla desconocida: ${name}`);
  return createTableSql(table);
};

const SCHEMA = [
  ...[
    'kir_temas',
    'kir_temasejercicios_esp',
    'kir_ejercicios_esp',
    'kir_interpretes',
    'kir_idiomas',
    'kir_lineas1',
    'kir_lineas2',
    'kir_procedencias',
    'kir_busqueda',
    'teo_teoria_esp',
    'teo_palabras_esp',
    'teo_teoria_palabras_esp',
    'teo_teoria_tipos_esp',
  ].map(declared),
  PERSONAL_COLLECTIONS,
  PERSONAL_ITEMS,
  'ALTER TABLE personal_items ADD COLUMN info_archivo TEXT',
];

const song = (
  id: number,
  nombre: string,
  ubicacion: string,
  procedencia: number,
  interprete: number | null,
  info: string | null = null,
): Row => ({
  id,
  nombre,
  duracion: '03:00',
  ubicacion,
  numeracioncarpeta: id,
  info_archivo: info,
  id_idioma: 1,
  id_interprete: interprete,
  id_procedencia: procedencia,
  id_linea1: 1,
  id_linea2: 1,
  filtroduplicados: 0,
});

const link = (id: number, tema: number, ejercicio: number, teoria: number, colortema: number): Row => ({
  id,
  id_tema: tema,
  id_ejercicio: ejercicio,
  id_teoria: teoria,
  colortema,
  caracteristicasubjetiva: null,
  subido: 1,
  filtroduplicados: 0,
});

const theory = (id: number, nombre: string, texts: Row): Row => {
  const row: Row = { id, id_tbl: id, nombreejercicio: nombre, zelur2009: '', tienelink: 0 };
  for (let i = 1; i <= 10; i += 1) row[`boton${String(i).padStart(2, '0')}`] = '';
  return { ...row, ...texts };
};

/** Link ids of the fixture. */
export const LINKS = {
  lunaRespiracion: 101,
  lunaTango: 102,
  solTango: 103,
  marAbrazo: 104,
  rioSinEjercicio: 105,
} as const;

export interface ScreenFixture {
  /** The music root: a folder holding the catalogue songs' files. */
  musicRoot: string;
  /** A personal song's file that exists. */
  personalFile: string;
  /** A personal song's path with no file. */
  missingPersonalFile: string;
}

export interface ScreenFixtureOptions {
  /**
   * Songs added to the catalogue, each under an exercise of its own ("Ejercicio 001" and on) that
   * sorts after "Abrazo" and before the fixture's other exercises: enough of them make the whole
   * list arrive in two steps, with the fixture's own rows past the first.
   */
  extraSongs?: number;
}

function extraRows(tables: Record<string, Row[]>, count: number): void {
  for (let i = 1; i <= count; i += 1) {
    const n = String(i).padStart(3, '0');
    tables.kir_ejercicios_esp.push({ id: 100 + i, nombre: `Ejercicio ${n}`, id_tipoejercicio: 1, id_procedencia: 10, filtroduplicados: 0 });
    tables.kir_temas.push(song(1000 + i, `Canción ${n}`, `P10\\c${n}.mp3`, 10, 1));
    tables.kir_temasejercicios_esp.push(link(2000 + i, 1000 + i, 100 + i, 0, 0));
  }
}

function rows(dataDir: string): { tables: Record<string, Row[]>; fixture: ScreenFixture } {
  const musicRoot = join(dataDir, 'musica');
  const personalFile = join(dataDir, 'personal', 'milonga.mp3');
  const missingPersonalFile = join(dataDir, 'personal', 'no-existe.mp3');
  const tables: Record<string, Row[]> = {
    kir_procedencias: [
      { id: 1, id_nuevo: 10, nombre: 'Colección Diez', filtrada: 1, mostrar: 1 },
      { id: 2, id_nuevo: 30, nombre: 'Colección Treinta', filtrada: 1, mostrar: 1 },
    ],
    kir_interpretes: [
      { id: 1, nombre: 'Ana Luz' },
      { id: 2, nombre: 'Los Tigres' },
    ],
    kir_idiomas: [{ id: 1, nombre: 'Español' }],
    kir_lineas1: [{ id: 1, nombre: 'amor' }],
    kir_lineas2: [{ id: 1, nombre: 'Vida' }],
    kir_ejercicios_esp: [
      { id: 1, nombre: 'Respiración', id_tipoejercicio: 1, id_procedencia: 10, filtroduplicados: 0 },
      { id: 2, nombre: 'Tango', id_tipoejercicio: 1, id_procedencia: 10, filtroduplicados: 0 },
      { id: 3, nombre: 'Abrazo', id_tipoejercicio: 1, id_procedencia: 30, filtroduplicados: 0 },
    ],
    teo_teoria_esp: [
      theory(5, 'Respiración', {
        boton01: 'Respirar hondo',
        boton03: 'Mirar la ronda',
        zelur2009: 'Texto de 2009',
      }),
    ],
    teo_palabras_esp: [
      { id_tbl: 1, nombre: 'calma' },
      { id_tbl: 2, nombre: 'alegría' },
    ],
    teo_teoria_palabras_esp: [
      { id_tbl: 1, id_teoria: 5, id_palabra: 1 },
      { id_tbl: 2, id_teoria: 5, id_palabra: 2 },
    ],
    kir_temas: [
      song(1, 'Luna', 'P10\\luna.mp3', 10, 1, 'Grabación en vivo\nSegunda toma'),
      song(2, 'Sol', 'P30\\sol.mp3', 30, 2),
      song(3, 'Mar', 'P10\\mar.mp3', 10, null),
      song(4, 'Río', 'P10\\rio.mp3', 10, 2),
    ],
    // Luna serves two exercises; Río's link names an exercise that has no row.
    kir_temasejercicios_esp: [
      link(LINKS.lunaRespiracion, 1, 1, 5, 0),
      link(LINKS.lunaTango, 1, 2, 0, 1),
      link(LINKS.solTango, 2, 2, 0, 2),
      link(LINKS.marAbrazo, 3, 3, 0, 3),
      link(LINKS.rioSinEjercicio, 4, 99, 0, 0),
    ],
    kir_busqueda: [
      { id: 1, nombre: 'Tigres' },
      { id: 3, nombre: 'Luna' },
    ],
    // A folder named like an exercise, in another case.
    personal_collections: [
      { id: 1, nombre: 'tango', ruta_carpeta: '/m/tango', fecha_importacion: 't', uuid: 'c1' },
      { id: 2, nombre: 'Viaje', ruta_carpeta: '/m/viaje', fecha_importacion: 't', uuid: 'c2' },
    ],
    personal_items: [
      {
        id: 7,
        collection_id: 1,
        nombre: 'Milonga',
        artista: 'Hugo Díaz',
        duracion: '00:03:05',
        duracion_segundos: 185,
        ruta_archivo: personalFile,
        tipo: 'mp3',
        created_at: 't',
        uuid: 'i7',
        info_archivo: 'Álbum: Clásicos',
      },
      {
        id: 8,
        collection_id: 2,
        nombre: 'Camino',
        artista: null,
        duracion: '00:04:00',
        duracion_segundos: 240,
        ruta_archivo: missingPersonalFile,
        tipo: 'mp3',
        created_at: 't',
        uuid: 'i8',
        info_archivo: null,
      },
    ],
  };
  return { tables, fixture: { musicRoot, personalFile, missingPersonalFile } };
}

/** Writes the fixture's "app.db" and the files of the songs that exist (all but Río and Camino). */
export async function writeScreenFixture(host: HeadlessHost, options: ScreenFixtureOptions = {}): Promise<ScreenFixture> {
  const { tables, fixture } = rows(host.dataDir);
  extraRows(tables, options.extraSongs ?? 0);
  mkdirSync(join(fixture.musicRoot, 'P10'), { recursive: true });
  mkdirSync(join(fixture.musicRoot, 'P30'), { recursive: true });
  mkdirSync(join(host.dataDir, 'personal'), { recursive: true });
  for (const file of ['P10/luna.mp3', 'P30/sol.mp3', 'P10/mar.mp3']) {
    writeFileSync(join(fixture.musicRoot, file), 'ID3 datos de prueba');
  }
  writeFileSync(fixture.personalFile, 'ID3 datos de prueba');

  // With the shared connection held closed, so that work still running from an earlier test
  // (a theory lookup of a panel just unmounted) waits for the new file instead of opening the
  // old one in the middle of the writing.
  await withDbClosed(async () => {
    for (const suffix of ['', '-wal', '-shm', '-journal']) rmSync(appDbPath(host) + suffix, { force: true });
    await writeFixture(appDbPath(host), SCHEMA, tables);
  });
  return fixture;
}
