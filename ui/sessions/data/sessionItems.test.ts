import { describe, expect, it, vi } from 'vitest';
import { getDb } from '../../db';
import {
  addSongToSession,
  isSongInSession,
  removeItemFromSession,
  removePersonalItemFromSession,
  updateItemAlias,
  updateItemConsigna,
  updatePersonalItemAlias,
} from './itemWrites';
import { reorderPersonalSessionItems, reorderSessionItems } from './reorder';
import { getScheduleConfig, saveScheduleConfig } from './schedule';
import { getPersonalSessionItems, getSessionItems } from './sessionItems';
import { createSession } from './sessions';
import {
  addPersonalCollection,
  addPersonalPlace,
  sessionsHostForTests,
} from './testSupport';
import type { SessionItem } from './types';

async function run(sql: string, values: unknown[] = []): Promise<void> {
  const db = await getDb();
  await db.execute(sql, values);
}

async function select<T = Record<string, unknown>>(sql: string, values: unknown[] = []): Promise<T[]> {
  const db = await getDb();
  return db.select<T>(sql, values);
}

/** The catalogue item ids of a session, by insertion. */
async function catalogueIds(sessionId: number): Promise<number[]> {
  const rows = await select<{ id: number }>(
    'SELECT id FROM kir_temasclases WHERE id_clase = $1 ORDER BY id',
    [sessionId],
  );
  return rows.map((row) => row.id);
}

const orderOf = (items: SessionItem[]) => items.map((item) => [item.id, item.songOrder]);

describe('session items on the sample catalogue', () => {
  const env = sessionsHostForTests();

  it('merges both kinds by order, catalogue items first on equal orders', async () => {
    const session = await createSession('Mezcla', '2024-05-01', 1, 0, '');
    for (const song of [1, 2, 3]) await addSongToSession(session, song, 0);
    const [c1, c2, c3] = await catalogueIds(session);
    const p2 = await addPersonalPlace(session, 2, { nombre: 'Personal dos' });
    const p0 = await addPersonalPlace(session, 0, { nombre: 'Personal cero' });
    // A catalogue item without an order counts as 0, and comes before the personal one at 0.
    await addSongToSession(session, 4, 0);
    const [c4] = (await catalogueIds(session)).slice(3);
    await run('UPDATE kir_temasclases SET orden = NULL WHERE id = $1', [c4]);

    const items = await getSessionItems(session);
    expect(orderOf(items)).toEqual([
      [c4, null],
      [-p0, 0],
      [c1, 1],
      [c2, 2],
      [-p2, 2],
      [c3, 3],
    ]);
    expect(items.map((item) => item.source ?? 'catalogue')).toEqual([
      'catalogue',
      'personal',
      'catalogue',
      'catalogue',
      'personal',
      'catalogue',
    ]);
  });

  it('fills a catalogue entry from its song, exercise, performer, language and line', async () => {
    const [first] = await getSessionItems(2);
    const [song] = await select<Record<string, unknown>>(
      `SELECT t.nombre, t.duracion, t.ubicacion, i.nombre AS artista, idi.nombre AS idioma,
              l2.nombre AS linea, e.nombre AS ejercicio
       FROM kir_temas t LEFT JOIN kir_interpretes i ON i.id = t.id_interprete
       LEFT JOIN kir_idiomas idi ON idi.id = t.id_idioma LEFT JOIN kir_lineas2 l2 ON l2.id = t.id_linea2
       LEFT JOIN kir_ejercicios_esp e ON e.id = 13 WHERE t.id = 60`,
    );
    expect(first).toMatchObject({
      id: 8,
      ubicacion: song.ubicacion,
      location: song.ubicacion,
      name: song.ejercicio,
      nombre: song.ejercicio,
      id_ejercicio: 13,
      id_tema: 60,
      song: song.nombre,
      time: song.duracion,
      duration: song.duracion,
      duracion: song.duracion,
      language: song.idioma,
      artist: song.artista,
      line: song.linea,
      songOrder: 1,
      id_ejercicio_clases: 13,
      opttotal: expect.any(Number),
    });
    expect(first.source).toBeUndefined();
  });

  it('finds the theory and the creation link of each item', async () => {
    await run(`INSERT INTO kir_ejercicios_esp (id, nombre) VALUES
      (900, 'Danza de la Ola'), (901, ' danza de la ola '), (902, 'Caminata'), (903, 'ronda ñandú')`);
    await run(`INSERT INTO kir_temas (id, nombre, duracion, ubicacion)
      VALUES (900, 'Tema prueba', '03:00', 'P1\\x.mp3')`);
    // The lowest link of song 900 with exercise 901 has no theory; the next one has 55.
    await run(`INSERT INTO kir_temasejercicios_esp (id, id_tema, id_ejercicio, id_teoria) VALUES
      (9001, 900, 901, 0), (9002, 900, 901, 55), (9003, 900, 902, 56)`);
    await run(`INSERT INTO teo_teoria_esp (id, nombreejercicio) VALUES
      (78, 'danza de la ola'), (77, 'DANZA DE LA OLA  '),
      (81, 'RONDA ÑANDÚ'), (82, ' Ronda ñandú')`);
    const session = await createSession('Teoría', '2024-05-01', 1, 0, '');
    type Case = { song: number; exercise: number; teoria: number | null; bridge: number | null };
    const cases: Case[] = [
      // Exact link without theory: the theory found by the exercise's name (lowest id).
      { song: 900, exercise: 901, teoria: 77, bridge: 9001 },
      // No link of this exercise: the name finds the theory, and the link of the same-named one.
      { song: 900, exercise: 900, teoria: 77, bridge: 9001 },
      // The link's own theory.
      { song: 900, exercise: 902, teoria: 56, bridge: 9003 },
      // Only a to z are folded: "ñ" matches "ñ", never "Ñ"; no link bears that name.
      { song: 900, exercise: 903, teoria: 82, bridge: null },
      // Neither song nor exercise rows: the item keeps its place with empty joins.
      { song: 99999, exercise: 99998, teoria: null, bridge: null },
    ];
    for (const c of cases) await addSongToSession(session, c.song, c.exercise);
    const items = await getSessionItems(session);
    expect(items.map((item) => [item.id_teoria, item.id_temaejercicio_bridge])).toEqual(
      cases.map((c) => [c.teoria, c.bridge]),
    );
    expect(items[4]).toMatchObject({
      name: null,
      id_ejercicio: null,
      id_ejercicio_clases: 99998,
      id_tema: null,
      song: null,
      ubicacion: null,
      songOrder: 5,
    });
  });

  it('shows a personal place by its alias, else its collection, else nothing', async () => {
    const session = await createSession('Personales', '2024-05-01', 1, 0, '');
    const tangos = await addPersonalCollection('Mis Tangos');
    const withAlias = await addPersonalPlace(session, 1, {
      nombre: 'Milonga',
      artista: 'Orquesta',
      duracion: '00:03:10',
      alias: 'Caminata lenta',
      collectionId: tangos,
    });
    const blankAlias = await addPersonalPlace(session, 2, {
      nombre: 'Vals',
      alias: '   ',
      collectionId: tangos,
    });
    // A place whose personal item is gone: written with the foreign keys off, as an older
    // file may hold it.
    await run('PRAGMA foreign_keys = OFF');
    await run(`INSERT INTO personal_temasclases (id_clase, id_personal_item, orden, nombre, ruta_archivo)
      VALUES ($1, 0, 3, 'Perdido', '/musica/perdido.mp3')`, [session]);
    await run('PRAGMA foreign_keys = ON');

    const items = await getPersonalSessionItems(session);
    const [{ id_personal_item: itemId }] = await select<{ id_personal_item: number }>(
      'SELECT id_personal_item FROM personal_temasclases WHERE id = $1',
      [withAlias],
    );
    expect(items[0]).toEqual({
      id: -withAlias,
      ubicacion: '',
      location: '',
      name: 'Caminata lenta',
      nombre: 'Caminata lenta',
      id_ejercicio: null,
      id_tema: 0,
      song: 'Milonga',
      time: '00:03:10',
      duration: '00:03:10',
      duracion: '00:03:10',
      language: null,
      artist: 'Orquesta',
      line: null,
      songOrder: 1,
      comentario: null,
      aliasejercicio: null,
      id_ejercicio_clases: null,
      opttotal: 1,
      posicioninicial: null,
      posicionfinal: null,
      repite: 0,
      pausa: 0,
      inicio_lento: 0,
      inicio_segundos: 0,
      id_teoria: null,
      id_temaejercicio_bridge: null,
      source: 'personal',
      personal_item_id: itemId,
      ruta_personal: '/musica/Milonga.mp3',
      personal_collection_name: 'Mis Tangos',
      alias_ejercicio: 'Caminata lenta',
    });
    expect(items[1]).toMatchObject({
      id: -blankAlias,
      name: 'Mis Tangos',
      alias_ejercicio: '   ',
      artist: '',
      time: '',
    });
    expect(items[2]).toMatchObject({
      name: '',
      song: 'Perdido',
      personal_collection_name: null,
      alias_ejercicio: null,
      ruta_personal: '/musica/perdido.mp3',
    });
  });

  it('lists the catalogue items alone when the personal places cannot be read', async () => {
    await run('DROP TABLE personal_temasclases');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    try {
      const items = await getSessionItems(1);
      expect(items.map((item) => item.songOrder)).toEqual([1, 2, 3, 4, 5, 6, 7]);
      expect(warn).toHaveBeenCalledWith(
        '[musicSession] getPersonalSessionItems falló:',
        expect.anything(),
      );
    } finally {
      warn.mockRestore();
    }
    await expect(getPersonalSessionItems(1)).rejects.toMatch(/personal_temasclases/);
  });

  it('appends a song after the last item of either kind', async () => {
    const empty = await createSession('Vacía', '2024-05-01', 1, 0, '');
    await addSongToSession(empty, 5);
    expect((await getSessionItems(empty)).map((item) => item.songOrder)).toEqual([1]);

    // Session 1 has catalogue orders 1 to 7; a personal item at 7 is now the last.
    const personal = await addPersonalPlace(1, 7);
    await addSongToSession(1, 10, 0);
    const items = await getSessionItems(1);
    expect(items.slice(-3).map((item) => [item.id < 0 ? 'p' : 'c', item.songOrder])).toEqual([
      ['c', 7],
      ['p', 7],
      ['c', 8],
    ]);
    expect(items[6 + 1].id).toBe(-personal);
    const [added] = await select('SELECT * FROM kir_temasclases WHERE id_clase = 1 AND orden = 8');
    expect(added).toMatchObject({
      id_tema: 10,
      id_ejercicio: 0,
      opttotal: 1,
      posicioninicial: '',
      posicionfinal: '',
      comentario: '',
      lugarejercicio: '',
      aliasejercicio: '',
      fade: 0,
      tiempofade: 0,
      repite: 0,
      volumen: 0,
      colorclase: 0,
      pausa: 0,
      repeticiones: 0,
      bajar: 0,
      inicio_lento: 0,
      inicio_segundos: 0,
    });

    // Without the personal table the catalogue orders alone count.
    await run('DROP TABLE personal_temasclases');
    await addSongToSession(1, 11, 0);
    const last = await select('SELECT orden FROM kir_temasclases WHERE id_clase = 1 AND id_tema = 11');
    expect(last).toEqual([{ orden: 9 }]);
  });

  it('reorders only the items of the given session', async () => {
    const own = await catalogueIds(1);
    const other = await catalogueIds(2);
    const mine = await addPersonalPlace(1, 8);
    const foreign = await addPersonalPlace(2, 8);
    const otherOrders = 'SELECT id, orden FROM kir_temasclases WHERE id_clase = 2 ORDER BY id';
    const before = await select(otherOrders);

    expect(
      await reorderSessionItems(1, [
        { id: own[0], orden: 7 },
        { id: own[6], orden: 1 },
        { id: other[0], orden: 99 },
      ]),
    ).toBe(true);
    expect(
      await reorderPersonalSessionItems(1, [
        { id: mine, orden: 4 },
        { id: foreign, orden: 99 },
      ]),
    ).toBe(true);

    const after = await select<{ orden: number }>(
      'SELECT orden FROM kir_temasclases WHERE id_clase = 1 ORDER BY id',
    );
    expect(after.map((row) => row.orden)).toEqual([7, 2, 3, 4, 5, 6, 1]);
    expect(await select(otherOrders)).toEqual(before);
    expect(await select('SELECT id, orden FROM personal_temasclases ORDER BY id')).toEqual([
      { id: mine, orden: 4 },
      { id: foreign, orden: 8 },
    ]);

    // An empty list answers true without a statement.
    const executes = env.counted.count('execute');
    expect(await reorderSessionItems(1, [])).toBe(true);
    expect(await reorderPersonalSessionItems(1, [])).toBe(true);
    expect(env.counted.count('execute')).toBe(executes);
  });

  it('reads a schedule with its missing values filled and writes it back', async () => {
    const [item, partial] = await catalogueIds(1);
    await run(
      `UPDATE kir_temasclases SET opttotal = NULL, posicioninicial = '', posicionfinal = NULL,
         repite = NULL, pausa = NULL, inicio_lento = NULL, inicio_segundos = NULL WHERE id = $1`,
      [item],
    );
    await run(
      `UPDATE kir_temasclases SET opttotal = 0, posicioninicial = '01:10', posicionfinal = '02:00',
         repite = 2, pausa = 5, inicio_lento = 1, inicio_segundos = 10 WHERE id = $1`,
      [partial],
    );
    const cases = [
      {
        id: item,
        expected: {
          id: item,
          opttotal: 1,
          posicioninicial: null,
          posicionfinal: null,
          repite: 0,
          pausa: 0,
          inicio_lento: 0,
          inicio_segundos: 0,
        },
      },
      {
        id: partial,
        expected: {
          id: partial,
          opttotal: 0,
          posicioninicial: '01:10',
          posicionfinal: '02:00',
          repite: 2,
          pausa: 5,
          inicio_lento: 1,
          inicio_segundos: 10,
        },
      },
      { id: 987654, expected: null },
    ];
    for (const c of cases) expect(await getScheduleConfig(c.id)).toEqual(c.expected);

    const schedule = {
      opttotal: 0,
      posicioninicial: '00:30',
      posicionfinal: '03:05',
      repite: 3,
      pausa: 20,
      inicio_lento: 1,
      inicio_segundos: 15,
    };
    expect(await saveScheduleConfig(item, schedule)).toBe(true);
    expect(await getScheduleConfig(item)).toEqual({ id: item, ...schedule });
  });

  it('removes, renames and annotates single items, leaving the other orders alone', async () => {
    const ids = await catalogueIds(1);
    const place = await addPersonalPlace(1, 8, { nombre: 'Mía' });
    expect(await isSongInSession(1, (await getSessionItems(1))[2].id_tema as number)).toBe(true);
    expect(await isSongInSession(1, 99999)).toBe(false);

    await updateItemConsigna(ids[0], 'Caminar en ronda');
    await updateItemAlias(ids[0], 'Ronda');
    await updatePersonalItemAlias(place, 'Cierre');
    await removeItemFromSession(ids[3]);
    let items = await getSessionItems(1);
    expect(items[0]).toMatchObject({ comentario: 'Caminar en ronda', aliasejercicio: 'Ronda' });
    expect(items.map((item) => item.songOrder)).toEqual([1, 2, 3, 5, 6, 7, 8]);
    expect(items[6]).toMatchObject({ name: 'Cierre', alias_ejercicio: 'Cierre' });

    await removePersonalItemFromSession(place);
    items = await getSessionItems(1);
    expect(items.some((item) => item.id < 0)).toBe(false);
  });
});
