// The catalogue editing data through the real SQL bridge and host commands of the headless host,
// on the migrated small sample catalogue (a fresh copy for each test).
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import { setMusicBasePath } from '../music/musicPaths';
import { sessionsHostForTests } from '../sessions/data/testSupport';
import { run, sql } from '../sessions/uiTestSupport';
import {
  createEjercicio,
  createLookupValue,
  createProcedencia,
  deleteSongWithFile,
  deleteTema,
  getLookupValues,
  getOrCreateTeoria,
  getProcedencias,
  getSessionsUsingTema,
  renameLookupValue,
  renameProcedencia,
  syncTemaEjercicios,
  updateTema,
  type LookupTable,
} from './editSong';

type Row = Record<string, unknown>;

const linksOf = (songId: number) =>
  sql<{ id: number; id_ejercicio: number; id_teoria: number; subido: number; colortema: number; filtroduplicados: number }>(
    'SELECT id, id_ejercicio, id_teoria, subido, colortema, filtroduplicados FROM kir_temasejercicios_esp WHERE id_tema = $1 ORDER BY id',
    [songId],
  );
const maxOf = async (table: string, column = 'id') =>
  Number((await sql<{ m: number }>(`SELECT COALESCE(MAX(${column}), 0) AS m FROM ${table}`))[0].m);

describe('catalogue editing data', () => {
  const env = sessionsHostForTests();

  /** A song of the sample catalogue, the exercises it serves, and two exercises it does not serve. */
  async function songAndExercises() {
    const [song] = await sql<{ id_tema: number }>('SELECT id_tema FROM kir_temasejercicios_esp ORDER BY id LIMIT 1');
    const current = (
      await sql<{ id_ejercicio: number }>('SELECT id_ejercicio FROM kir_temasejercicios_esp WHERE id_tema = $1 ORDER BY id', [song.id_tema])
    ).map((r) => r.id_ejercicio);
    const others = await sql<{ id: number; nombre: string }>(
      `SELECT id, nombre FROM kir_ejercicios_esp
        WHERE id NOT IN (SELECT id_ejercicio FROM kir_temasejercicios_esp WHERE id_tema = $1)
        ORDER BY id LIMIT 2`,
      [song.id_tema],
    );
    return { songId: song.id_tema, current, others };
  }

  it('syncTemaEjercicios: removes and adds links, skips an existing one without using an id, writes nothing for equal lists', async () => {
    const { songId, current, others } = await songAndExercises();
    const [a, b] = others;
    // Exercise a and a theory get one name of their own, so that a's new link takes that theory.
    const theoryId = (await maxOf('teo_teoria_esp')) + 100;

    const cases: Array<{
      name: string;
      before?: () => Promise<void>;
      old: number[];
      next: number[];
      expected: (top: number) => Array<{ id_ejercicio: number; id?: number; id_teoria?: number }>;
      writes?: number;
    }> = [
      {
        name: 'equal lists, in another order, write nothing',
        old: current,
        next: [...current].reverse(),
        expected: () => current.map((id) => ({ id_ejercicio: id })),
        writes: 0,
      },
      {
        name: 'the exercises replaced by two new ones, numbered from the largest id',
        old: current,
        next: [a.id, b.id],
        expected: (top) => [
          { id_ejercicio: a.id, id: top + 1, id_teoria: theoryId },
          { id_ejercicio: b.id, id: top + 2, id_teoria: 0 },
        ],
      },
      {
        name: 'an added exercise whose link already exists is skipped; the next one takes its id',
        // The link of b exists although the old list does not name it.
        before: () =>
          run(
            `INSERT INTO kir_temasejercicios_esp (id, id_tema, id_ejercicio, id_teoria, colortema, subido, filtroduplicados)
             VALUES ((SELECT MAX(id) + 1 FROM kir_temasejercicios_esp), $1, $2, 0, 2, 1, 0)`,
            [songId, b.id],
          ),
        old: current,
        next: [...current, b.id, a.id],
        expected: (top) => [
          ...current.map((id) => ({ id_ejercicio: id })),
          { id_ejercicio: b.id, id: top },
          { id_ejercicio: a.id, id: top + 1, id_teoria: theoryId },
        ],
      },
    ];

    for (const c of cases) {
      await env.reset();
      await run(`UPDATE kir_ejercicios_esp SET nombre = 'Qqz ejercicio nuevo' WHERE id = $1`, [a.id]);
      await run(`INSERT INTO teo_teoria_esp (id, id_tbl, nombreejercicio) VALUES ($1, $1, 'Qqz ejercicio nuevo')`, [theoryId]);
      // Exercise b gets an empty name: its link takes no theory.
      await run(`UPDATE kir_ejercicios_esp SET nombre = '' WHERE id = $1`, [b.id]);
      await c.before?.();
      const top = await maxOf('kir_temasejercicios_esp');
      const executes = env.counted.count('execute');
      await syncTemaEjercicios(songId, c.old, c.next);
      if (c.writes !== undefined) expect(env.counted.count('execute') - executes, c.name).toBe(c.writes);
      const links = await linksOf(songId);
      expect(links.map((l) => l.id_ejercicio), c.name).toEqual(c.expected(top).map((e) => e.id_ejercicio));
      for (const want of c.expected(top)) {
        const link = links.find((l) => l.id_ejercicio === want.id_ejercicio)!;
        if (want.id !== undefined) expect(link.id, `${c.name}: id`).toBe(want.id);
        if (want.id_teoria !== undefined) {
          expect(link.id_teoria, `${c.name}: theory`).toBe(want.id_teoria);
          expect([link.subido, link.colortema, link.filtroduplicados], `${c.name}: new link`).toEqual([0, 0, 0]);
        }
      }
    }
  });

  it('getOrCreateTeoria: exact before containing, full Unicode upper case on both sides, 0 when nothing matches', async () => {
    const base = (await maxOf('teo_teoria_esp')) + 1;
    const theories: Array<[number, string]> = [
      [base, 'Qqz danza del agua lenta'],
      [base + 1, 'Qqz danza del agua'],
      [base + 2, 'QQZ MÚSICA SUAVE'],
      [base + 3, 'Qqz año nuevo'],
      [base + 4, 'Qqz straße'],
      [base + 5, 'QQZ İSTANBUL'],
      [base + 6, 'Qqz ISPARTA'],
      // Stored decomposed: U and the combining acute accent.
      [base + 7, 'Qqz cancio\u0301n'],
      [base + 8, 'Qqz 100% al_fin'],
    ];
    for (const [id, name] of theories) {
      await run('INSERT INTO teo_teoria_esp (id, id_tbl, nombreejercicio) VALUES ($1, $1, $2)', [id, name]);
    }
    const before = await sql('SELECT COUNT(*) AS n FROM teo_teoria_esp');
    const cases: Array<[string, string, number]> = [
      ['the exact name wins over a row that contains it', 'Qqz danza del agua', base + 1],
      ['other ASCII letter case still matches exactly', 'qqz DANZA del agua', base + 1],
      ['without an exact match, the first containing row', 'danza del agua lenta', base],
      ['lower-case accented letters match a stored upper-case name', 'Qqz música suave', base + 2],
      ['the same accented name in capitals', 'QQZ MÚSICA SUAVE', base + 2],
      ['ñ in another case', 'QQZ AÑO NUEVO', base + 3],
      ['ß matches SS', 'QQZ STRASSE', base + 4],
      ['a containing match by the upper-cased form', 'qqz mús', base + 2],
      ['the dotted capital İ matches itself in any case around it', 'qqz İstanbul', base + 5],
      ['a plain i upper-cases to I, not to the dotted İ', 'qqz istanbul', 0],
      ['the dotless ı upper-cases to I', 'qqz ısparta', base + 6],
      ['a composed name matches one stored decomposed', 'QQZ CANCIÓN', base + 7],
      ['a decomposed name matches the same', 'qqz cancio\u0301n', base + 7],
      ['a percent sign in the name acts as a wildcard', 'qqz 100%fin', base + 8],
      ['an underscore stands for one character', 'z 100% al_fi', base + 8],
      ['other regular-expression characters are plain text', 'qqz 100.', 0],
      ['nothing found gives 0', 'Qqz nada parecido', 0],
    ];
    for (const [name, typed, expected] of cases) expect(await getOrCreateTeoria(typed), name).toBe(expected);
    expect(await sql('SELECT COUNT(*) AS n FROM teo_teoria_esp')).toEqual(before);
  });

  it('createProcedencia: keys on an empty and a filled table, hidden collections counting, two at once apart', async () => {
    await run('DELETE FROM kir_procedencias');
    expect(await createProcedencia('  Primera  ')).toBe(1);
    expect(await sql('SELECT id, id_nuevo, nombre, filtrada FROM kir_procedencias')).toEqual([
      { id: 1, id_nuevo: 1, nombre: 'Primera', filtrada: 1 },
    ]);

    // The hidden collection holds the largest number, another the largest own key.
    await run(`INSERT INTO kir_procedencias (id, id_nuevo, nombre, filtrada) VALUES (5, 40, 'Oculta', 0), (9, 7, 'Visible', NULL)`);
    expect(await createProcedencia('Segunda')).toBe(41);
    expect(await sql(`SELECT id, id_nuevo FROM kir_procedencias WHERE nombre = 'Segunda'`)).toEqual([{ id: 10, id_nuevo: 41 }]);
    expect((await getProcedencias()).map((p) => p.nombre)).toEqual(['Primera', 'Segunda', 'Visible']);

    // Started together: each reads its keys after the other's insert.
    const both = await Promise.all([createProcedencia('Tercera'), createProcedencia('Cuarta')]);
    expect(both).toEqual([42, 43]);
    expect(await sql(`SELECT id FROM kir_procedencias WHERE nombre IN ('Tercera', 'Cuarta') ORDER BY id`)).toEqual([
      { id: 11 },
      { id: 12 },
    ]);

    await renameProcedencia(41, '  Renombrada ');
    expect(await sql('SELECT id, nombre FROM kir_procedencias WHERE id_nuevo = 41')).toEqual([{ id: 10, nombre: 'Renombrada' }]);
  });

  it('creates and renames lookup values and exercises trimmed, with the next keys, also when started together', async () => {
    const tables: LookupTable[] = ['kir_interpretes', 'kir_idiomas', 'kir_lineas1', 'kir_lineas2'];
    for (const table of tables) {
      const top = await maxOf(table);
      const ids = await Promise.all([createLookupValue(table, ' Nuevo A '), createLookupValue(table, 'Nuevo B')]);
      expect(ids, table).toEqual([top + 1, top + 2]);
      await renameLookupValue(table, ids[1], '  Otro nombre  ');
      expect(await sql(`SELECT nombre FROM ${table} WHERE id >= $1 ORDER BY id`, [top + 1]), table).toEqual([
        { nombre: 'Nuevo A' },
        { nombre: 'Otro nombre' },
      ]);
    }
    const top = await maxOf('kir_ejercicios_esp');
    const [first, second] = await Promise.all([createEjercicio('  Caminar juntos ', 2, 3), createEjercicio('Girar', 1, 1)]);
    expect([first, second]).toEqual([top + 1, top + 2]);
    expect(await sql('SELECT nombre, id_tipoejercicio, id_procedencia, filtroduplicados FROM kir_ejercicios_esp WHERE id = $1', [first])).toEqual([
      { nombre: 'Caminar juntos', id_tipoejercicio: 2, id_procedencia: 3, filtroduplicados: 0 },
    ]);
  });

  it('refuses every table name other than the four lookup tables', async () => {
    const before = await sql('SELECT COUNT(*) AS n FROM kir_temas');
    for (const table of ['kir_temas', 'kir_interpretes; DROP TABLE kir_temas', '', 'KIR_INTERPRETES']) {
      await expect(createLookupValue(table as LookupTable, 'x'), table).rejects.toThrow(/tabla de valores no permitida/);
      await expect(renameLookupValue(table as LookupTable, 1, 'x'), table).rejects.toThrow(/tabla de valores no permitida/);
      await expect(getLookupValues(table as LookupTable), table).rejects.toThrow(/tabla de valores no permitida/);
    }
    expect(await sql('SELECT COUNT(*) AS n FROM kir_temas')).toEqual(before);
  });

  it('updateTema writes the seven columns as given; getSessionsUsingTema lists each session once, newest first', async () => {
    const [song] = await sql<{ id: number }>('SELECT id FROM kir_temas ORDER BY id LIMIT 1');
    await updateTema(song.id, {
      nombre: 'Nuevo nombre',
      id_interprete: 2,
      id_procedencia: 3,
      id_idioma: 1,
      info_archivo: null,
      id_linea1: null,
      id_linea2: 4,
    });
    expect(
      await sql('SELECT nombre, id_interprete, id_procedencia, id_idioma, info_archivo, id_linea1, id_linea2 FROM kir_temas WHERE id = $1', [song.id]),
    ).toEqual([{ nombre: 'Nuevo nombre', id_interprete: 2, id_procedencia: 3, id_idioma: 1, info_archivo: null, id_linea1: null, id_linea2: 4 }]);

    const sessions = await sql<{ id: number }>('SELECT id FROM kir_clases ORDER BY id LIMIT 3');
    const dates = ['2023-01-05 00:00:00', '2024-06-01 00:00:00', '2022-12-31 00:00:00'];
    for (const [i, s] of sessions.entries()) {
      await run('UPDATE kir_clases SET fechaclase = $1 WHERE id = $2', [dates[i], s.id]);
      await run(
        `INSERT INTO kir_temasclases (id_clase, id_tema, id_ejercicio, orden) VALUES ($1, $2, 0, 900), ($1, $2, 0, 901)`,
        [s.id, song.id],
      );
    }
    const using = await getSessionsUsingTema(song.id);
    const ours = using.filter((u) => sessions.some((s) => s.id === u.id_clase));
    expect(ours.map((u) => [u.id_clase, u.fecha])).toEqual([
      [sessions[1].id, dates[1]],
      [sessions[0].id, dates[0]],
      [sessions[2].id, dates[2]],
    ]);
    expect(new Set(using.map((u) => u.id_clase)).size).toBe(using.length);
  });

  it('deleteTema removes the items in every session, then the links, then the song', async () => {
    const [song] = await sql<{ id_tema: number }>('SELECT id_tema FROM kir_temasejercicios_esp ORDER BY id LIMIT 1');
    const sessions = await sql<{ id: number }>('SELECT id FROM kir_clases ORDER BY id LIMIT 3');
    for (const s of sessions) {
      await run('INSERT INTO kir_temasclases (id_clase, id_tema, id_ejercicio, orden) VALUES ($1, $2, 0, 900)', [s.id, song.id_tema]);
    }
    await run('CREATE TABLE borrados (tabla TEXT)');
    for (const table of ['kir_temasclases', 'kir_temasejercicios_esp', 'kir_temas']) {
      await run(`CREATE TRIGGER log_${table} AFTER DELETE ON ${table} BEGIN INSERT INTO borrados VALUES ('${table}'); END`);
    }
    await deleteTema(song.id_tema);
    const log = (await sql<{ tabla: string }>('SELECT tabla FROM borrados ORDER BY rowid')).map((r) => r.tabla);
    const firstOf = (table: string) => log.indexOf(table);
    expect(log.filter((t) => t === 'kir_temasclases').length).toBeGreaterThanOrEqual(3);
    expect(firstOf('kir_temasclases')).toBe(0);
    expect(log.lastIndexOf('kir_temasclases')).toBeLessThan(firstOf('kir_temasejercicios_esp'));
    expect(log.lastIndexOf('kir_temasejercicios_esp')).toBeLessThan(firstOf('kir_temas'));
    expect(log.at(-1)).toBe('kir_temas');
    for (const [table, column] of [
      ['kir_temasclases', 'id_tema'],
      ['kir_temasejercicios_esp', 'id_tema'],
      ['kir_temas', 'id'],
    ]) {
      expect(await sql(`SELECT 1 FROM ${table} WHERE ${column} = $1`, [song.id_tema]), table).toEqual([]);
    }
  });

  it('deletes a song file only below the music root and only when no other song names it', async () => {
    const dataDir = env.counted.host.dataDir;
    const root = join(dataDir, 'Musica');
    const outsideFile = join(dataDir, 'fuera.mp3');
    mkdirSync(join(root, 'P1'), { recursive: true });
    const songs = await sql<{ id: number }>('SELECT id FROM kir_temas ORDER BY id LIMIT 2');
    const [song, other] = songs.map((s) => s.id);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);

    const cases: Array<{
      name: string;
      location: string;
      withRoot?: boolean;
      shared?: boolean;
      file: string | null;
      outcome: string;
      removed: boolean;
    }> = [
      { name: 'inside the root', location: 'P1\\dentro.mp3', file: join(root, 'P1', 'dentro.mp3'), outcome: 'deleted', removed: true },
      { name: 'absolute, inside the root', location: join(root, 'P1', 'abs.mp3'), file: join(root, 'P1', 'abs.mp3'), outcome: 'deleted', removed: true },
      { name: 'climbing out with ".."', location: 'P1\\..\\..\\fuera.mp3', file: outsideFile, outcome: 'outside-root', removed: false },
      { name: 'absolute, outside the root', location: outsideFile, file: outsideFile, outcome: 'outside-root', removed: false },
      { name: 'absolute, climbing out of the root', location: `${root}/P1/../../fuera.mp3`, file: outsideFile, outcome: 'outside-root', removed: false },
      { name: 'the root itself', location: root, file: null, outcome: 'outside-root', removed: false },
      { name: 'shared with another song', location: 'P1/compartido.mp3', shared: true, file: join(root, 'P1', 'compartido.mp3'), outcome: 'shared', removed: false },
      { name: 'an empty location', location: '  ', file: null, outcome: 'no-location', removed: false },
      { name: 'no music root', location: 'P1\\sinraiz.mp3', withRoot: false, file: join(root, 'P1', 'sinraiz.mp3'), outcome: 'no-root', removed: false },
    ];

    for (const c of cases) {
      await env.reset();
      await setMusicBasePath(c.withRoot === false ? (null as unknown as string) : root);
      if (c.file) writeFileSync(c.file, 'ID3');
      await run('UPDATE kir_temas SET ubicacion = $1 WHERE id = $2', [c.location, song]);
      // The other song names the location with the other slash and letter case.
      if (c.shared) await run('UPDATE kir_temas SET ubicacion = $1 WHERE id = $2', ['p1\\COMPARTIDO.mp3', other]);
      const commands = () => env.counted.calls.filter((call) => call.channel === 'invoke').length;
      const before = commands();
      expect(await deleteSongWithFile({ id: song, ubicacion: c.location }), c.name).toBe(c.outcome);
      expect(await sql('SELECT 1 FROM kir_temas WHERE id = $1', [song]), c.name).toEqual([]);
      if (c.file) expect(existsSync(c.file), c.name).toBe(!c.removed);
      if (c.outcome !== 'deleted') expect(commands() - before, `${c.name}: no host command`).toBe(0);
    }
    expect(existsSync(outsideFile)).toBe(true);
    warn.mockRestore();
  });

  it('a file that cannot be removed still leaves the song deleted, with a warning', async () => {
    const root = join(env.counted.host.dataDir, 'Musica2');
    mkdirSync(root, { recursive: true });
    await setMusicBasePath(root);
    const [song] = await sql<{ id: number }>('SELECT id FROM kir_temas ORDER BY id LIMIT 1');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    // No such file: the host command fails.
    expect(await deleteSongWithFile({ id: song.id, ubicacion: 'P9\\no-existe.mp3' })).toBe('failed');
    expect(warn.mock.calls.some((args: Row[]) => String(args[0]) === '[DeleteSongModal] No se pudo borrar el archivo:')).toBe(true);
    expect(await sql('SELECT 1 FROM kir_temas WHERE id = $1', [song.id])).toEqual([]);
    warn.mockRestore();
  });
});
