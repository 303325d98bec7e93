import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { attachCountedHost, type CountedHost } from '../db/testSupport';
import {
  createWordAndLink,
  getTheoryWords,
  getUnlinkedWords,
  linkWordToTheory,
  unlinkWordFromTheory,
} from './theoryWords';
import { rowsOf, writeTheoryDb } from './theoryTestSupport';

let counted: CountedHost;

beforeAll(async () => {
  counted = await attachCountedHost();
  mkdirSync(counted.host.dataDir, { recursive: true });
});
afterAll(async () => {
  await counted.release();
});

const WORDS = [
  { id_tbl: 1, nombre: 'vitalidad' },
  { id_tbl: 2, nombre: 'Alegría' },
  { id_tbl: 3, nombre: 'calma' },
  { id_tbl: 4, nombre: 'encuentro' },
  { id_tbl: 5, nombre: 'Ñandú' },
];

const LINKS = [
  { id_tbl: 1, id_teoria: 7, id_palabra: 3 },
  { id_tbl: 2, id_teoria: 7, id_palabra: 1 },
  { id_tbl: 3, id_teoria: 8, id_palabra: 4 },
  // A link without a word must not hide the unlinked words of its theory.
  { id_tbl: 4, id_teoria: 7, id_palabra: null },
];

const names = (words: Array<{ nombre: string | null }>) => words.map((w) => w.nombre);

describe('generative words of a theory', () => {
  beforeEach(async () => {
    await writeTheoryDb(counted.host, { teo_palabras_esp: WORDS, teo_teoria_palabras_esp: LINKS });
  });

  it('splits the words into linked and unlinked, each ordered by name', async () => {
    expect(await getTheoryWords(7)).toEqual([
      { id_tbl: 3, nombre: 'calma' },
      { id_tbl: 1, nombre: 'vitalidad' },
    ]);
    // Ordered as the database compares texts: capitals before small letters, "Ñ" after both.
    expect(await getUnlinkedWords(7)).toEqual([
      { id_tbl: 2, nombre: 'Alegría' },
      { id_tbl: 4, nombre: 'encuentro' },
      { id_tbl: 5, nombre: 'Ñandú' },
    ]);
    expect(await getTheoryWords(99)).toEqual([]);
    expect(names(await getUnlinkedWords(99))).toEqual(['Alegría', 'calma', 'encuentro', 'vitalidad', 'Ñandú']);
  });

  it('links with the next link id and unlinks every link of that theory and word', async () => {
    await linkWordToTheory(7, 4);
    await linkWordToTheory(7, 4);
    await linkWordToTheory(8, 4);
    expect((await rowsOf('teo_teoria_palabras_esp')).slice(4)).toEqual([
      { id_tbl: 5, id_teoria: 7, id_palabra: 4 },
      { id_tbl: 6, id_teoria: 7, id_palabra: 4 },
      { id_tbl: 7, id_teoria: 8, id_palabra: 4 },
    ]);
    expect(names(await getUnlinkedWords(7))).toEqual(['Alegría', 'Ñandú']);

    await unlinkWordFromTheory(7, 4);
    const links = await rowsOf('teo_teoria_palabras_esp');
    expect(links.filter((l) => l.id_palabra === 4).map((l) => l.id_teoria)).toEqual([8, 8]);
    expect(names(await getTheoryWords(7))).toEqual(['calma', 'vitalidad']);
  });

  it('creates a word with the name as given and links it', async () => {
    expect(await createWordAndLink(8, '  Ternura ')).toBe(6);
    expect((await rowsOf('teo_palabras_esp')).at(-1)).toEqual({ id_tbl: 6, nombre: '  Ternura ' });
    expect((await rowsOf('teo_teoria_palabras_esp')).at(-1)).toEqual({ id_tbl: 5, id_teoria: 8, id_palabra: 6 });
    expect(names(await getTheoryWords(8))).toEqual(['  Ternura ', 'encuentro']);
  });

  it('gives overlapping creations and links different ids', async () => {
    const [a, b] = await Promise.all([
      createWordAndLink(7, 'ternura'),
      createWordAndLink(7, 'ternura'),
      linkWordToTheory(8, 2),
    ]);
    expect([a, b]).toEqual([6, 7]);
    expect((await rowsOf('teo_teoria_palabras_esp')).slice(4)).toEqual([
      { id_tbl: 5, id_teoria: 7, id_palabra: 6 },
      { id_tbl: 6, id_teoria: 7, id_palabra: 7 },
      { id_tbl: 7, id_teoria: 8, id_palabra: 2 },
    ]);
  });
});

describe('generative words on empty or missing tables', () => {
  it('numbers the first word and the first link 1', async () => {
    await writeTheoryDb(counted.host);
    expect(await createWordAndLink(1, 'alegría')).toBe(1);
    expect(await rowsOf('teo_palabras_esp')).toEqual([{ id_tbl: 1, nombre: 'alegría' }]);
    expect(await rowsOf('teo_teoria_palabras_esp')).toEqual([{ id_tbl: 1, id_teoria: 1, id_palabra: 1 }]);
  });

  it('lists no words when a word table is missing', async () => {
    await writeTheoryDb(counted.host, {}, ['CREATE TABLE teo_palabras_esp (id_tbl INTEGER PRIMARY KEY, nombre TEXT)']);
    expect(await getTheoryWords(1)).toEqual([]);
    expect(await getUnlinkedWords(1)).toEqual([]);
  });
});
