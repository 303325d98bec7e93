import { describe, expect, it } from 'vitest';
import { getDb } from '../../db';
import {
  createGroup,
  createThematic,
  getAllGroups,
  getAllThematics,
  getUsedGroups,
  getUsedThematics,
  renameGroup,
  renameThematic,
} from './classifications';
import { duplicateSession } from './duplicateSession';
import {
  createSession,
  getSessions,
  markSessionAsViewed,
  sessionListQuery,
  setSessionTrash,
  updateSession,
  updateSessionObjective,
} from './sessions';
import { addPersonalPlace, sessionsHostForTests } from './testSupport';
import type { SessionListOptions } from './types';

// The small sample catalogue (seed 3) holds six sessions:
//   1 "Clase 39 - Grupo avanzado jueves"  2024-02-12  group 4  theme 7  7 items
//   2 "Sesión del 2024-11-22"             2024-11-22  group 2  no theme
//   3 "Sesión del 2024-04-10"             2024-04-10  group 5  theme 7
//   4 "Taller: El encuentro"              2024-01-13  group 1  theme 7  received from 3310
//   5 "Sesión del 2023-07-30"             2023-07-30  group 1  no theme
//   6 "El fluir"                          2023-05-02  group 1  theme 3  in the trash
const ids = (rows: Array<{ id: number }>) => rows.map((row) => row.id);

async function run(sql: string, values: unknown[] = []): Promise<void> {
  const db = await getDb();
  await db.execute(sql, values);
}

async function one<T = Record<string, unknown>>(sql: string, values: unknown[] = []): Promise<T> {
  const db = await getDb();
  const rows = await db.select<T>(sql, values);
  return rows[0];
}

describe('session list, groups and themes on the sample catalogue', () => {
  sessionsHostForTests();

  it('lists the sessions outside the trash, newest first, with names and item counts', async () => {
    const rows = await getSessions();
    expect(ids(rows)).toEqual([2, 3, 1, 4, 5]);
    expect(rows[2]).toEqual({
      id: 1,
      name: 'Clase 39 - Grupo avanzado jueves',
      date: '2024-02-12 00:00:00',
      thematicName: 'La ternura',
      groupName: 'Grupo avanzado jueves',
      groupId: 4,
      tematicaId: 7,
      comentario: 'Trabajar la confianza y el contacto.',
      id_origen: 0,
      vista_local: 0,
      es_itunes: 0,
      cantidad_ejercicios: 7,
    });
    // A session without a theme: theme 0 has no row.
    expect(rows[0]).toMatchObject({ id: 2, thematicName: null, tematicaId: 0 });
    // A received session keeps its date text as it came.
    expect(rows[3]).toMatchObject({ id: 4, date: '2024-01-13', id_origen: 3310 });
  });

  it('numbers the trash flag, the group, the theme and each word in that order', async () => {
    const cases: Array<{
      search: string;
      options: SessionListOptions;
      values: unknown[];
      expected: number[];
    }> = [
      { search: '', options: {}, values: [0], expected: [2, 3, 1, 4, 5] },
      { search: '', options: { papelera: 1 }, values: [1], expected: [6] },
      { search: '', options: { groupId: 1 }, values: [0, 1], expected: [4, 5] },
      // A theme without a group takes the second place.
      { search: '', options: { tematicaId: 7 }, values: [0, 7], expected: [3, 1, 4] },
      { search: '', options: { groupId: 1, tematicaId: 7 }, values: [0, 1, 7], expected: [4] },
      {
        search: 'clase JUEVES',
        options: { tematicaId: 7 },
        values: [0, 7, '%clase%', '%JUEVES%'],
        expected: [1],
      },
      {
        search: 'del 2024',
        options: { tematicaId: 7 },
        values: [0, 7, '%del%', '%2024%'],
        expected: [3],
      },
      // Every word must occur, in any order and either case of A to Z.
      { search: '2024 sesión', options: {}, values: [0, '%2024%', '%sesión%'], expected: [2, 3] },
      // Every letter folds by Unicode's case rules, the accented ones too.
      { search: 'SESIÓN', options: {}, values: [0, '%SESIÓN%'], expected: [2, 3, 5] },
      // Accents still count.
      { search: 'sesion', options: {}, values: [0, '%sesion%'], expected: [] },
      // "_" stands for any one character.
      { search: '  sesi_n   2023 ', options: {}, values: [0, '%sesi_n%', '%2023%'], expected: [5] },
      { search: ' \t ', options: {}, values: [0], expected: [2, 3, 1, 4, 5] },
      {
        search: 'el',
        options: { papelera: 1, groupId: 1, tematicaId: 3 },
        values: [1, 1, 3, '%el%'],
        expected: [6],
      },
    ];
    for (const c of cases) {
      const label = JSON.stringify([c.search, c.options]);
      expect(sessionListQuery(c.search, c.options, true).values, label).toEqual(c.values);
      expect(ids(await getSessions(c.search, c.options)), label).toEqual(c.expected);
    }
  });

  it('finds names that start with accented capitals as shown, in lower and in upper case', async () => {
    const made = {
      nandu: await createSession('Ñandú walk', '2024-12-01', 2, 0, ''),
      alvaro: await createSession('Álvaro y la canción', '2024-12-02', 2, 0, ''),
      elan: await createSession('Élan mañanero', '2024-12-03', 2, 0, ''),
      cedilla: await createSession('Çirandá lúdica', '2024-12-04', 2, 0, ''),
    };
    const cases: Array<[string, number[]]> = [
      ['Ñandú walk', [made.nandu]],
      ['Álvaro y la canción', [made.alvaro]],
      ['Élan mañanero', [made.elan]],
      ['Çirandá lúdica', [made.cedilla]],
      ['Grupo avanzado', [1]], // ASCII only
    ];
    for (const [name, expected] of cases) {
      for (const typed of [name, name.toLowerCase(), name.toUpperCase()]) {
        expect(ids(await getSessions(typed)), typed).toEqual(expected);
      }
    }
    expect(ids(await getSessions('nandu'))).toEqual([]);
  });

  it('binds search words, so quotes and statement text in a word are only text', async () => {
    const id = await createSession("Clase de O'Brien", '2024-12-01', 2, 0, '');
    expect(ids(await getSessions("o'brien"))).toEqual([id]);
    expect(await getSessions("x'); DROP TABLE kir_clases; --")).toEqual([]);
    expect(ids(await getSessions())).toHaveLength(6);
  });

  it('still lists a session whose group or theme row is gone, with null names', async () => {
    await run('DELETE FROM kir_favoritos WHERE id = 7');
    await run('DELETE FROM kir_tipoclases WHERE id = 1');
    const rows = await getSessions('', { tematicaId: 7 });
    expect(ids(rows)).toEqual([3, 1, 4]);
    expect(rows[2]).toMatchObject({
      id: 4,
      thematicName: null,
      tematicaId: 7,
      groupName: null,
      groupId: 1,
    });
    expect(rows[1]).toMatchObject({ id: 1, thematicName: null, groupName: 'Grupo avanzado jueves' });
  });

  it('counts personal places only while their table exists', async () => {
    await addPersonalPlace(1, 8);
    await addPersonalPlace(1, 9);
    const count = async () => (await getSessions()).find((row) => row.id === 1)?.cantidad_ejercicios;
    expect(await count()).toBe(9);
    await run('DROP TABLE personal_temasclases');
    expect(await count()).toBe(7);
  });

  it('answers "SYNC_REQUIRED" when a session table is missing', async () => {
    await run('DROP TABLE kir_favoritos');
    await expect(getSessions()).rejects.toThrow('SYNC_REQUIRED');
    await expect(getUsedThematics()).rejects.toThrow('SYNC_REQUIRED');
    await expect(getAllThematics()).rejects.toThrow('SYNC_REQUIRED');
    expect((await getAllGroups()).length).toBe(5);
    await run('DROP TABLE kir_tipoclases');
    await expect(getUsedGroups()).rejects.toThrow('SYNC_REQUIRED');
    await expect(getAllGroups()).rejects.toThrow('SYNC_REQUIRED');
  });

  it('offers as used only the groups and themes of sessions outside the trash', async () => {
    // Group 3 and theme 3 are then used by the trashed session alone.
    await run('UPDATE kir_clases SET id_tipoclase = 3 WHERE id = 6');
    expect(await getUsedGroups()).toEqual([
      { id: 5, nombre: 'Adultos mayores' },
      { id: 4, nombre: 'Grupo avanzado jueves' },
      { id: 2, nombre: 'Grupo de iniciación' },
      { id: 1, nombre: 'Grupo regular martes' },
    ]);
    expect(ids(await getAllGroups())).toEqual([5, 4, 2, 1, 3]);
    expect(await getUsedThematics()).toEqual([{ id: 7, nombre: 'La ternura' }]);
    const themes = await getAllThematics();
    expect(themes.map((t) => t.nombre)).toEqual([
      'Contacto y vínculo',
      'El fluir',
      'El juego',
      'La alegría de vivir',
      'La identidad',
      'La ternura',
      'Los cuatro elementos',
      'Renovación',
    ]);
  });

  it('gives new groups and themes the next id, 1 on an empty table', async () => {
    await run('DELETE FROM kir_tipoclases');
    expect(await createGroup('Grupo nuevo')).toBe(1);
    expect(await createGroup('Grupo nuevo')).toBe(2);
    await renameGroup(2, 'Grupo renombrado');
    expect(await getAllGroups()).toEqual([
      { id: 1, nombre: 'Grupo nuevo' },
      { id: 2, nombre: 'Grupo renombrado' },
    ]);
    expect(await createThematic('Tema nueve')).toBe(9);
    await renameThematic(9, 'Agua');
    expect((await getAllThematics())[0]).toEqual({ id: 9, nombre: 'Agua' });
  });

  it('creates, edits, trashes and restores a session', async () => {
    const id = await createSession('Nueva', '2024-06-01', 2, 0, 'Objetivo');
    expect(id).toBe(7);
    expect(await one('SELECT * FROM kir_clases WHERE id = $1', [id])).toMatchObject({
      nombre: 'Nueva',
      fechaclase: '2024-06-01 00:00:00',
      id_tipoclase: 2,
      id_tematica: 0,
      comentario: 'Objetivo',
      papelera: 0,
      backup: 0,
      sincro: 0,
      sdoc: 0,
      id_origen: 0,
      vista_local: 0,
      es_itunes: 0,
    });
    await updateSession(id, 'Renombrada', '2024-06-02', 3, 4, 'Otro objetivo');
    await updateSessionObjective(id, 'Objetivo final');
    expect((await getSessions('renombrada'))[0]).toMatchObject({
      id,
      date: '2024-06-02 00:00:00',
      groupId: 3,
      groupName: 'Taller intensivo',
      tematicaId: 4,
      thematicName: 'Renovación',
      comentario: 'Objetivo final',
    });

    await setSessionTrash(1, 1);
    expect(ids(await getSessions('', { papelera: 1 }))).toEqual([1, 6]);
    const items = await one<{ n: number }>(
      'SELECT COUNT(*) AS n FROM kir_temasclases WHERE id_clase = 1',
    );
    expect(items.n).toBe(7);
    await setSessionTrash(1, 0);
    expect(ids(await getSessions('', { papelera: 1 }))).toEqual([6]);
  });

  it('marks a session as viewed once', async () => {
    await run('UPDATE kir_clases SET vista_local = NULL WHERE id = 5');
    for (const id of [4, 4, 5]) await markSessionAsViewed(id);
    const rows = await getSessions();
    expect(rows.filter((row) => row.vista_local === 1).map((row) => row.id).sort()).toEqual([4, 5]);
  });

  it('never gives two overlapping creations the same id', async () => {
    const sessions = await Promise.all([
      createSession('A', '2024-07-01', 1, 0, ''),
      createSession('B', '2024-07-02', 1, 0, ''),
      duplicateSession(2),
      createSession('C', '2024-07-03', 1, 0, ''),
    ]);
    expect(sessions).toEqual([7, 8, 9, 10]);
    const groups = await Promise.all([createGroup('G1'), createGroup('G2'), createGroup('G3')]);
    expect(groups).toEqual([6, 7, 8]);
    const themes = await Promise.all([createThematic('T1'), createThematic('T2')]);
    expect(themes).toEqual([9, 10]);
    expect((await getSessions()).length).toBe(9);
  });
});
