import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { generateCatalogue } from '../../tools/catalogue/generate';
import { getDb } from '../db';
import { appDbPath, removeAppDb, countedHostForTests } from '../db/testSupport';
import {
  fixFiltroduplicados,
  getMusicByColortema,
  getMusicByTemaId,
  getMusicExerciseCounts,
  getMusicFiltered,
  getMusicFilteredPage,
  getMusicPalabrasGeneradoras,
  getMusicWithSearch,
  SYNC_REQUIRED,
  updateColortema,
  updateTemaUbicacion,
} from './musicQueries';
import { CATALOGUE_FIXTURE, MUSIC_ITEM_FIELDS, VISIBLE_ORDER, writeFixture } from './testFixtures';
import type { MusicFilters, MusicItem } from './types';

const links = (rows: MusicItem[]) => rows.map((row) => row.id_tema_ejercicio);

describe('catalogue music queries on a fixture catalogue', () => {
  const counted = countedHostForTests();
  beforeEach(async () => {
    await writeFixture(counted.host, CATALOGUE_FIXTURE);
  });

  it('builds the 27 fields of each row from the joins', async () => {
    const rows = await getMusicFiltered();
    for (const row of rows) expect(Object.keys(row)).toEqual(MUSIC_ITEM_FIELDS);
    const byLink = new Map(rows.map((row) => [row.id_tema_ejercicio, row]));

    // No performer, language, lines or collection row; the exercise row wins over the theory.
    expect(byLink.get(105)).toEqual({
      id: 4,
      nombre: 'Río',
      duracion: '05:00',
      ubicacion: 'P77\\rio.mp3',
      numeracioncarpeta: 4,
      info_archivo: null,
      id_idioma: null,
      id_interprete: null,
      id_procedencia: 77,
      id_linea1: null,
      id_linea2: null,
      colortema: 2,
      id_tema_ejercicio: 105,
      id_teoria: 6,
      filtroduplicados: 0,
      ejercicio: 'Respiración',
      nombre_ejercicio: 'Respiración',
      interprete: null,
      idioma: null,
      linea1: null,
      linea2: null,
      linea: ' - ',
      procedencia: null,
      id_ejercicio: 1,
      caracteristicasubjetiva: null,
      id_tipoejercicio: 2,
      info: 'Sentados en ronda',
    });
    // No exercise row: the theory's exercise name, the smallest of the two rows of its id.
    expect(byLink.get(107)).toMatchObject({
      id: 6,
      ejercicio: 'Balanceo',
      nombre_ejercicio: 'Balanceo',
      id_teoria: 5,
      id_ejercicio: 999,
      id_tipoejercicio: null,
      info: null,
      interprete: 'Los Tigres',
      idioma: 'Español',
      linea1: 'Afectividad',
      linea2: 'Rítmica',
      linea: 'Afectividad - Rítmica',
      procedencia: 'Colección Diez',
      duracion: '01:00:05',
    });
    // Neither exercise row nor theory.
    expect(byLink.get(108)).toMatchObject({ ejercicio: 'Sin Ejercicio', nombre_ejercicio: 'Sin Ejercicio' });
    // A missing line 2 counts as empty text in `linea`; a NULL filtrada collection is offered.
    expect(byLink.get(104)).toMatchObject({
      interprete: "Sinéad O'Brien",
      idioma: 'Portugués',
      linea: 'Afectividad - ',
      linea2: null,
      procedencia: 'Colección Abierta',
      colortema: 3,
    });
    // A NULL duplicate mark counts as shown.
    expect(byLink.get(109)).toMatchObject({ nombre: 'Eco', filtroduplicados: null, ejercicio: 'Tango' });
  });

  it('lists visible rows, one per link, in byte order of exercise then title', async () => {
    const rows = await getMusicFiltered();
    expect(links(rows)).toEqual(VISIBLE_ORDER);
    // A song with two links gives two rows with the same id.
    expect(rows.filter((row) => row.id === 1).map((row) => row.id_tema_ejercicio)).toEqual([102, 101]);
    // A theory id with two rows gives one row.
    expect(rows.filter((row) => row.id === 6)).toHaveLength(1);
    // Hidden collection (song 2), hidden duplicate (song 5) and unlinked song (9) are not listed.
    expect(rows.some((row) => [2, 5, 9].includes(row.id))).toBe(false);
  });

  it.each<[string, MusicFilters, number[]]>([
    ['no collection list', {}, VISIBLE_ORDER],
    ['an empty collection list', { kir_procedencias: [] }, VISIBLE_ORDER],
    ['a collection by its id_nuevo, not its id', { kir_procedencias: [10] }, [102, 107, 101, 108, 110, 111]],
    ['a record, by its id_nuevo', { kir_procedencias: [{ id: 1, id_nuevo: 10 }] }, [102, 107, 101, 108, 110, 111]],
    ['a record without id_nuevo, by its id', { kir_procedencias: [{ id: 30 }] }, [104, 109, 112]],
    ['a record with a null id_nuevo, by its id', { kir_procedencias: [{ id: 30, id_nuevo: null }] }, [104, 109, 112]],
    ['two collections', { kir_procedencias: [10, 30] }, [102, 104, 107, 101, 109, 112, 108, 110, 111]],
    ['a number without a collection row', { kir_procedencias: [77] }, [105]],
    ['a hidden collection', { kir_procedencias: [20] }, []],
  ])('getMusicFiltered with %s', async (_name, filters, expected) => {
    expect(links(await getMusicFiltered(filters))).toEqual(expected);
  });

  it.each<[string, string, MusicFilters, number[]]>([
    ['a title word', 'piedra', {}, [108]],
    ['white space and upper case', '  luna   LLENA ', {}, [102, 101]],
    ['title and performer words', 'luna mercedes', {}, [102, 101]],
    ['a second word in none of the song columns', 'luna tigres', {}, []],
    ['a performer', 'tigres', {}, [107, 108, 110, 111]],
    ['a performer with a quote', "o'brien", {}, [104]],
    ['an exercise name, row by row', 'respir', {}, [101, 105]],
    ['the theory exercise name', 'balanceo', {}, [107]],
    ['a theory name that is not the smallest of its id', 'caminar', {}, []],
    ['a line 1 name', 'afectiv', {}, [104, 107, 112]],
    ['a line 2 name with an upper-case accented letter', 'RÍTMICA', {}, [107]],
    ['the file information', 'vivo', {}, [102, 101]],
    ['a collection name', 'abierta', {}, [104, 109, 112]],
    ['a language name', 'PORTUGUÉS', {}, [104]],
    // Stored "Ñandú" and "ñandú" and the typed word are folded alike.
    ['an accented word against stored upper and lower case', 'ÑANDÚ', {}, [102, 101, 109, 112, 110, 111]],
    ['accents still count', 'nandu', {}, []],
    ['digits and "%" match any text holding the digits', '100%', {}, [102, 107, 101]],
    ['"_" keeps its one-character meaning', 'p_edra', {}, [108]],
    ['a word within a collection', 'luna', { kir_procedencias: [10] }, [102, 101]],
    ['a word outside the chosen collection', 'luna', { kir_procedencias: [30] }, []],
    ['a blank text within a collection', '   ', { kir_procedencias: [30] }, [104, 109, 112]],
    ['a theory name where the exercise name is shown', 'sola', {}, [105]],
    ['a hidden duplicate', 'viento', {}, []],
    ['a song of a hidden collection', 'sinéad', {}, [104]],
  ])('getMusicWithSearch finds %s', async (_name, text, filters, expected) => {
    expect(links(await getMusicWithSearch(text, filters))).toEqual(expected);
  });

  it('finds performers and titles that start with accented capitals as shown, in lower and in upper case', async () => {
    const db = await getDb();
    await db.execute(`INSERT INTO kir_interpretes VALUES (20, 'Álvaro Medina'), (21, 'Grupo Ñandutí')`);
    await db.execute(`INSERT INTO kir_temas VALUES
      (30, 'Élan de mañana', '03:00', 'P10\\e.mp3', 30, NULL, 1, 20, 10, 1, 1, 0),
      (31, 'Çirandá lúdica', '03:00', 'P10\\c.mp3', 31, NULL, 1, 21, 10, 1, 1, 0),
      (32, 'Ñandutí azul', '03:00', 'P10\\n.mp3', 32, NULL, 1, 3, 10, 1, 1, 0)`);
    await db.execute(`INSERT INTO kir_temasejercicios_esp VALUES
      (130, 30, 4, 0, 0, NULL, 1, 0), (131, 31, 4, 0, 0, NULL, 1, 0), (132, 32, 4, 0, 0, NULL, 1, 0)`);
    const cases: Array<[string, number[]]> = [
      ['Álvaro Medina', [130]],
      ['Grupo Ñandutí', [131]],
      ['Ñandutí', [131, 132]],
      ['Élan de mañana', [130]],
      ['Çirandá lúdica', [131]],
      ['Luna llena', [102, 101]], // ASCII only
    ];
    for (const [name, expected] of cases) {
      for (const typed of [name, name.toLowerCase(), name.toUpperCase()]) {
        expect(links(await getMusicWithSearch(typed)), typed).toEqual(expected);
      }
    }
    // Accents still count.
    for (const typed of ['alvaro', 'nanduti', 'Cirandá', 'elan']) {
      expect(await getMusicWithSearch(typed), typed).toEqual([]);
    }
  });

  it.each([
    "'; DROP TABLE kir_temas; --",
    "x' OR '1'='1",
    'luna"); DELETE FROM kir_temasejercicios_esp; --',
    '%',
  ])('a search of %s reaches the database as values only', async (text) => {
    const found = await getMusicWithSearch(text);
    if (text === '%') expect(links(found)).toEqual(VISIBLE_ORDER);
    else expect(found).toEqual([]);
    const db = await getDb();
    const [counts] = await db.select<{ temas: number; vinculos: number }>(
      'SELECT (SELECT COUNT(*) FROM kir_temas) AS temas, (SELECT COUNT(*) FROM kir_temasejercicios_esp) AS vinculos',
    );
    expect(counts).toEqual({ temas: 11, vinculos: 12 });
  });

  it.each<[string, number[], number[]]>([
    ['the star filter', [1, 3], [104, 101, 108]],
    ['the heart filter', [2, 3], [104, 105, 111]],
    ['both marks', [3], [104]],
    ['unmarked links', [0], [102, 107, 109, 112, 110]],
    ['no mark condition', [], VISIBLE_ORDER],
  ])('getMusicByColortema for %s', async (_name, values, expected) => {
    expect(links(await getMusicByColortema(values))).toEqual(expected);
  });

  it('keeps marks per link and answers every row of a song, hidden or not', async () => {
    await updateColortema(102, 2);
    const song = await getMusicByTemaId(1);
    expect(song.map((row) => [row.id_tema_ejercicio, row.colortema]).sort()).toEqual([
      [101, 1],
      [102, 2],
    ]);
    expect(links(await getMusicByTemaId(5))).toEqual([106]);
    expect((await getMusicByTemaId(5))[0].filtroduplicados).toBe(1);
    expect(links(await getMusicByTemaId(2))).toEqual([103]);
    expect(await getMusicByTemaId(9)).toEqual([]);
  });

  it('stores a new location as a value', async () => {
    await updateTemaUbicacion(7, "P30\\O'Brien - Piedra.mp3");
    expect((await getMusicByTemaId(7))[0].ubicacion).toBe("P30\\O'Brien - Piedra.mp3");
    expect((await getMusicByTemaId(1))[0].ubicacion).toBe('P10\\luna.mp3');
  });

  it('answers the generative words of a theory sorted by name', async () => {
    expect(await getMusicPalabrasGeneradoras(5)).toEqual(['Encuentro', 'alegría', 'vitalidad']);
    expect(await getMusicPalabrasGeneradoras(6)).toEqual(['calma']);
    expect(await getMusicPalabrasGeneradoras(42)).toEqual([]);
    const db = await getDb();
    await db.execute('DROP TABLE teo_palabras_esp');
    expect(await getMusicPalabrasGeneradoras(5)).toEqual([]);
  });

  const FILTERED_TABLES = [
    'kir_temas',
    'kir_temasejercicios_esp',
    'teo_teoria_esp',
    'teo_teoria_tipos_esp',
    'kir_idiomas',
    'kir_interpretes',
    'kir_lineas1',
    'kir_lineas2',
    'kir_procedencias',
  ];
  const COLORTEMA_TABLES = [
    'kir_temas',
    'kir_temasejercicios_esp',
    'kir_ejercicios_esp',
    'kir_interpretes',
    'kir_lineas1',
    'kir_lineas2',
    'kir_procedencias',
    'kir_idiomas',
  ];
  const operations: Array<[string, () => Promise<unknown>, string[]]> = [
    ['getMusicFiltered', () => getMusicFiltered(), FILTERED_TABLES],
    ['getMusicExerciseCounts', () => getMusicExerciseCounts(), FILTERED_TABLES],
    ['getMusicFilteredPage', () => getMusicFilteredPage({ limit: 5 }), FILTERED_TABLES],
    ['getMusicWithSearch', () => getMusicWithSearch('luna'), [...FILTERED_TABLES, 'kir_ejercicios_esp']],
    ['getMusicByColortema', () => getMusicByColortema([1]), COLORTEMA_TABLES],
  ];
  const missingTableCases = operations.flatMap(([name, run, tables]) =>
    tables.map((table) => [name, table, run] as const),
  );

  it.each(missingTableCases)('%s without %s fails with SYNC_REQUIRED', async (_name, table, run) => {
    const db = await getDb();
    await db.execute(`DROP TABLE ${table}`);
    await expect(run()).rejects.toMatchObject({ message: SYNC_REQUIRED });
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ['getMusicFiltered', () => getMusicFiltered(), 'kir_ejercicios_esp'],
    ['getMusicByColortema', () => getMusicByColortema([1]), 'teo_teoria_esp'],
  ])('%s with the untested table %s missing fails with the database error', async (_name, run, table) => {
    const db = await getDb();
    await db.execute(`DROP TABLE ${table}`);
    await expect(run()).rejects.toBe(`no such table: ${table}`);
  });

  it('answers a blank search without collections at once, before any table test', async () => {
    await removeAppDb(counted.host); // no catalogue at all
    const before = counted.calls.length;
    expect(await getMusicWithSearch('')).toEqual([]);
    expect(await getMusicWithSearch(' \t\n ', { kir_procedencias: [] })).toEqual([]);
    expect(counted.calls.length).toBe(before);
    await expect(getMusicWithSearch('luna')).rejects.toMatchObject({ message: SYNC_REQUIRED });
    await expect(getMusicFiltered()).rejects.toMatchObject({ message: SYNC_REQUIRED });
  });
});

// Songs for the duplicate marking: [id, title, performer, duration, mark], links [song, exercise].
type Song = [number, string | null, number | null, string | null, number | null];
type Link = [number, number];

function duplicateFixture(songs: Song[], songLinks: Link[]): string[] {
  const statements = [
    `CREATE TABLE kir_temas (id INTEGER PRIMARY KEY, nombre TEXT, duracion TEXT, id_interprete INTEGER,
       filtroduplicados INTEGER)`,
    'CREATE TABLE kir_temasejercicios_esp (id INTEGER PRIMARY KEY, id_tema INTEGER, id_ejercicio INTEGER)',
  ];
  const text = (value: string | null) => (value === null ? 'NULL' : `'${value}'`);
  const num = (value: number | null) => (value === null ? 'NULL' : String(value));
  for (const [id, nombre, interprete, duracion, mark] of songs) {
    statements.push(
      `INSERT INTO kir_temas VALUES (${id}, ${text(nombre)}, ${text(duracion)}, ${num(interprete)}, ${num(mark)})`,
    );
  }
  songLinks.forEach(([tema, ejercicio], i) => {
    statements.push(`INSERT INTO kir_temasejercicios_esp VALUES (${i + 1}, ${tema}, ${ejercicio})`);
  });
  return statements;
}

describe('duplicate marking', () => {
  const counted = countedHostForTests();

  // Each case: songs, links, the answer, and the marks afterwards by song id.
  it.each<[string, Song[], Link[], number, Record<number, number | null>]>([
    [
      'one group: the higher id is marked',
      [[1, 'Luna', 1, '03:00', 0], [2, 'Luna', 1, '03:00', 0]],
      [[1, 7], [2, 7]],
      1,
      { 1: 0, 2: 1 },
    ],
    [
      'equal songs in different exercises are both kept',
      [[1, 'Luna', 1, '03:00', 0], [2, 'Luna', 1, '03:00', 0]],
      [[1, 7], [2, 8]],
      0,
      { 1: 0, 2: 0 },
    ],
    [
      'a song kept by one of its groups stays',
      [[1, 'Luna', 1, '03:00', 0], [2, 'Luna', 1, '03:00', 0]],
      [[1, 7], [2, 7], [2, 9]],
      0,
      { 1: 0, 2: 0 },
    ],
    [
      'a different performer or duration makes another group',
      [[1, 'Luna', 1, '03:00', 0], [2, 'Luna', 2, '03:00', 0], [3, 'Luna', 1, '03:01', 0]],
      [[1, 7], [2, 7], [3, 7]],
      0,
      { 1: 0, 2: 0, 3: 0 },
    ],
    [
      'null values group together',
      [[1, 'Luna', null, null, 0], [2, 'Luna', null, null, 0]],
      [[1, 7], [2, 7]],
      1,
      { 1: 0, 2: 1 },
    ],
    [
      'an unlinked song is marked when a group exists',
      [[1, 'Luna', 1, '03:00', 0], [3, 'Sol', 1, '04:00', 0]],
      [[1, 7]],
      1,
      { 1: 0, 3: 1 },
    ],
    [
      'a null flag is neither grouped nor marked',
      [[1, 'Luna', 1, '03:00', null], [2, 'Luna', 1, '03:00', 0], [3, 'Luna', 1, '03:00', null]],
      [[1, 7], [2, 7], [3, 7]],
      0,
      { 1: null, 2: 0, 3: null },
    ],
    [
      'a song already marked is not grouped and stays marked',
      [[1, 'Luna', 1, '03:00', 1], [2, 'Luna', 1, '03:00', 0], [3, 'Luna', 1, '03:00', 0]],
      [[1, 7], [2, 7], [3, 7]],
      1,
      { 1: 1, 2: 0, 3: 1 },
    ],
    [
      'without any group nothing changes',
      [[1, 'Luna', 1, '03:00', 0], [2, 'Sol', 1, '03:00', null]],
      [[2, 7]],
      0,
      { 1: 0, 2: null },
    ],
  ])('%s', async (_name, songs, songLinks, answer, marks) => {
    await writeFixture(counted.host, duplicateFixture(songs, songLinks));
    expect(await fixFiltroduplicados()).toBe(answer);
    const db = await getDb();
    const rows = await db.select<{ id: number; filtroduplicados: number | null }>(
      'SELECT id, filtroduplicados FROM kir_temas ORDER BY id',
    );
    expect(Object.fromEntries(rows.map((row) => [row.id, row.filtroduplicados]))).toEqual(marks);
    // A second run finds nothing more to mark.
    expect(await fixFiltroduplicados()).toBe(0);
  });

  it('fails with the database error when a table is missing', async () => {
    await writeFixture(counted.host, ['CREATE TABLE kir_temas (id INTEGER PRIMARY KEY, filtroduplicados INTEGER)']);
    await expect(fixFiltroduplicados()).rejects.toBe('no such table: kir_temasejercicios_esp');
  });
});

// Byte order of UTF-8 texts, as the database's default collation compares them.
const byteOrder = (a: string, b: string) => Buffer.compare(Buffer.from(a), Buffer.from(b));

describe('catalogue music queries on the small sample catalogue', () => {
  const counted = countedHostForTests();
  beforeAll(async () => {
    await removeAppDb(counted.host);
    await generateCatalogue({ size: 'small', seed: 3, out: appDbPath(counted.host) });
  });

  it('lists the links of visible songs, sorted, each row in the 27-field shape', async () => {
    const rows = await getMusicFiltered();
    for (const row of rows) expect(Object.keys(row)).toEqual(MUSIC_ITEM_FIELDS);
    const sortKey = (row: MusicItem) => (row.ejercicio === 'Sin Ejercicio' ? 'ZZZZ' : String(row.ejercicio));
    for (let i = 1; i < rows.length; i++) {
      const a = rows[i - 1];
      const b = rows[i];
      const order = byteOrder(sortKey(a), sortKey(b)) || byteOrder(String(a.nombre), String(b.nombre));
      expect(order, `${a.id_tema_ejercicio} before ${b.id_tema_ejercicio}`).toBeLessThanOrEqual(0);
    }

    // The rows are exactly the links of songs that are not hidden duplicates and whose
    // collection (found by its number) is offered or has no row.
    const db = await getDb();
    const songs = await db.select<{ id: number; id_procedencia: number; filtroduplicados: number | null }>(
      'SELECT id, id_procedencia, filtroduplicados FROM kir_temas',
    );
    const collections = await db.select<{ id_nuevo: number; filtrada: number | null }>(
      'SELECT id_nuevo, filtrada FROM kir_procedencias',
    );
    const allLinks = await db.select<{ id: number; id_tema: number }>('SELECT id, id_tema FROM kir_temasejercicios_esp');
    const offered = new Map(collections.map((c) => [c.id_nuevo, (c.filtrada ?? 1) === 1]));
    const visibleSongs = new Set(
      songs
        .filter((s) => (s.filtroduplicados ?? 0) === 0 && (offered.get(s.id_procedencia) ?? true))
        .map((s) => s.id),
    );
    const expected = allLinks.filter((l) => visibleSongs.has(l.id_tema)).map((l) => l.id);
    expect(links(rows).sort((x, y) => x - y)).toEqual(expected.sort((x, y) => x - y));
    expect(collections.some((c) => c.filtrada === 0)).toBe(true);
    expect(rows.some((row) => row.procedencia === null)).toBe(true);
    expect(rows.some((row) => row.ejercicio === 'Sin Ejercicio' || row.id_ejercicio !== null)).toBe(true);
  });

  it('finds a song by a title word and a performer word', async () => {
    const rows = await getMusicFiltered();
    const target = rows.find((row) => row.interprete && /^[A-Za-z]+$/.test(String(row.nombre).split(' ')[0]))!;
    const titleWord = String(target.nombre).split(' ')[0];
    const performerWord = String(target.interprete).split(' ').at(-1)!;
    const found = await getMusicWithSearch(`${titleWord.toUpperCase()} ${performerWord}`);
    expect(links(found)).toContain(target.id_tema_ejercicio);
    expect(await getMusicWithSearch(`${titleWord} ${performerWord} zzqxj`)).toEqual([]);
  });

  // The search tests names by id; the reference below joins every row to its names and tests
  // the nine columns one by one. Both must find the same rows for any word.
  const REFERENCE_SEARCH = (words: number) => {
    const columns = ['t.nombre', 'i.nombre', 'e.nombre', 'teo.nombreejercicio', 'l1.nombre', 'l2.nombre', 't.info_archivo', 'p.nombre', 'idi.nombre'];
    const conditions = Array.from({ length: words }, (_, k) =>
      '(' + columns.map((c) => `LOWER(IFNULL(${c}, '')) LIKE $${k + 1}`).join(' OR ') + ')',
    );
    return `SELECT te.id AS id FROM kir_temas t
      JOIN kir_temasejercicios_esp te ON te.id_tema = t.id
      LEFT JOIN kir_ejercicios_esp e ON e.id = te.id_ejercicio
      LEFT JOIN (SELECT id, MIN(nombreejercicio) AS nombreejercicio FROM teo_teoria_esp GROUP BY id) teo ON teo.id = te.id_teoria
      LEFT JOIN kir_interpretes i ON i.id = t.id_interprete
      LEFT JOIN kir_lineas1 l1 ON l1.id = t.id_linea1
      LEFT JOIN kir_lineas2 l2 ON l2.id = t.id_linea2
      LEFT JOIN kir_idiomas idi ON idi.id = t.id_idioma
      LEFT JOIN kir_procedencias p ON p.id_nuevo = t.id_procedencia
      WHERE IFNULL(p.filtrada, 1) = 1 AND IFNULL(t.filtroduplicados, 0) = 0 AND ${conditions.join(' AND ')}`;
  };

  it('finds the same rows as testing the nine joined columns one by one', async () => {
    const db = await getDb();
    const texts = await db.select<{ s: string | null }>(
      `SELECT nombre AS s FROM kir_temas UNION ALL SELECT info_archivo FROM kir_temas
       UNION ALL SELECT nombre FROM kir_interpretes UNION ALL SELECT nombre FROM kir_ejercicios_esp
       UNION ALL SELECT nombreejercicio FROM teo_teoria_esp UNION ALL SELECT nombre FROM kir_lineas1
       UNION ALL SELECT nombre FROM kir_lineas2 UNION ALL SELECT nombre FROM kir_idiomas
       UNION ALL SELECT nombre FROM kir_procedencias`,
    );
    const pool = [...new Set(texts.flatMap((t) => (t.s ?? '').split(/\s+/)).filter((w) => w.length > 2))].sort();
    // Every 7th word of the catalogue's texts, and words with wildcards, accents and upper case.
    const words = [
      ...pool.filter((_, i) => i % 7 === 0),
      '%', '%%', '_', 'a%e', 'e_a', '00:', 'ñ', 'É', 'ÁRBOL', 'sin', 'zzqxj',
    ];
    const pairs = words.slice(0, 20).map((w, i) => [w, words[(i * 5 + 3) % words.length]]);
    for (const query of [...words.map((w) => [w]), ...pairs]) {
      const found = links(await getMusicWithSearch(query.join(' '))).sort((a, b) => a - b);
      const reference = await db.select<{ id: number }>(
        REFERENCE_SEARCH(query.length),
        query.map((w) => `%${w.toLowerCase()}%`),
      );
      expect(found, query.join(' ')).toEqual(reference.map((r) => r.id).sort((a, b) => a - b));
    }
  });

  it('marks the duplicates once and hides them from the list', async () => {
    const before = await getMusicFiltered();
    const marked = await fixFiltroduplicados();
    expect(marked).toBeGreaterThan(0);
    expect(await fixFiltroduplicados()).toBe(0);

    const db = await getDb();
    const hidden = await db.select<{ id: number; nombre: string; id_interprete: number; duracion: string }>(
      'SELECT id, nombre, id_interprete, duracion FROM kir_temas WHERE filtroduplicados = 1',
    );
    const after = await getMusicFiltered();
    const hiddenIds = new Set(hidden.map((song) => song.id));
    expect(after.some((row) => hiddenIds.has(row.id))).toBe(false);
    expect(after.length).toBeLessThan(before.length);
    // Each hidden song has a shown twin of lower id with the same title, performer and duration.
    for (const song of hidden) {
      const [twin] = await db.select<{ n: number }>(
        `SELECT COUNT(*) AS n FROM kir_temas WHERE id < $1 AND nombre = $2 AND id_interprete = $3
           AND duracion = $4 AND filtroduplicados = 0`,
        [song.id, song.nombre, song.id_interprete, song.duracion],
      );
      expect(twin.n, `twin of ${song.id}`).toBeGreaterThan(0);
    }
  });
});
