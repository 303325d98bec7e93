// The personal library through the headless host: real folders of generated audio files, the
// real scan command, and the migrated sample catalogue in "app.db".
import { mkdtempSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { getDb } from '../db';
import { addSongToSession } from '../sessions/data/itemWrites';
import { createSession } from '../sessions/data/sessions';
import { attachSessionsHost, type SessionsHost } from '../sessions/data/testSupport';
import {
  addPersonalItemToSession,
  convertPersonalRefsToTema,
  countCollectionSessions,
  createPersonalCollection,
  deletePersonalCollection,
  deletePersonalRefs,
  findPersonalItemByPath,
  getCollectionByRuta,
  getCollectionStats,
  getPersonalCollections,
  getPersonalItemsByCollection,
  importMusicFolder,
  insertPersonalItem,
  rescanCollection,
  scanFolder,
} from '.';
import { writeTestSong } from './testSupport';

async function select<T = Record<string, unknown>>(sql: string, values: unknown[] = []): Promise<T[]> {
  const db = await getDb();
  return db.select<T>(sql, values);
}

const placesOf = (sessionId: number) =>
  select<{ id_personal_item: number; orden: number }>(
    'SELECT id_personal_item, orden FROM personal_temasclases WHERE id_clase = $1 ORDER BY orden',
    [sessionId],
  );

describe('personal library', () => {
  let env: SessionsHost;
  let music: string;
  beforeAll(async () => {
    env = await attachSessionsHost();
    // A folder with two songs, a subfolder with one, an empty subfolder and audio only two
    // levels down (not taken).
    music = mkdtempSync(join(tmpdir(), 'kir-personal-'));
    await writeTestSong(join(music, 'Mis temas', 'uno.mp3'), { title: 'Uno', artist: 'Ana', seconds: 3 });
    await writeTestSong(join(music, 'Mis temas', 'dos.m4a'), { title: 'Dos', seconds: 2 });
    await writeTestSong(join(music, 'Mis temas', 'Viaje', 'tres.mp3'), { seconds: 2 });
    await writeTestSong(join(music, 'Mis temas', 'Hondo', 'abajo', 'cuatro.mp3'));
    await writeTestSong(join(music, 'Solo', 'cinco.mp3'), { title: 'Cinco' });
    await writeTestSong(join(music, 'Profundo', 'a', 'b', 'seis.mp3'));
  });
  afterAll(async () => {
    await env.release();
    rmSync(music, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await env.reset();
  });

  it('imports a folder and its direct subfolders with audio as collections with their totals', async () => {
    const folder = join(music, 'Mis temas');
    const result = await importMusicFolder(folder + '/');
    expect(result).toEqual({
      collectionsCreated: 2,
      totalTemas: 3,
      collections: [
        { nombre: 'Mis temas', count: 2 },
        { nombre: 'Viaje', count: 1 },
      ],
      sinLeer: 0,
    });
    const collections = await getPersonalCollections();
    expect(collections.map((c) => [c.nombre, c.total_mp3s, c.duracion_total]).sort()).toEqual([
      ['Mis temas', 2, 5],
      ['Viaje', 1, 2],
    ]);
    const own = (await getCollectionByRuta(folder + '/'))!;
    expect(own.ultima_actualizacion).not.toBeNull();
    const items = await getPersonalItemsByCollection(own.id);
    expect(items.map((i) => [i.nombre, i.artista, i.duracion, i.duracion_segundos, i.tipo])).toEqual([
      ['Dos', null, '00:00:02', 2, 'm4a'],
      ['Uno', 'Ana', '00:00:03', 3, 'mp3'],
    ]);
    expect(items.map((i) => i.ruta_archivo).sort()).toEqual([
      join(folder, 'dos.m4a'),
      join(folder, 'uno.mp3'),
    ]);
    // Adding the same folder again makes second collections.
    expect((await importMusicFolder(folder)).collectionsCreated).toBe(2);
    expect(await getPersonalCollections()).toHaveLength(4);
    // A folder with audio only two levels down makes none; a missing folder neither.
    expect((await importMusicFolder(join(music, 'Profundo'))).collectionsCreated).toBe(0);
    expect((await importMusicFolder(join(music, 'no-existe'))).collectionsCreated).toBe(0);
  });

  it('rescans after a rename on disk: updated, new and orphan items, the orphan out of its sessions', async () => {
    const folder = join(music, 'Solo');
    await writeTestSong(join(folder, 'seis.mp3'), { title: 'Seis', seconds: 3 });
    try {
      await importMusicFolder(folder);
      const collection = (await getCollectionByRuta(folder))!;
      const seis = (await findPersonalItemByPath(join(folder, 'seis.mp3')))!;
      const session = await createSession('Con personal', '2024-05-01', 1, 0, '');
      await addPersonalItemToSession(session, {
        nombre: seis.nombre,
        personal_item_id: seis.id,
        ruta_personal: seis.ruta_archivo,
      });
      expect(await countCollectionSessions(collection.id)).toBe(1);

      renameSync(join(folder, 'seis.mp3'), join(folder, 'siete.mp3'));
      const result = await rescanCollection(collection.id, await scanFolder(folder));
      expect(result).toEqual({ actualizados: 1, nuevos: 1, huerfanos: 1, sinLeer: 0 });
      expect(await placesOf(session)).toEqual([]);
      const names = (await getPersonalItemsByCollection(collection.id)).map((i) => i.nombre);
      expect(names).toEqual(['Cinco', 'Seis']);
      const after = (await getCollectionByRuta(folder))!;
      expect([after.total_mp3s, after.duracion_total]).toEqual([2, 5]);

      // An empty scan empties the collection.
      expect(await rescanCollection(collection.id, [])).toEqual({ actualizados: 0, nuevos: 0, huerfanos: 2, sinLeer: 0 });
      expect(await getCollectionStats(collection.id)).toEqual({ count: 0, sumSegundos: 0 });
      const emptied = (await getCollectionByRuta(folder))!;
      expect([emptied.total_mp3s, emptied.duracion_total]).toEqual([0, 0]);
    } finally {
      rmSync(join(folder, 'siete.mp3'), { force: true });
      rmSync(join(folder, 'seis.mp3'), { force: true });
    }
  });

  it('counts missing seconds as 0 in the stats', async () => {
    const id = await createPersonalCollection('Suelta', '/musica/suelta', crypto.randomUUID());
    await insertPersonalItem({ collection_id: id, nombre: 'a', ruta_archivo: '/musica/a.mp3', uuid: 'u-a', duracion_segundos: 40 });
    await insertPersonalItem({ collection_id: id, nombre: 'b', ruta_archivo: '/musica/b.mp3', uuid: 'u-b' });
    expect(await getCollectionStats(id)).toEqual({ count: 2, sumSegundos: 40 });
    const [b] = await select<{ tipo: string; duracion: string | null }>(
      "SELECT tipo, duracion FROM personal_items WHERE uuid = 'u-b'",
    );
    expect(b).toEqual({ tipo: 'mp3', duracion: null });
    expect(await getCollectionStats(9999)).toEqual({ count: 0, sumSegundos: 0 });
  });

  it('places a personal song after every item of the session, once', async () => {
    const id = await createPersonalCollection('Suelta', '/musica/suelta', crypto.randomUUID());
    const item = await insertPersonalItem({ collection_id: id, nombre: 'a', ruta_archivo: '/musica/a.mp3', uuid: 'u-a' });
    const other = await insertPersonalItem({ collection_id: id, nombre: 'b', ruta_archivo: '/musica/b.mp3', uuid: 'u-b' });
    const session = await createSession('Orden', '2024-05-01', 1, 0, '');
    for (const song of [1, 2]) await addSongToSession(session, song, 0);
    const db = await getDb();
    await db.execute('UPDATE kir_temasclases SET orden = 7 WHERE id_clase = $1 AND id_tema = 2', [session]);
    await addPersonalItemToSession(session, { nombre: 'b', personal_item_id: other });
    await db.execute('UPDATE personal_temasclases SET orden = 4 WHERE id_clase = $1', [session]);

    const row = { nombre: 'a', interprete: '', duracion: '', personal_item_id: item, ruta_personal: '/musica/a.mp3' };
    expect(await addPersonalItemToSession(session, row)).toEqual({ ok: true });
    expect(await addPersonalItemToSession(session, row)).toEqual({ ok: false, alreadyExists: true });
    expect(await placesOf(session)).toEqual([
      { id_personal_item: other, orden: 4 },
      { id_personal_item: item, orden: 8 },
    ]);
    const [written] = await select(
      'SELECT artista, duracion, ruta_archivo, alias_ejercicio FROM personal_temasclases WHERE id_personal_item = $1',
      [item],
    );
    expect(written).toEqual({ artista: null, duracion: null, ruta_archivo: '/musica/a.mp3', alias_ejercicio: null });
  });

  it('turns the places of a promoted song into catalogue items, except where the song already stands', async () => {
    const [song] = await select<{ id_tema: number; id_ejercicio: number }>(
      `SELECT id_tema, id_ejercicio FROM kir_temasejercicios_esp WHERE id_ejercicio IS NOT NULL
       ORDER BY id LIMIT 1`,
    );
    const id = await createPersonalCollection('Suelta', '/musica/suelta', crypto.randomUUID());
    const item = await insertPersonalItem({ collection_id: id, nombre: 'a', ruta_archivo: '/musica/a.mp3', uuid: 'u-a' });
    const first = await createSession('Uno', '2024-05-01', 1, 0, '');
    const second = await createSession('Dos', '2024-05-01', 1, 0, '');
    // The second session already holds the song at order 1, where the item stands.
    await addSongToSession(second, song.id_tema, 0);
    await addPersonalItemToSession(first, { nombre: 'a', personal_item_id: item });
    await addPersonalItemToSession(second, { nombre: 'a', personal_item_id: item });
    const db = await getDb();
    await db.execute("UPDATE personal_temasclases SET alias_ejercicio = 'Mi alias' WHERE id_clase = $1", [first]);
    await db.execute('UPDATE personal_temasclases SET orden = 1 WHERE id_clase = $1', [second]);

    expect(await convertPersonalRefsToTema(item, song.id_tema)).toBe(1);
    const rows = await select(
      `SELECT id_clase, id_tema, id_ejercicio, orden, opttotal, aliasejercicio
       FROM kir_temasclases WHERE id_clase IN ($1, $2) ORDER BY id_clase, id`,
      [first, second],
    );
    expect(rows).toEqual([
      { id_clase: first, id_tema: song.id_tema, id_ejercicio: song.id_ejercicio, orden: 1, opttotal: 1, aliasejercicio: 'Mi alias' },
      { id_clase: second, id_tema: song.id_tema, id_ejercicio: 0, orden: 1, opttotal: 1, aliasejercicio: '' },
    ]);
    expect(await convertPersonalRefsToTema(9999, song.id_tema)).toBe(0);
    await deletePersonalRefs(item);
    expect([...(await placesOf(first)), ...(await placesOf(second))]).toEqual([]);
  });

  it('deletes a collection with its items and their places, newest collections first', async () => {
    const older = await createPersonalCollection('Vieja', '/musica/vieja', crypto.randomUUID());
    await new Promise((r) => setTimeout(r, 5));
    const newer = await createPersonalCollection('Nueva', '/musica/nueva', crypto.randomUUID());
    expect((await getPersonalCollections()).map((c) => c.id)).toEqual([newer, older]);
    const item = await insertPersonalItem({ collection_id: older, nombre: 'a', ruta_archivo: '/musica/a.mp3', uuid: 'u-a' });
    const session = await createSession('S', '2024-05-01', 1, 0, '');
    await addPersonalItemToSession(session, { nombre: 'a', personal_item_id: item });
    await deletePersonalCollection(older);
    expect(await placesOf(session)).toEqual([]);
    expect(await findPersonalItemByPath('/musica/a.mp3')).toBeNull();
    expect(await getCollectionByRuta('/musica/vieja')).toBeNull();
  });
});
