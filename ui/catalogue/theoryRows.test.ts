import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { getDb } from '../db';
import { dumpDb, attachCountedHost, type CountedHost } from '../db/testSupport';
import { editableTheoryFields } from './theoryFields';
import { ensureTheoryForBridge, getTheoryById, updateTheoryField } from './theoryRows';
import { rowsOf, theoryRow, THEORY_SCHEMA, writeTheoryDb, type FixtureRow } from './theoryTestSupport';

let counted: CountedHost;

beforeAll(async () => {
  counted = await attachCountedHost();
  mkdirSync(counted.host.dataDir, { recursive: true });
});
afterAll(async () => {
  await counted.release();
});

const link = (id: number, id_teoria: number | null): FixtureRow => ({
  id,
  id_tema: 1,
  id_ejercicio: 1,
  id_teoria,
  colortema: 0,
  caracteristicasubjetiva: null,
  subido: 0,
  filtroduplicados: 0,
});

/** The row a new empty theory must be, column by column. */
const emptyTheory = (id: number, nombreejercicio: string) => theoryRow(id, nombreejercicio);

describe('getTheoryById', () => {
  it('answers the first row of that id, or null', async () => {
    await writeTheoryDb(counted.host, {
      teo_teoria_esp: [theoryRow(4, 'Rueda', { boton01: 'Uno' }), theoryRow(4, 'Rueda bis', { boton01: 'Dos' })],
    });
    expect(await getTheoryById(4)).toMatchObject({ id: 4, boton01: 'Uno' });
    expect(await getTheoryById(5)).toBeNull();
  });

  it('answers null when the catalogue has no theory table', async () => {
    await writeTheoryDb(counted.host, {}, []);
    expect(await getTheoryById(1)).toBeNull();
  });
});

describe('ensureTheoryForBridge', () => {
  const cases: Array<{
    name: string;
    theories: FixtureRow[];
    links: FixtureRow[];
    linkId: number;
    exerciseName?: string | null;
    answer: number;
    created?: FixtureRow;
    linkAfter?: number | null;
  }> = [
    {
      name: 'answers the linked theory when its row exists, creating nothing',
      theories: [theoryRow(3, 'Rueda')],
      links: [link(101, 3)],
      linkId: 101,
      exerciseName: 'Rueda',
      answer: 3,
      linkAfter: 3,
    },
    {
      name: 'creates and links an empty theory when the link has 0',
      theories: [theoryRow(3, 'Otro'), theoryRow(9, 'Otro más')],
      links: [link(101, 0)],
      linkId: 101,
      exerciseName: ' Rueda ',
      answer: 10,
      created: emptyTheory(10, ' Rueda '),
      linkAfter: 10,
    },
    {
      name: 'creates and links an empty theory when the link has NULL',
      theories: [theoryRow(3, 'Otro')],
      links: [link(101, null)],
      linkId: 101,
      exerciseName: 'Rueda',
      answer: 4,
      created: emptyTheory(4, 'Rueda'),
      linkAfter: 4,
    },
    {
      name: 'replaces a link to a theory that has no row, named after the given exercise',
      theories: [theoryRow(3, 'Otro')],
      links: [link(101, 42)],
      linkId: 101,
      exerciseName: 'Salto',
      answer: 4,
      created: emptyTheory(4, 'Salto'),
      linkAfter: 4,
    },
    {
      name: 'starts at 1 on an empty theory table and names the row with empty text when no name is given',
      theories: [],
      links: [link(101, 0)],
      linkId: 101,
      answer: 1,
      created: emptyTheory(1, ''),
      linkAfter: 1,
    },
    {
      name: 'creates the theory of a link id that matches no link, changing no link',
      theories: [theoryRow(3, 'Otro')],
      links: [link(101, 0)],
      linkId: 555,
      exerciseName: 'Rueda',
      answer: 4,
      created: emptyTheory(4, 'Rueda'),
      linkAfter: 0,
    },
  ];

  it.each(cases)('$name', async (c) => {
    await writeTheoryDb(counted.host, { teo_teoria_esp: c.theories, kir_temasejercicios_esp: c.links });
    expect(await ensureTheoryForBridge(c.linkId, c.exerciseName)).toBe(c.answer);
    const theories = await rowsOf('teo_teoria_esp');
    expect(theories.slice(0, c.theories.length)).toEqual(c.theories);
    expect(theories.slice(c.theories.length)).toEqual(c.created ? [c.created] : []);
    const [stored] = await rowsOf('kir_temasejercicios_esp');
    expect(stored).toEqual({ ...c.links[0], id_teoria: c.linkAfter });
  });

  it('two overlapping calls for one link create one theory', async () => {
    await writeTheoryDb(counted.host, { kir_temasejercicios_esp: [link(101, 0)] });
    const answers = await Promise.all([ensureTheoryForBridge(101, 'Rueda'), ensureTheoryForBridge(101, 'Rueda')]);
    expect(answers).toEqual([1, 1]);
    expect(await rowsOf('teo_teoria_esp')).toEqual([emptyTheory(1, 'Rueda')]);
  });

  it('passes a database failure on, and the next write still runs', async () => {
    await writeTheoryDb(counted.host, {}, [THEORY_SCHEMA[0]]);
    const failing = ensureTheoryForBridge(101, 'Rueda');
    const next = updateTheoryField(1, 'boton01', 'Texto');
    await expect(failing).rejects.toMatch(/kir_temasejercicios_esp/);
    await next;
    expect(await rowsOf('teo_teoria_esp')).toEqual([theoryRow(1, '', { boton01: 'Texto' })]);
  });
});

describe('updateTheoryField', () => {
  it.each(editableTheoryFields.map((field) => [field]))('writes %s as given, untrimmed', async (field) => {
    await writeTheoryDb(counted.host, { teo_teoria_esp: [theoryRow(3, 'Rueda', { boton01: 'Uno' }), theoryRow(4, 'Otro')] });
    const text = '  Línea uno\nLínea "dos" y \'tres\'; -- \n';
    await updateTheoryField(3, field, text);
    const [rueda, otro] = await rowsOf('teo_teoria_esp');
    expect(rueda).toEqual(theoryRow(3, 'Rueda', { boton01: 'Uno', [field]: text }));
    expect(otro).toEqual(theoryRow(4, 'Otro'));
  });

  it('writes every row of that id', async () => {
    await writeTheoryDb(counted.host, { teo_teoria_esp: [theoryRow(3, 'Rueda'), theoryRow(3, 'Rueda bis')] });
    await updateTheoryField(3, 'zelur2009', 'Zelur');
    expect((await rowsOf('teo_teoria_esp')).map((row) => row.zelur2009)).toEqual(['Zelur', 'Zelur']);
  });

  it('creates an empty, unnamed row for an id without one, then writes the field', async () => {
    await writeTheoryDb(counted.host, { teo_teoria_esp: [theoryRow(3, 'Rueda')] });
    await updateTheoryField(12, 'boton05', 'Consigna nueva');
    const rows = await rowsOf('teo_teoria_esp');
    expect(rows).toEqual([theoryRow(3, 'Rueda'), theoryRow(12, '', { boton05: 'Consigna nueva' })]);
  });

  it.each(['otros', 'id', 'nombreejercicio', 'tienelink', 'BOTON01', 'boton01 = 1; --', 'boton11', ''])(
    'refuses the field %j and writes nothing',
    async (field) => {
      await writeTheoryDb(counted.host, { teo_teoria_esp: [theoryRow(3, 'Rueda')] });
      const dump = await dumpDb(await getDb());
      await expect(updateTheoryField(3, field, 'x')).rejects.toThrow(`Campo no editable: ${field}`);
      await expect(updateTheoryField(99, field, 'x')).rejects.toThrow(`Campo no editable: ${field}`);
      expect(await dumpDb(await getDb())).toEqual(dump);
    },
  );
});
