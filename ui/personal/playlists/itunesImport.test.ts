// The iTunes import through the headless host: a library file written here whose locations name
// generated audio files (some of them missing), the real library reader and file commands, and
// the migrated sample catalogue in "app.db".
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { getDb } from '../../db';
import { invoke } from '../../platform/invoke';
import { attachSessionsHost, type SessionsHost } from '../../sessions/data/testSupport';
import { todayDate } from '../../sessions/data/todayDate';
import { getCollectionByRuta } from '../personalCollections';
import { getPersonalItemsByCollection } from '../personalItems';
import { importMusicFolder } from '../folderScanner';
import { writeTestSong } from '../testSupport';
import {
  ITUNES_RUTA,
  distinctProxyYears,
  importDuration,
  importItunesPlaylists,
  nameFromPath,
  playlistsFromYear,
  type ImportProgress,
  type ItunesPlaylist,
} from '.';
import { itunesLibraryXml, nativeMusicFolder } from './testSupport';

async function select<T = Record<string, unknown>>(sql: string, values: unknown[] = []): Promise<T[]> {
  return (await getDb()).select<T>(sql, values);
}

interface ImportedSession {
  id: number;
  nombre: string;
  fechaclase: string;
  es_itunes: number;
}

const importedSessions = () =>
  select<ImportedSession>('SELECT id, nombre, fechaclase, es_itunes FROM kir_clases WHERE es_itunes = 1 ORDER BY id');

const placesOf = (sessionId: number) =>
  select<{ orden: number; nombre: string; artista: string | null; duracion: string | null; ruta_archivo: string; alias_ejercicio: string; id_personal_item: number }>(
    `SELECT orden, nombre, artista, duracion, ruta_archivo, alias_ejercicio, id_personal_item
     FROM personal_temasclases WHERE id_clase = $1 ORDER BY orden`,
    [sessionId],
  );

describe('iTunes import', () => {
  let env: SessionsHost;
  let music: string;
  let xmlPath: string;
  let playlists: ItunesPlaylist[];
  const paths = {} as Record<'uno' | 'dos' | 'falta' | 'carpeta', string>;

  beforeAll(async () => {
    env = await attachSessionsHost();
    music = nativeMusicFolder('kir-itunes-');
    paths.uno = join(music, 'Mis temas', 'Uno de mañana.mp3');
    paths.dos = join(music, 'Mis temas', 'dos.m4a');
    paths.falta = join(music, 'Mis temas', 'borrado.mp3');
    paths.carpeta = join(music, 'Carpeta', 'ya importado.mp3');
    await writeTestSong(paths.uno, { seconds: 2 });
    await writeTestSong(paths.dos, { seconds: 2 });
    await writeTestSong(paths.carpeta, { title: 'De la carpeta', seconds: 3 });
    xmlPath = join(music, 'Biblioteca de prueba.xml');
    writeFileSync(
      xmlPath,
      itunesLibraryXml(
        [
          { id: 1, name: 'Título propio', artist: 'Ana', totalTimeMs: 3_725_400, path: paths.uno, dateAdded: '2019-05-01T10:00:00Z' },
          { id: 2, name: 'Dos', totalTimeMs: 59_600, path: paths.dos, dateAdded: '2021-06-30T08:00:00Z' },
          { id: 3, name: 'Borrado', totalTimeMs: 1000, path: paths.falta, dateAdded: '2015-03-01T10:00:00Z' },
          { id: 4, name: 'Sin archivo', totalTimeMs: 2000 },
          { id: 5, name: 'Otra', artist: 'Beto', totalTimeMs: 3000, path: paths.carpeta, dateAdded: '2018-02-02T00:00:00Z' },
        ],
        [
          { name: 'Biblioteca', trackIds: [1, 2, 3, 4, 5], master: true },
          { name: 'Reciente', trackIds: [1, 3, 2, 1] },
          { name: 'Vieja', trackIds: [3] },
          { name: 'Sin fechas', trackIds: [4] },
          { name: 'Mixta', trackIds: [5, 2] },
        ],
      ),
    );
    playlists = await invoke<ItunesPlaylist[]>('parse_itunes_library', { path: xmlPath });
  });
  afterAll(async () => {
    await env.release();
    rmSync(music, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await env.reset();
  });

  it('keeps the playlists from the chosen year on, and offers the distinct years latest first', () => {
    expect(playlists.map((p) => [p.nombre, p.proxy_year])).toEqual([
      ['Reciente', 2021],
      ['Vieja', 2015],
      ['Sin fechas', null],
      ['Mixta', 2021],
    ]);
    expect(distinctProxyYears(playlists)).toEqual([2021, 2015]);
    const table: Array<[number | null, string[]]> = [
      [null, ['Reciente', 'Vieja', 'Sin fechas', 'Mixta']],
      [2018, ['Reciente', 'Mixta']],
      [2021, ['Reciente', 'Mixta']],
      [2022, []],
    ];
    for (const [year, names] of table) {
      expect(playlistsFromYear(playlists, year).map((p) => p.nombre), String(year)).toEqual(names);
    }
  });

  it('names tracks from their paths and writes lengths in the short form', () => {
    const table: Array<[string | null, string, string]> = [
      ['/m/Uno de mañana.mp3', 'x', 'Uno de mañana'],
      ['C:\\Música\\tema.final.m4a', 'x', 'tema.final'],
      ['/m/carpeta/', 'Del título', 'Del título'],
      ['/m/.mp3', 'Del título', 'Del título'],
      [null, '', '(sin nombre)'],
      ['/m/sin extension', '', 'sin extension'],
    ];
    for (const [path, fallback, name] of table) expect(nameFromPath(path, fallback), String(path)).toBe(name);
    expect([importDuration(225), importDuration(3725), importDuration(60), importDuration(0)]).toEqual([
      '03:45',
      '01:02:05',
      '01:00',
      '00:00',
    ]);
  });

  it('imports every playlist: sessions dated by their latest track, missing files counted and left out, songs reused by path', async () => {
    // A track whose file already belongs to a folder collection uses that collection's item.
    await importMusicFolder(join(music, 'Carpeta'));
    const folderItem = (await getPersonalItemsByCollection((await getCollectionByRuta(join(music, 'Carpeta')))!.id))[0];

    const progress: ImportProgress[] = [];
    const summary = await importItunesPlaylists(xmlPath, playlists, null, (p) => progress.push(p));
    expect(summary).toEqual({ playlistsOK: 4, temasOK: 5, temasNoEncontrados: 3 });
    expect(progress).toEqual([
      { current: 1, total: 4, playlistNombre: 'Reciente' },
      { current: 2, total: 4, playlistNombre: 'Vieja' },
      { current: 3, total: 4, playlistNombre: 'Sin fechas' },
      { current: 4, total: 4, playlistNombre: 'Mixta' },
    ]);

    const sessions = await importedSessions();
    expect(sessions.map((s) => [s.nombre, s.fechaclase])).toEqual([
      ['Reciente', '2021-06-30 00:00:00'],
      ['Vieja', '2015-03-01 00:00:00'],
      ['Sin fechas', `${todayDate()} 00:00:00`],
      ['Mixta', '2021-06-30 00:00:00'],
    ]);

    const collection = (await getCollectionByRuta(ITUNES_RUTA))!;
    expect(collection.nombre).toBe('iTunes');
    const items = await getPersonalItemsByCollection(collection.id);
    expect(items.map((i) => [i.nombre, i.artista, i.duracion, i.duracion_segundos, i.ruta_archivo, i.tipo])).toEqual([
      ['Uno de mañana', 'Ana', '01:02:05', 3725, paths.uno, 'mp3'],
      ['dos', null, '01:00', 60, paths.dos, 'm4a'],
    ]);
    const [uno, dos] = items;

    // The missing file is left out; the track listed twice is placed twice with one item.
    expect(await placesOf(sessions[0].id)).toEqual([
      { orden: 1, nombre: 'Uno de mañana', artista: 'Ana', duracion: '01:02:05', ruta_archivo: paths.uno, alias_ejercicio: 'iTunes', id_personal_item: uno.id },
      { orden: 2, nombre: 'dos', artista: null, duracion: '01:00', ruta_archivo: paths.dos, alias_ejercicio: 'iTunes', id_personal_item: dos.id },
      { orden: 3, nombre: 'Uno de mañana', artista: 'Ana', duracion: '01:02:05', ruta_archivo: paths.uno, alias_ejercicio: 'iTunes', id_personal_item: uno.id },
    ]);
    expect(await placesOf(sessions[1].id)).toEqual([]);
    expect(await placesOf(sessions[2].id)).toEqual([]);
    expect((await placesOf(sessions[3].id)).map((p) => [p.nombre, p.id_personal_item])).toEqual([
      ['ya importado', folderItem.id],
      ['dos', dos.id],
    ]);

    // The totals count the collection's own items; the copy of the library is in the backups folder.
    expect([collection.total_mp3s, collection.duracion_total]).toEqual([2, 3785]);
    const copy = join(env.counted.host.dataDir, 'backups', 'itunes', 'Biblioteca de prueba.xml');
    expect(readFileSync(copy, 'utf8')).toBe(readFileSync(xmlPath, 'utf8'));

    // A second import makes new sessions and reuses every song.
    const again = await importItunesPlaylists(xmlPath, playlists, 2018);
    expect(again).toEqual({ playlistsOK: 2, temasOK: 5, temasNoEncontrados: 1 });
    expect((await importedSessions()).map((s) => s.nombre)).toEqual(['Reciente', 'Vieja', 'Sin fechas', 'Mixta', 'Reciente', 'Mixta']);
    expect(await getPersonalItemsByCollection(collection.id)).toHaveLength(2);
  });

  it('imports nothing when no playlist reaches the year, and still keeps the library copy', async () => {
    rmSync(join(env.counted.host.dataDir, 'backups'), { recursive: true, force: true });
    expect(await importItunesPlaylists(xmlPath, playlists, 2030)).toEqual({ playlistsOK: 0, temasOK: 0, temasNoEncontrados: 0 });
    expect(await importedSessions()).toEqual([]);
    expect(await getCollectionByRuta(ITUNES_RUTA)).toBeNull();
    expect(existsSync(join(env.counted.host.dataDir, 'backups', 'itunes', 'Biblioteca de prueba.xml'))).toBe(true);
  });
});
