import { execFile, execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { generateCatalogue, parseArgs } from './generate';
import type { TableDef } from './schema';
import { insertSql, runSqliteScript } from './sql';

type Rows = Array<Record<string, string | number | null>>;

/** Reads through the sqlite3 shell, the same engine the program uses. */
function query(db: string, sql: string): Rows {
  const out = execFileSync('sqlite3', ['-readonly', '-json', db, sql], { encoding: 'utf8' });
  return out.trim() === '' ? [] : (JSON.parse(out) as Rows);
}

// The downloaded tables and the columns the program reads or writes, with their declared types:
// INTEGER for identifiers, flags and numbers, TEXT for names, paths, durations and dates.
const expectedColumns: Record<string, string> = {
  kir_temas:
    'id INTEGER, nombre TEXT, duracion TEXT, ubicacion TEXT, numeracioncarpeta INTEGER, info_archivo TEXT, ' +
    'id_idioma INTEGER, id_interprete INTEGER, id_procedencia INTEGER, id_linea1 INTEGER, id_linea2 INTEGER, ' +
    'filtroduplicados INTEGER',
  kir_temasejercicios_esp:
    'id INTEGER, id_tema INTEGER, id_ejercicio INTEGER, id_teoria INTEGER, colortema INTEGER, ' +
    'caracteristicasubjetiva TEXT, subido INTEGER, filtroduplicados INTEGER',
  kir_ejercicios_esp:
    'id INTEGER, nombre TEXT, id_tipoejercicio INTEGER, id_procedencia INTEGER, filtroduplicados INTEGER, info TEXT, ' +
    'descripcion TEXT, descripcionmovimiento TEXT, notazelur TEXT, explicacionobjetivo TEXT, efectoregulador TEXT',
  kir_interpretes: 'id INTEGER, nombre TEXT',
  kir_idiomas: 'id INTEGER, nombre TEXT',
  kir_lineas1: 'id INTEGER, nombre TEXT',
  kir_lineas2: 'id INTEGER, nombre TEXT',
  kir_procedencias: 'id INTEGER, id_nuevo INTEGER, nombre TEXT, filtrada INTEGER, mostrar INTEGER',
  kir_tipoclases: 'id INTEGER, nombre TEXT',
  kir_favoritos: 'id INTEGER, nombre TEXT',
  kir_busqueda: 'id INTEGER, nombre TEXT',
  kir_clases:
    'id INTEGER, nombre TEXT, fechaclase TEXT, id_tipoclase INTEGER, id_tematica INTEGER, comentario TEXT, ' +
    'resultado TEXT, chkclasedada INTEGER, recibida INTEGER, papelera INTEGER, backup INTEGER, sincro INTEGER, ' +
    'sdoc INTEGER, id_origen INTEGER',
  kir_temasclases:
    'id INTEGER, id_clase INTEGER, id_tema INTEGER, id_ejercicio INTEGER, orden INTEGER, opttotal INTEGER, ' +
    'posicioninicial TEXT, posicionfinal TEXT, fade INTEGER, tiempofade INTEGER, comentario TEXT, repite INTEGER, ' +
    'volumen INTEGER, lugarejercicio TEXT, aliasejercicio TEXT, colorclase INTEGER, pausa INTEGER, ' +
    'repeticiones INTEGER, bajar INTEGER, inicio_lento INTEGER, inicio_segundos INTEGER',
  teo_teoria_esp:
    'id INTEGER, id_tbl INTEGER, nombreejercicio TEXT, boton01 TEXT, boton02 TEXT, boton03 TEXT, boton04 TEXT, ' +
    'boton05 TEXT, boton06 TEXT, boton07 TEXT, boton08 TEXT, boton09 TEXT, boton10 TEXT, zelur2009 TEXT, otros TEXT, ' +
    'video1 TEXT, video2 TEXT, archivo1 TEXT, archivo2 TEXT, campomagico TEXT, link TEXT, tienelink INTEGER, ' +
    'nombrelink TEXT, descripcionlink TEXT',
  teo_palabras_esp: 'id_tbl INTEGER, nombre TEXT',
  teo_teoria_palabras_esp: 'id_tbl INTEGER, id_teoria INTEGER, id_palabra INTEGER',
  teo_tiposejercicios_esp: 'id_tbl INTEGER, nombre TEXT, descripcion TEXT, ver INTEGER, mostrar INTEGER',
  teo_teoria_tipos_esp: 'id_tbl INTEGER, id_teoria INTEGER, id_tipoejercicio INTEGER',
  teo_contenidos_esp:
    'id_tbl INTEGER, titulo TEXT, nota TEXT, fecha TEXT, glosario INTEGER, id_fuente INTEGER, link TEXT, ' +
    'id_archivonotas INTEGER, esvideo INTEGER, adicional TEXT, fecha_subida TEXT, updated_at TEXT, leido INTEGER',
  kir_archivonotas: 'id INTEGER, id_nota INTEGER, archivo TEXT, titulo TEXT, fecha_subida TEXT, updated_at TEXT',
  kir_autores_local: 'id INTEGER, nombre TEXT',
  kir_titulos_esp:
    'id INTEGER, titulo TEXT, descripcion TEXT, autor TEXT, gratis INTEGER, modulo TEXT, updated_at TEXT, leido INTEGER',
  kir_videostitulos_esp: 'id_tbl INTEGER, id_tbltitulos INTEGER, titulo TEXT, descripcion TEXT, link TEXT, updated_at TEXT',
};

let dir: string;
let db: string;

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), 'kir-catalogue-'));
  db = (await generateCatalogue({ size: 'small', seed: 1, out: join(dir, 'app.db') })).out;
});

afterAll(async () => {
  await rm(dir, { recursive: true, force: true });
});

describe('sample catalogue (small)', () => {
  it('starts like every SQLite file and holds exactly the downloaded tables with their columns', async () => {
    expect((await readFile(db)).subarray(0, 15).toString('utf8')).toBe('SQLite format 3');
    const tables = query(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").map((r) => r.name);
    // The program's own tables (sync marks, shared sessions, personal library, promotions) are absent.
    expect(tables).toEqual(Object.keys(expectedColumns).sort());
    for (const [table, columns] of Object.entries(expectedColumns)) {
      const info = query(db, `PRAGMA table_info(${table})`);
      expect(info.map((c) => `${c.name} ${c.type}`).join(', '), table).toBe(columns);
    }
    // Sessions are referred to by the program's own tables; new session items leave their id to SQLite.
    for (const table of ['kir_clases', 'kir_temasclases']) {
      expect(query(db, `PRAGMA table_info(${table})`).find((c) => c.name === 'id')?.pk, table).toBe(1);
    }
    for (const table of Object.keys(expectedColumns)) {
      expect(query(db, `SELECT COUNT(*) AS n FROM ${table}`)[0].n, table).toBeGreaterThan(0);
    }
  });

  it('gives collections a folder number apart from their id, offered, unmarked and hidden', () => {
    const rows = query(db, 'SELECT id, id_nuevo, filtrada FROM kir_procedencias');
    expect(rows.length).toBeGreaterThanOrEqual(3);
    for (const r of rows) expect(r.id_nuevo, `collection ${r.id}`).not.toBe(r.id);
    expect(new Set(rows.map((r) => r.id_nuevo)).size).toBe(rows.length);
    expect(new Set(rows.map((r) => r.filtrada))).toEqual(new Set([0, 1, null]));
  });

  it('stores songs with several links, colon durations and backslash locations in their collection folder', () => {
    const songs = query(
      db,
      'SELECT t.id, t.duracion, t.ubicacion, t.id_procedencia, COUNT(te.id) AS links ' +
        'FROM kir_temas t LEFT JOIN kir_temasejercicios_esp te ON te.id_tema = t.id GROUP BY t.id',
    );
    expect(songs.length).toBeGreaterThanOrEqual(50);
    expect(songs.length).toBeLessThanOrEqual(70);
    for (const s of songs) {
      expect(s.links as number, `song ${s.id}`).toBeGreaterThanOrEqual(2);
      expect(s.duracion).toMatch(/^\d\d:[0-5]\d(:[0-5]\d)?$/);
      const location = s.ubicacion as string;
      expect(location.startsWith(`P${s.id_procedencia}\\`), location).toBe(true);
      expect(location).not.toContain('/');
      expect(location).not.toMatch(/[<>:"|?*]/);
      expect(location).toMatch(/\.(mp3|m4a)$/);
    }
    expect(songs.some((s) => (s.duracion as string).length === 8)).toBe(true);
    expect(songs.some((s) => (s.ubicacion as string).endsWith('.m4a'))).toBe(true);
    expect(songs.filter((s) => (s.ubicacion as string).endsWith('.mp3')).length).toBeGreaterThan(songs.length / 2);
    const lowerLocations = songs.map((s) => (s.ubicacion as string).toLowerCase());
    expect(new Set(lowerLocations).size).toBe(songs.length);
  });

  it('holds copies across collections that the duplicate marking hides, and keeps the originals', () => {
    // The marking groups songs by title, performer, duration and exercise and keeps the lowest id of each group.
    const marked = query(
      db,
      'SELECT t.id, t.nombre, t.id_interprete, t.id_procedencia FROM kir_temas t WHERE t.filtroduplicados = 0 AND t.id NOT IN (' +
        'SELECT MIN(t2.id) FROM kir_temas t2 JOIN kir_temasejercicios_esp te ON te.id_tema = t2.id ' +
        'WHERE t2.filtroduplicados = 0 GROUP BY t2.nombre, t2.id_interprete, t2.duracion, te.id_ejercicio)',
    );
    expect(marked.length).toBeGreaterThanOrEqual(2);
    for (const m of marked) {
      const originals = query(
        db,
        `SELECT id_procedencia FROM kir_temas WHERE id < ${m.id} AND id_interprete = ${m.id_interprete} AND nombre = (SELECT nombre FROM kir_temas WHERE id = ${m.id})`,
      );
      expect(originals.length, `song ${m.id}`).toBeGreaterThan(0);
      expect(originals.some((o) => o.id_procedencia !== m.id_procedencia)).toBe(true);
    }
    // A song left unmarked (NULL) is neither grouped nor hidden by the marking.
    expect(query(db, 'SELECT COUNT(*) AS n FROM kir_temas WHERE filtroduplicados IS NULL')[0].n).toBeGreaterThan(0);
  });

  it('fills the music list: visible rows, favourite marks, theory by link and by name, a link without exercise', () => {
    const visible = query(
      db,
      'SELECT COUNT(*) AS n FROM kir_temas t JOIN kir_temasejercicios_esp te ON te.id_tema = t.id ' +
        'LEFT JOIN kir_procedencias p ON t.id_procedencia = p.id_nuevo ' +
        'WHERE IFNULL(p.filtrada, 1) = 1 AND IFNULL(t.filtroduplicados, 0) = 0',
    )[0].n as number;
    const all = query(db, 'SELECT COUNT(*) AS n FROM kir_temasejercicios_esp')[0].n as number;
    expect(visible).toBeGreaterThan(all / 2);
    expect(visible).toBeLessThan(all);

    const marks = query(db, 'SELECT DISTINCT colortema AS c FROM kir_temasejercicios_esp ORDER BY c').map((r) => r.c);
    expect(marks).toEqual([0, 1, 2, 3]);
    const theory = query(
      db,
      'SELECT SUM(id_teoria = 0) AS byName, SUM(id_teoria IN (SELECT id FROM teo_teoria_esp)) AS byLink, ' +
        'SUM(id_ejercicio NOT IN (SELECT id FROM kir_ejercicios_esp)) AS stray FROM kir_temasejercicios_esp',
    )[0];
    expect(theory.byName).toBeGreaterThan(0);
    expect(theory.byLink).toBeGreaterThan(0);
    expect(theory.stray).toBe(1);
    // The catalogue repeats exercise names under different ids.
    expect(query(db, 'SELECT nombre FROM kir_ejercicios_esp GROUP BY nombre HAVING COUNT(*) > 1').length).toBeGreaterThan(0);
  });

  it('writes theory with all ten texts, placeholders to clean, older texts to move, and generative words', () => {
    const buttons = Array.from({ length: 10 }, (_, i) => `boton${String(i + 1).padStart(2, '0')}`);
    const filled = buttons.map((b) => `(TRIM(IFNULL(${b}, '')) <> '')`).join(' + ');
    expect(query(db, `SELECT MAX(${filled}) AS n FROM teo_teoria_esp`)[0].n).toBe(10);
    const placeholders = "('0', '.', '-', 'null', 'undefined', 'N/A', 'n/a')";
    const withPlaceholder = buttons.map((b) => `TRIM(${b}) IN ${placeholders}`).join(' OR ');
    expect(query(db, `SELECT COUNT(*) AS n FROM teo_teoria_esp WHERE ${withPlaceholder}`)[0].n).toBeGreaterThan(0);
    // Exercises without a theory row of their name that carry older texts.
    const older = query(
      db,
      "SELECT COUNT(*) AS n FROM kir_ejercicios_esp e WHERE TRIM(IFNULL(e.descripcion, '')) <> '' AND NOT EXISTS (" +
        'SELECT 1 FROM teo_teoria_esp t WHERE UPPER(TRIM(t.nombreejercicio)) = UPPER(TRIM(e.nombre)))',
    )[0].n;
    expect(older).toBeGreaterThan(0);
    const words = query(
      db,
      'SELECT COUNT(*) AS links, SUM(id_palabra IN (SELECT id_tbl FROM teo_palabras_esp)) AS toWords, ' +
        'SUM(id_teoria IN (SELECT id FROM teo_teoria_esp)) AS toTheories FROM teo_teoria_palabras_esp',
    )[0];
    expect(words.links).toBeGreaterThan(0);
    expect(words.toWords).toBe(words.links);
    expect(words.toTheories).toBe(words.links);
  });

  it('plans sessions with ordered items and every kind of play schedule', () => {
    const sessions = query(db, 'SELECT id, fechaclase, papelera, id_origen, id_tipoclase FROM kir_clases');
    expect(sessions.some((s) => s.papelera === 1)).toBe(true);
    const received = sessions.filter((s) => (s.id_origen as number) > 0);
    expect(received.length).toBeGreaterThan(0);
    for (const s of received) expect(s.fechaclase).toMatch(/^\d{4}-\d\d-\d\d$/);
    for (const s of sessions.filter((s) => s.id_origen === 0)) expect(s.fechaclase).toMatch(/^\d{4}-\d\d-\d\d 00:00:00$/);
    expect(query(db, 'SELECT COUNT(*) AS n FROM kir_clases WHERE id_tipoclase NOT IN (SELECT id FROM kir_tipoclases)')[0].n).toBe(0);

    const items = query(db, 'SELECT * FROM kir_temasclases ORDER BY id_clase, orden');
    expect(items.every((i) => sessions.some((s) => s.id === i.id_clase))).toBe(true);
    expect(query(db, 'SELECT COUNT(*) AS n FROM kir_temasclases WHERE id_tema NOT IN (SELECT id FROM kir_temas)')[0].n).toBe(0);
    const firstOrders = query(db, 'SELECT MIN(orden) AS o FROM kir_temasclases GROUP BY id_clase').map((r) => r.o);
    expect(new Set(firstOrders)).toEqual(new Set([1]));

    const partial = items.filter((i) => i.opttotal === 0);
    expect(partial.length).toBeGreaterThan(0);
    for (const i of partial) expect(i.posicioninicial).toMatch(/^\d\d+:[0-5]\d$/);
    expect(partial.some((i) => /^\d\d+:[0-5]\d$/.test(i.posicionfinal as string))).toBe(true);
    expect(items.filter((i) => i.opttotal === 1).every((i) => i.posicioninicial === '' && i.posicionfinal === '')).toBe(true);
    expect(items.some((i) => (i.repite as number) > 0 && (i.pausa as number) > 0)).toBe(true);
    expect(items.some((i) => i.inicio_lento === 1 && (i.inicio_segundos as number) > 0)).toBe(true);
    expect(items.filter((i) => i.inicio_lento === 0).every((i) => i.inicio_segundos === 0)).toBe(true);
  });

  it('carries the twelve quick-search tags and linked library content', () => {
    const tags = query(db, 'SELECT id, nombre FROM kir_busqueda ORDER BY id');
    expect(tags.map((t) => t.id)).toEqual(Array.from({ length: 12 }, (_, i) => i + 1));
    for (const t of tags) expect([...(t.nombre as string)].length).toBeLessThanOrEqual(12);
    const content = query(
      db,
      'SELECT (SELECT COUNT(*) FROM teo_contenidos_esp WHERE id_fuente NOT IN (SELECT id FROM kir_autores_local)) AS orphanAuthors, ' +
        '(SELECT COUNT(*) FROM kir_archivonotas WHERE id_nota NOT IN (SELECT id_archivonotas FROM teo_contenidos_esp WHERE id_archivonotas IS NOT NULL)) AS orphanFiles, ' +
        '(SELECT COUNT(DISTINCT glosario) FROM teo_contenidos_esp) AS categories, ' +
        '(SELECT COUNT(*) FROM kir_videostitulos_esp WHERE id_tbltitulos NOT IN (SELECT id FROM kir_titulos_esp)) AS orphanLinks',
    )[0];
    expect(content).toEqual({ orphanAuthors: 0, orphanFiles: 0, categories: 3, orphanLinks: 0 });
  });
});

describe('generation', () => {
  it('gives the same bytes for the same seed and other data for another seed', async () => {
    const again = await generateCatalogue({ size: 'small', seed: 1, out: join(dir, 'again.db') });
    const other = await generateCatalogue({ size: 'small', seed: 2, out: join(dir, 'other.db') });
    expect((await readFile(again.out)).equals(await readFile(db))).toBe(true);
    const titles = (file: string) => query(file, 'SELECT nombre FROM kir_temas ORDER BY id').map((r) => r.nombre);
    expect(titles(other.out)).not.toEqual(titles(db));
  });

  it('replaces a file already at the target instead of adding to it', async () => {
    const target = join(dir, 'replaced.db');
    await writeFile(target, 'not a database');
    await generateCatalogue({ seed: 3, out: target });
    await generateCatalogue({ seed: 1, out: target });
    expect((await readFile(target)).equals(await readFile(db))).toBe(true);
  });

  it('quotes texts so that apostrophes, quotes, backslashes and SQL fragments arrive unchanged', async () => {
    const table: TableDef = { name: 'muestra', columns: [{ name: 'id', type: 'INTEGER', primaryKey: true }, { name: 'texto', type: 'TEXT' }] };
    const texts = [
      "Pa' bailar", "''", 'Canción "Pepe"', 'P12\\Artista - Tema.mp3', "x'); DROP TABLE muestra; --",
      '.tables', 'línea 1\n.quit\nlínea 3', 'ñandú ¿qué? 50%', '',
    ];
    const file = join(dir, 'quotes.db');
    const rows = [...texts.map((texto, i) => ({ id: i + 1, texto })), { id: texts.length + 1, texto: null }];
    await runSqliteScript(file, [`CREATE TABLE muestra (id INTEGER PRIMARY KEY, texto TEXT);`, ...insertSql(table, rows, 3)].join('\n'));
    expect(query(file, 'SELECT texto FROM muestra ORDER BY id').map((r) => r.texto)).toEqual([...texts, null]);
  });

  it('refuses rows that do not match the table and reports shell errors', async () => {
    const table: TableDef = { name: 't', columns: [{ name: 'a', type: 'INTEGER' }] };
    expect(() => insertSql(table, [{ b: 1 }])).toThrow('columna desconocida b');
    expect(() => insertSql(table, [{}])).toThrow('falta la columna a');
    expect(() => insertSql(table, [{ a: 1.5 }])).toThrow('valor numérico no admitido');
    await expect(runSqliteScript(join(dir, 'bad.db'), 'CREATE TABLE t (a);\nINSERT INTO nada VALUES (1);\n')).rejects.toThrow('no such table: nada');
  });

  it('reads its command line', () => {
    const cases: Array<[string[], object | string]> = [
      [['--out', 'a.db'], { size: 'small', seed: 1, out: 'a.db' }],
      [['--size', 'large', '--seed=42', '--out=b.db'], { size: 'large', seed: 42, out: 'b.db' }],
      [['--size', 'huge', '--out', 'a.db'], 'tamaño desconocido: huge'],
      [['--seed', '1.5', '--out', 'a.db'], 'semilla inválida: 1.5'],
      [['--seed', '2'], 'falta --out'],
      [['--out'], 'falta el valor de --out'],
      [['--colour', 'red', '--out', 'a.db'], 'opción desconocida: --colour'],
    ];
    for (const [argv, expected] of cases) {
      if (typeof expected === 'string') expect(() => parseArgs(argv), argv.join(' ')).toThrow(expected);
      else expect(parseArgs(argv), argv.join(' ')).toEqual(expected);
    }
  });

  it('runs from the command line and writes the same file as the function', async () => {
    const out = join(dir, 'cli.db');
    const tsx = resolve(__dirname, '../../node_modules/.bin/tsx');
    const { stdout } = await promisify(execFile)(tsx, [resolve(__dirname, 'generate.ts'), '--seed', '1', '--out', out]);
    expect(stdout).toContain('[catalogue]');
    expect((await readFile(out)).equals(await readFile(db))).toBe(true);
    await expect(promisify(execFile)(tsx, [resolve(__dirname, 'generate.ts'), '--size', 'huge'])).rejects.toMatchObject({ code: 2 });
  });
});
