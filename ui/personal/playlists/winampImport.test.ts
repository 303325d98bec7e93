// The Winamp import and rescan through the headless host: a media-library folder written here
// (a UTF-16LE "playlists.xml" and its playlist files) naming generated audio, some of it missing.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { getDb } from '../../db';
import { addSongToSession } from '../../sessions/data/itemWrites';
import { createSession } from '../../sessions/data/sessions';
import { attachSessionsHost, type SessionsHost } from '../../sessions/data/testSupport';
import { todayDate } from '../../sessions/data/todayDate';
import { getCollectionByRuta } from '../personalCollections';
import { getPersonalItemsByCollection } from '../personalItems';
import { addPersonalItemToSession } from '../sessionPlaces';
import { writeTestSong } from '../testSupport';
import {
  ML_PATH_MISSING,
  WINAMP_RUTA,
  WinampRescanError,
  getWinampMlPath,
  importWinamp,
  rescanWinamp,
  setWinampMlPath,
  type ImportSummary,
} from '.';
import { writeWinampLibrary, type WinampFixturePlaylist } from './testSupport';

async function select<T = Record<string, unknown>>(sql: string, values: unknown[] = []): Promise<T[]> {
  return (await getDb()).select<T>(sql, values);
}

const importedSessions = () =>
  select<{ id: number; nombre: string; fechaclase: string }>(
    'SELECT id, nombre, fechaclase FROM kir_clases WHERE es_itunes = 1 ORDER BY id',
  );

const placesOf = (sessionId: number) =>
  select<{ orden: number; nombre: string; duracion: string | null; ruta_archivo: string; alias_ejercicio: string }>(
    'SELECT orden, nombre, duracion, ruta_archivo, alias_ejercicio FROM personal_temasclases WHERE id_clase = $1 ORDER BY orden',
    [sessionId],
  );

const catalogueItemsOf = async (sessionId: number) =>
  (await select('SELECT id FROM kir_temasclases WHERE id_clase = $1', [sessionId])).length;

describe('Winamp import and rescan', () => {
  let env: SessionsHost;
  let root: string;
  let ml: string;
  let playlists: WinampFixturePlaylist[];
  const audio = (name: string) => join(root, 'audio', name);

  beforeAll(async () => {
    env = await attachSessionsHost();
    root = mkdtempSync(join(tmpdir(), 'kir-winamp-'));
    ml = join(root, 'Plugins', 'ml');
    await writeTestSong(audio('mañana.mp3'), { seconds: 2 });
    await writeTestSong(audio('tarde.m4a'), { seconds: 2 });
    playlists = [
      {
        filename: 'plf1.m3u8',
        title: 'Mañana & tarde',
        lines: ['#EXTM3U', '#EXTINF:215,Artista - Mañana', audio('mañana.mp3'), '#EXTINF:-1,Perdida', audio('no-esta.mp3'), audio('tarde.m4a')],
      },
      { filename: 'plf2.m3u8', title: 'Repetida', lines: ['#EXTINF:3725,Larga', audio('mañana.mp3'), audio('mañana.mp3')] },
    ];
  });
  afterAll(async () => {
    await env.release();
    rmSync(root, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await env.reset();
    await setWinampMlPath(null);
    writeWinampLibrary(ml, playlists);
  });

  it('imports each playlist as a session of new songs, missing files counted and left out', async () => {
    const summary = await importWinamp(ml);
    expect(summary).toEqual({ playlistsOK: 2, temasOK: 4, temasNoEncontrados: 1 });
    expect(await getWinampMlPath()).toBe(ml);
    const sessions = await importedSessions();
    expect(sessions.map((s) => [s.nombre, s.fechaclase])).toEqual([
      ['Mañana & tarde', `${todayDate()} 00:00:00`],
      ['Repetida', `${todayDate()} 00:00:00`],
    ]);
    expect(await placesOf(sessions[0].id)).toEqual([
      { orden: 1, nombre: 'mañana', duracion: '03:35', ruta_archivo: audio('mañana.mp3'), alias_ejercicio: 'Winamp' },
      { orden: 2, nombre: 'tarde', duracion: null, ruta_archivo: audio('tarde.m4a'), alias_ejercicio: 'Winamp' },
    ]);
    expect((await placesOf(sessions[1].id)).map((p) => p.duracion)).toEqual(['01:02:05', null]);
    // No song is reused: a file named three times has three items.
    const collection = (await getCollectionByRuta(WINAMP_RUTA))!;
    const items = await getPersonalItemsByCollection(collection.id);
    expect(items.map((i) => [i.nombre, i.duracion_segundos, i.tipo])).toEqual([
      ['mañana', 215, 'mp3'],
      ['mañana', 3725, 'mp3'],
      ['mañana', 0, 'mp3'],
      ['tarde', 0, 'm4a'],
    ]);
    expect([collection.total_mp3s, collection.duracion_total]).toEqual([4, 3940]);
  });

  it('stores nothing for a library without playlists, and fails on one that cannot be read', async () => {
    writeWinampLibrary(ml, []);
    expect(await importWinamp(ml)).toEqual({ playlistsOK: 0, temasOK: 0, temasNoEncontrados: 0 });
    expect(await getWinampMlPath()).toBeNull();
    expect(await getCollectionByRuta(WINAMP_RUTA)).toBeNull();
    await expect(importWinamp(join(root, 'no-existe'))).rejects.toThrow(/No se pudo leer playlists\.xml/);
  });

  it('rescans from scratch: the earlier sessions go with the catalogue songs added to them', async () => {
    await importWinamp(ml);
    const [first] = await importedSessions();
    const oldCollection = (await getCollectionByRuta(WINAMP_RUTA))!;
    // The user adds a catalogue song to an imported session, and places a Winamp song in an own one.
    const [song] = await select<{ id: number }>('SELECT id FROM kir_temas ORDER BY id LIMIT 1');
    await addSongToSession(first.id, song.id);
    const own = await createSession('Mía', '2024-05-01', 1, 0, '');
    const [item] = await getPersonalItemsByCollection(oldCollection.id);
    await addPersonalItemToSession(own, { nombre: item.nombre, personal_item_id: item.id, ruta_personal: item.ruta_archivo });
    await addSongToSession(own, song.id);

    // The library changed meanwhile: one playlist left.
    writeWinampLibrary(ml, [playlists[1]]);
    const progress: number[] = [];
    const summary = await rescanWinamp((p) => progress.push(p.current));
    expect(summary).toEqual<ImportSummary>({ playlistsOK: 1, temasOK: 2, temasNoEncontrados: 0 });
    expect(progress).toEqual([1]);
    const sessions = await importedSessions();
    expect(sessions.map((s) => s.nombre)).toEqual(['Repetida']);
    expect(await catalogueItemsOf(first.id)).toBe(0);
    // The own session keeps its catalogue song and loses the Winamp song.
    expect(await catalogueItemsOf(own)).toBe(1);
    expect(await placesOf(own)).toEqual([]);
    const collection = (await getCollectionByRuta(WINAMP_RUTA))!;
    expect(collection.id).not.toBe(oldCollection.id);
    expect(await getPersonalItemsByCollection(collection.id)).toHaveLength(2);
    expect(await select('SELECT id FROM personal_collections WHERE id = $1', [oldCollection.id])).toEqual([]);
  });

  it('changes nothing when the rescan cannot read the library, finds no playlist or has no folder stored', async () => {
    await importWinamp(ml);
    const before = await importedSessions();
    const collection = (await getCollectionByRuta(WINAMP_RUTA))!;
    const unchanged = async () => {
      expect(await importedSessions()).toEqual(before);
      expect((await getCollectionByRuta(WINAMP_RUTA))?.id).toBe(collection.id);
      expect(await getPersonalItemsByCollection(collection.id)).toHaveLength(4);
      expect(await placesOf(before[0].id)).toHaveLength(2);
    };

    writeWinampLibrary(ml, []);
    await expect(rescanWinamp()).rejects.toThrow(/no tiene playlists/);
    await unchanged();

    rmSync(join(ml, 'playlists.xml'));
    await expect(rescanWinamp()).rejects.toThrow(/No se pudo leer playlists\.xml/);
    await unchanged();

    await setWinampMlPath(null);
    const refused = await rescanWinamp().catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(WinampRescanError);
    expect((refused as WinampRescanError).reason).toBe('mlPathMissing');
    expect((refused as Error).message).toBe(ML_PATH_MISSING);
    await unchanged();
  });
});
