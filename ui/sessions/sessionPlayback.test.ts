import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import { resolveMusicPath } from '../music/musicPaths';
import type { MusicItem } from '../music/types';
import {
  addSongToSession,
  createSession,
  getSessionItems,
  saveScheduleConfig,
  updateItemAlias,
  type SessionItem,
} from './data';
import { addPersonalCollection, addPersonalPlace, sessionsHostForTests } from './data/testSupport';
import { findMissingItems } from './missingItems';
import { isPlayingItem, sessionItemToPlayerItem } from './sessionPlayback';
import { run, songsWithLength } from './uiTestSupport';

describe('session items for the player', () => {
  sessionsHostForTests();
  let folder: string;
  beforeEach(() => {
    folder = mkdtempSync(join(tmpdir(), 'kir-sesiones-'));
    return () => rmSync(folder, { recursive: true, force: true });
  });

  /** A session with two catalogue songs (the first scheduled and renamed) and a personal song. */
  let session = 0;
  async function mixedSession(): Promise<SessionItem[]> {
    const [a, b] = await songsWithLength(2);
    session = await createSession('Para tocar', '2024-05-01', 1, 0, '');
    await addSongToSession(session, a.id, 0);
    await addSongToSession(session, b.id, 0);
    const collection = await addPersonalCollection('Mis grabaciones');
    await addPersonalPlace(session, 3, { nombre: 'Grabación', artista: 'Yo', duracion: '02:10', collectionId: collection });
    const [first] = await getSessionItems(session);
    await saveScheduleConfig(first.id, {
      opttotal: 0,
      posicioninicial: '00:30',
      posicionfinal: '01:45',
      repite: 2,
      pausa: 10,
      inicio_lento: 1,
      inicio_segundos: 15,
    });
    await updateItemAlias(first.id, '  Caminata  ');
    return getSessionItems(session);
  }

  it('carries the play schedule of a catalogue item and the file of a personal one', async () => {
    const [scheduled, plain, personal] = await mixedSession();
    expect(sessionItemToPlayerItem(scheduled)).toMatchObject({
      id: scheduled.id_tema,
      id_tema_ejercicio: scheduled.id,
      nombre: scheduled.song,
      duracion: scheduled.duracion,
      ubicacion: scheduled.ubicacion,
      ejercicio: 'Caminata',
      nombre_ejercicio: 'Caminata',
      opttotal: 0,
      posicioninicial: '00:30',
      posicionfinal: '01:45',
      repite: 2,
      pausa: 10,
      inicio_lento: 1,
      inicio_segundos: 15,
      colortema: 0,
      linea1: '',
      info: null,
    });
    // Stored empty positions and zeros stay the defaults of a whole play.
    const whole = sessionItemToPlayerItem(plain);
    expect(whole).toMatchObject({ opttotal: 1, posicioninicial: '', posicionfinal: '', repite: 0, pausa: 0, inicio_lento: 0 });
    expect(whole.ejercicio).toBe(plain.name ?? 'Sin Ejercicio');

    expect(personal.source).toBe('personal');
    const song = sessionItemToPlayerItem(personal);
    expect(song).toMatchObject({
      id: -(personal.source === 'personal' ? personal.personal_item_id : 0),
      id_tema_ejercicio: personal.id,
      nombre: 'Grabación',
      duracion: '02:10',
      ubicacion: '',
      interprete: 'Yo',
      ejercicio: 'Mis grabaciones',
      source: 'personal',
      ruta_personal: '/musica/Grabación.mp3',
      personal_collection_name: 'Mis grabaciones',
      id_ejercicio: null,
    });
    // A personal song plays whole: it carries no schedule at all.
    expect(song.opttotal).toBeUndefined();
    expect(song.repite).toBeUndefined();
  });

  it('tells the playing item only by the song and the item together', async () => {
    const [scheduled, , personal] = await mixedSession();
    expect(isPlayingItem(scheduled, sessionItemToPlayerItem(scheduled))).toBe(true);
    expect(isPlayingItem(personal, sessionItemToPlayerItem(personal))).toBe(true);
    expect(isPlayingItem(scheduled, sessionItemToPlayerItem(personal))).toBe(false);
    // A song of the music list whose link id happens to equal the item's id.
    const fromMusicList = { ...sessionItemToPlayerItem(scheduled), id: (scheduled.id_tema ?? 0) + 1000 } as MusicItem;
    expect(isPlayingItem(scheduled, fromMusicList)).toBe(false);
    expect(isPlayingItem(scheduled, null)).toBe(false);
  });

  it('finds the items whose file is missing, under the music root and at personal paths', async () => {
    const items = await mixedSession();
    const [present, absent, personal] = items;
    const root = join(folder, 'musica');
    const path = resolveMusicPath(root, present.ubicacion);
    if (path === null) throw new Error('ubicación fuera de la raíz');
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, 'ID3');

    expect([...(await findMissingItems(items, root))].sort()).toEqual([absent.id, personal.id].sort());

    // The personal file put in place is found; without a music root no catalogue item is missing.
    const personalFile = join(folder, 'grabacion.mp3');
    writeFileSync(personalFile, 'ID3');
    await run('UPDATE personal_temasclases SET ruta_archivo = $1 WHERE id = $2', [personalFile, -personal.id]);
    const again = await getSessionItems(session);
    expect([...(await findMissingItems(again, root))]).toEqual([absent.id]);
    expect([...(await findMissingItems(again, null))]).toEqual([]);
    expect([...(await findMissingItems(again, ''))]).toEqual([]);

    // An empty location, a location that climbs out of the root and an empty personal path.
    const odd = [
      { ...present, id: 901, ubicacion: '' },
      { ...present, id: 902, ubicacion: '..\\..\\fuera.mp3' },
      { ...personal, id: -903, ruta_personal: '' } as SessionItem,
    ];
    expect([...(await findMissingItems(odd, root))]).toEqual([901, 902, -903]);
  });
});
