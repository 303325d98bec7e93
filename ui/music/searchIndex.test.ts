// The search index through the real headless host: a search that the index narrows answers
// exactly the rows, in the same order, that the search statement alone answers, for words with
// accents, case and symbols; an index that no longer matches the file is never used.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { getDb, getReadDb } from '../db';
import { appDbPath } from '../db/testSupport';
import { Database } from '../platform/sql';
import { setTransport } from '../platform/transport';
import { attachHeadlessHost, releaseHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import { getMusicWithSearch, musicSearchStatement, refreshMusicSearchIndex, SEARCH_TEXTS } from './musicQueries';
import {
  checkSearchIndex,
  closeSearchIndex,
  indexCanAnswer,
  SEARCH_INDEX_FILE,
  searchIndexReady,
} from './searchIndex';
import { CATALOGUE_FIXTURE, writeFixture } from './testFixtures';
import type { MusicFilters, MusicItem } from './types';

// Texts that LIKE and a case-folding index treat differently, each in a column of its own row.
const TRICKY_ROWS = [
  `INSERT INTO kir_interpretes VALUES (10, 'ÑANDÚ MAYÚSCULO'), (11, 'Kelvin ＫＫ'), (12, 'İstanbul Straße'),
     (13, 'Σοφός ΟΔΥΣΣΕΥΣ Ǆemal ẞig')`,
  `INSERT INTO kir_lineas1 VALUES (10, 'Ünica "comillas"')`,
  `INSERT INTO kir_temas VALUES
     (20, 'CANCIÓN ORTIZ', '03:00', 'P10\\a.mp3', 20, NULL, 1, 10, 10, 10, 1, 0),
     (21, 'canción ortiz', '03:00', 'P10\\b.mp3', 21, 'tab\tdentro', 1, 11, 10, 1, 1, 0),
     (22, 'Cancion sin tilde', '03:00', 'P10\\c.mp3', 22, '50% de_todo', 1, 12, 30, 1, 2, 0),
     (23, 'cancio' || char(769) || 'n descompuesta', '03:00', 'P10\\d.mp3', 23, 'ＫＫ ancho', 1, 1, 10, 2, 2, 0),
     (24, 'Fin de línea', '03:00', 'P10\\e.mp3', 24, 'ortiz' || char(10) || 'canción', 1, 2, 10, 1, 1, 0),
     (25, 'Emoji 🎵🎶 música', '03:00', 'P10\\f.mp3', 25, NULL, 1, 3, 30, 2, 1, 0),
     (26, 'Élan Çedilla Ñu', '03:00', 'P10\\g.mp3', 26, NULL, 1, 13, 10, 1, 1, 0)`,
  `INSERT INTO kir_temasejercicios_esp VALUES
     (120, 20, 1, 0, 0, NULL, 1, 0), (121, 21, 5, 5, 0, NULL, 1, 0), (122, 22, 3, 0, 0, NULL, 1, 0),
     (123, 23, 998, 6, 0, NULL, 1, 0), (124, 24, 2, 0, 0, NULL, 1, 0), (125, 25, 4, 0, 0, NULL, 1, 0),
     (126, 20, 4, 0, 0, NULL, 1, 0), (127, 26, 1, 0, 0, NULL, 1, 0)`,
];

const SEARCHES = [
  // Letters whose folds are not their lower case, or not one letter: the index and the statement
  // fold them with the same function.
  'straße',
  'STRASSE',
  'İstanbul',
  'i\u0307stanbul',
  'istanbul',
  'ΣΟΦΌΣ',
  'σοφός',
  'οδυσσευς',
  'ǅEMAL',
  'ǆemal',
  'ssig',
  'ÉLAN',
  'çedilla',
  'ÇEDILLA ñu',
  'canción ortiz',
  'cancion',
  'canción',
  'CANCIÓN',
  'ORTIZ',
  'ortiz canción',
  'ción',
  'ñandú',
  'ÑANDÚ',
  'mayúsculo',
  'Ñandú mercedes',
  'ünica',
  'ÜNICA',
  '"comillas"',
  'comillas"',
  '""',
  "o'brien",
  "sinéad o'brien",
  '50%',
  '%de',
  'de_todo',
  '_od',
  'ab',
  'lu na',
  'x',
  'kelvin',
  'ｋｋ',
  'ＫＫ',
  'kk',
  'istanbul',
  'i̇stanbul',
  'İSTANBUL',
  'straße',
  'STRASSE',
  'descompuesta',
  'cancio\u0301n',
  'tab',
  '🎵🎶',
  'música 🎵',
  'respiración órbita',
  'balanceo',
  'caminar',
  'sola',
  'tigres zapateo',
  'colección',
  'portugués',
  'afectividad rítmica',
  '100 vivo',
  'línea ortiz',
  'ortiz\ncanción',
  'zzzz',
  'sin ejercicio',
];

const FILTERS: MusicFilters[] = [{}, { kir_procedencias: [10] }, { kir_procedencias: [30, 77] }];

async function statementAlone(text: string, filters: MusicFilters): Promise<MusicItem[]> {
  const { sql, values } = musicSearchStatement(text, filters);
  const db = await getDb();
  return db.select<MusicItem>(sql, values);
}

async function indexReady(): Promise<void> {
  await checkSearchIndex(SEARCH_TEXTS, await getReadDb());
  expect(searchIndexReady()).toBe(true);
}

describe('the search index', () => {
  let host: HeadlessHost;
  // The files that each SQL request went to, to tell a search that the index narrowed.
  const requests: string[] = [];
  const indexRequests = () => requests.filter((db) => db.endsWith(SEARCH_INDEX_FILE)).length;

  beforeAll(async () => {
    host = await attachHeadlessHost();
    mkdirSync(host.dataDir, { recursive: true });
    setTransport((channel, payload) => {
      const db = (payload as { db?: unknown } | null)?.db;
      if (channel === 'sql' && typeof db === 'string') requests.push(db);
      return host.post(channel, payload);
    });
  });
  afterAll(async () => {
    await closeSearchIndex();
    await releaseHeadlessHost(host);
  });
  beforeEach(async () => {
    await closeSearchIndex();
    await writeFixture(host, [...CATALOGUE_FIXTURE, ...TRICKY_ROWS]);
  });

  it('answers for words of three characters or more without "%", "_" or NUL', () => {
    expect(indexCanAnswer(['canción', 'ortiz'])).toBe(true);
    expect(indexCanAnswer(['🎵🎶x'])).toBe(true);
    expect(indexCanAnswer(['🎵🎶'])).toBe(false);
    expect(indexCanAnswer(['luna', 'ab'])).toBe(false);
    expect(indexCanAnswer(['50%'])).toBe(false);
    expect(indexCanAnswer(['de_todo'])).toBe(false);
    expect(indexCanAnswer(['abc\u0000'])).toBe(false);
    expect(indexCanAnswer([])).toBe(false);
  });

  it('gives the rows and the order of the statement alone for every search', async () => {
    await indexReady();
    for (const filters of FILTERS) {
      for (const text of SEARCHES) {
        const expected = await statementAlone(text, filters);
        const before = indexRequests();
        const found = await getMusicWithSearch(text, filters);
        const label = `${JSON.stringify(text)} in ${JSON.stringify(filters)}`;
        expect(found, label).toEqual(expected);
        // The index was asked exactly for the words it can answer for.
        const words = text.trim().split(/\s+/);
        expect(indexRequests() - before, label).toBe(indexCanAnswer(words) ? 1 : 0);
      }
    }
    expect(searchIndexReady()).toBe(true);
    // Not all the answers above are empty: the upper-case accented title is found too, and so are
    // the folds that are not one letter.
    const found = async (text: string) => (await getMusicWithSearch(text)).map((row) => row.id_tema_ejercicio);
    expect(await found('canción ortiz')).toEqual([124, 120, 126, 121]);
    for (const text of ['STRASSE', 'straße']) expect(await found(text), text).toEqual([122]);
    for (const text of ['οδυσσευς', 'ǅEMAL', 'ssig', 'σοφός', 'ÇEDILLA ñu']) {
      expect(await found(text), text).toEqual([127]);
    }
    expect(await found('istanbul')).toEqual([]);
    expect(await found('cancion')).toEqual([122]);
  });

  it('is never used once the catalogue changed, and serves again once checked', async () => {
    await indexReady();
    const db = await getDb();
    const changes: Array<[string, string]> = [
      ["UPDATE kir_temas SET nombre = 'Zafiro nuevo' WHERE id = 7", 'zafiro'],
      ["UPDATE kir_interpretes SET nombre = 'Grupo ámbar' WHERE id = 3", 'ámbar'],
      ["UPDATE teo_teoria_esp SET nombreejercicio = 'Aaa giro' WHERE id = 5 AND id_tbl = 2", 'giro'],
      ["UPDATE kir_ejercicios_esp SET nombre = 'Salto alto' WHERE id = 4", 'salto'],
      ['INSERT INTO kir_temasejercicios_esp VALUES (130, 9, 1, 0, 0, NULL, 1, 0)', 'silencio'],
    ];
    for (const [change, word] of changes) {
      await db.execute(change);
      const before = indexRequests();
      const found = await getMusicWithSearch(word);
      expect(found, change).toEqual(await statementAlone(word, {}));
      expect(found.length, change).toBeGreaterThan(0);
      // The search found the index stale and answered with the statement alone.
      expect(indexRequests() - before, change).toBeLessThanOrEqual(1);
      expect(searchIndexReady(), change).toBe(false);
      await indexReady();
      const again = indexRequests();
      expect(await getMusicWithSearch(word), change).toEqual(found);
      expect(indexRequests() - again, change).toBe(1);
    }
  });

  it('follows a new file in the place of "app.db" and keeps to the cache folder', async () => {
    await indexReady();
    expect(existsSync(join(host.cacheDir, SEARCH_INDEX_FILE))).toBe(true);
    const schema = async () =>
      (await getDb()).select<{ name: string }>('SELECT name FROM sqlite_master ORDER BY name');
    const before = await schema();
    expect(before.some((row) => /indice|estado|busqueda/.test(row.name))).toBe(false);

    // Another catalogue in its place: the old index is not trusted for it.
    await writeFixture(host, [
      ...CATALOGUE_FIXTURE,
      "UPDATE kir_temas SET nombre = 'Piedra lunar' WHERE id = 7",
    ]);
    const expected = await statementAlone('lunar', {});
    expect(expected).toHaveLength(1);
    expect(await getMusicWithSearch('lunar')).toEqual(expected);
    await refreshMusicSearchIndex();
    await indexReady();
    expect(await getMusicWithSearch('lunar')).toEqual(expected);
    expect(await schema()).toEqual(before);
    expect(existsSync(appDbPath(host))).toBe(true);
  });

  it('replaces an index file that is not a database', async () => {
    const file = join(host.cacheDir, SEARCH_INDEX_FILE);
    mkdirSync(host.cacheDir, { recursive: true });
    writeFileSync(file, 'no es una base de datos '.repeat(200));
    await checkSearchIndex(SEARCH_TEXTS, await getReadDb());
    expect(searchIndexReady()).toBe(false);
    expect(existsSync(file)).toBe(false);
    expect(await getMusicWithSearch('canción ortiz')).toEqual(await statementAlone('canción ortiz', {}));
    await indexReady();
    const before = indexRequests();
    expect(await getMusicWithSearch('canción ortiz')).toEqual(await statementAlone('canción ortiz', {}));
    expect(indexRequests() - before).toBe(1);
  });

  it('builds anew an index file made before its texts were folded', async () => {
    // The form an earlier program left: the texts as stored, a trigram table that folds by itself.
    const file = join(host.cacheDir, SEARCH_INDEX_FILE);
    mkdirSync(host.cacheDir, { recursive: true });
    const [texts] = await (await getDb()).select<{ documentos: string }>(SEARCH_TEXTS.sql.replace('casefold(', '('));
    const earlier = await Database.load(`sqlite:${file}`);
    await earlier.execute('DROP TABLE IF EXISTS indice; DROP TABLE IF EXISTS estado');
    await earlier.execute("CREATE VIRTUAL TABLE indice USING fts5(texto, tokenize='trigram', content='', columnsize=0)");
    await earlier.execute('CREATE TABLE estado (fuente TEXT)');
    await earlier.execute(
      'INSERT INTO indice (rowid, texto) SELECT value ->> 0, value ->> 1 FROM json_each($1); INSERT INTO estado VALUES ($1)',
      [texts.documentos],
    );
    await earlier.close();
    await indexReady();
    for (const text of ['STRASSE', 'ǅEMAL', 'canción ortiz']) {
      const before = indexRequests();
      expect(await getMusicWithSearch(text), text).toEqual(await statementAlone(text, {}));
      expect(indexRequests() - before, text).toBe(1);
    }
    expect((await getMusicWithSearch('STRASSE')).map((row) => row.id_tema_ejercicio)).toEqual([122]);
  });

  it('is not built from texts that are not valid text, and the search still answers', async () => {
    const db = await getDb();
    await db.execute("UPDATE kir_temas SET info_archivo = CAST(x'63616ef16f6e' AS TEXT) WHERE id = 22");
    await checkSearchIndex(SEARCH_TEXTS, await getReadDb());
    expect(searchIndexReady()).toBe(false);
    const before = indexRequests();
    expect(await getMusicWithSearch('cancion')).toEqual(await statementAlone('cancion', {}));
    expect(indexRequests()).toBe(before);
  });
});
