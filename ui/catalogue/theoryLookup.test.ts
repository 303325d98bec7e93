import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { mkdirSync } from 'node:fs';
import { getDb } from '../db';
import { dumpDb, attachCountedHost, type CountedHost } from '../db/testSupport';
import { getExerciseTheoryWithFallback, migrateFromLegacy } from './theoryLookup';
import { ensureTheoryForBridge } from './theoryRows';
import {
  BUTTONS,
  exerciseRow,
  rowsOf,
  THEORY_SCHEMA,
  theoryRow,
  writeTheoryDb,
  type FixtureRow,
  type FixtureRows,
} from './theoryTestSupport';

// Every numbered text NULL, so that the cleaning's write of missing values shows.
const allNull = (): FixtureRow => Object.fromEntries(BUTTONS.map((b) => [b, null]));
const blanks = (...fields: string[]): FixtureRow => Object.fromEntries(fields.map((f) => [f, '']));

let counted: CountedHost;
let errors: string[];

beforeAll(async () => {
  counted = await attachCountedHost();
  mkdirSync(counted.host.dataDir, { recursive: true });
});
afterAll(async () => {
  await counted.release();
});
afterEach(() => {
  vi.restoreAllMocks();
});

function captureErrors(): void {
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => {
    errors.push(args.map(String).join(' '));
  });
}

async function theoryRowsNamed(name: string): Promise<Array<Record<string, unknown>>> {
  return (await rowsOf('teo_teoria_esp')).filter((row) => row.nombreejercicio === name);
}

// Another exercise's theory, so that new rows must take the next id after 7.
const OTHER_THEORY = theoryRow(7, 'Otro ejercicio', { boton01: 'Texto ajeno' });

describe('getExerciseTheoryWithFallback: placeholders and older texts', () => {
  interface Case {
    name: string;
    theory?: FixtureRow;
    exercise?: FixtureRow;
    answer: FixtureRow | null;
    stored?: FixtureRow;
    /** The stored numbered texts are unchanged (nothing was cleaned). */
    untouched?: boolean;
  }

  const cases: Case[] = [
    {
      name: 'N/A in the second text is blanked, and the NULL texts are stored as empty text',
      theory: { ...allNull(), boton01: 'Caminar en ronda', boton02: 'N/A', zelur2009: null },
      answer: { id: 3, boton01: 'Caminar en ronda', boton02: '', boton03: '', boton10: '' },
      stored: { ...blanks(...BUTTONS), boton01: 'Caminar en ronda', zelur2009: null },
    },
    {
      name: 'placeholders match exactly once trimmed; other spellings are text',
      theory: {
        boton01: ' n/a ',
        boton02: 'N/a',
        boton03: 'NA',
        boton04: '\t-\n',
        boton05: 'NULL',
        boton06: '0',
        boton07: '0.0',
        boton08: ' . ',
        boton09: 'Undefined',
        boton10: 'undefined',
      },
      answer: {
        ...blanks('boton01', 'boton04', 'boton06', 'boton08', 'boton10'),
        boton02: 'N/a',
        boton03: 'NA',
        boton05: 'NULL',
        boton07: '0.0',
        boton09: 'Undefined',
      },
      stored: {
        ...blanks('boton01', 'boton04', 'boton06', 'boton08', 'boton10'),
        boton02: 'N/a',
        boton03: 'NA',
        boton05: 'NULL',
        boton07: '0.0',
        boton09: 'Undefined',
      },
    },
    {
      name: 'a theory with real text takes no older text, not even into its empty fields',
      theory: { boton02: 'Propio', boton06: '', zelur2009: 'Solo zelur' },
      exercise: {
        descripcion: '  Caminar despacio ',
        descripcionmovimiento: 'Movimiento antiguo',
        notazelur: 'Atención',
        explicacionobjetivo: '-',
        efectoregulador: ' N/A ',
      },
      answer: { boton01: '', boton02: 'Propio', zelur2009: 'Solo zelur' },
      untouched: true,
    },
    {
      name: 'a theory with text only in ZELUR 2009 takes the older texts, trimmed; "-" and "N/A" are not moved',
      theory: { zelur2009: 'Solo zelur' },
      exercise: {
        descripcion: '  Caminar despacio ',
        notazelur: 'Atención',
        explicacionobjetivo: '-',
        efectoregulador: ' N/A ',
      },
      answer: {
        id: 3,
        boton01: 'Caminar despacio',
        boton02: '',
        boton03: 'Atención',
        boton05: '',
        boton06: '',
        zelur2009: 'Solo zelur',
      },
      stored: { boton01: 'Caminar despacio', boton02: '', boton03: 'Atención', boton05: '', boton06: '' },
    },
    {
      name: 'a theory with text only in ZELUR 2009 and no exercise is answered as it is',
      theory: { zelur2009: 'Solo zelur' },
      answer: { id: 3, ...blanks(...BUTTONS), zelur2009: 'Solo zelur' },
      untouched: true,
    },
    {
      name: 'a theory with text only in the tenth field has content: no older text is moved',
      theory: { boton10: 'Décimo' },
      exercise: { descripcion: 'Texto antiguo' },
      answer: { boton01: '', boton10: 'Décimo' },
      untouched: true,
    },
    {
      name: 'a theory of placeholders only, for an exercise without older texts, is answered blanked',
      theory: { ...allNull(), boton01: '0', boton02: ' - ', boton05: 'null', boton09: 'N/A' },
      exercise: { descripcion: '   ', descripcionmovimiento: 'n/a', notazelur: '.' },
      answer: { id: 3, ...blanks(...BUTTONS) },
      stored: blanks(...BUTTONS),
    },
    {
      name: 'a theory of placeholders only takes the older texts into the blanked fields',
      theory: { boton01: '-', boton05: 'undefined' },
      exercise: { descripcion: 'Descripción antigua', explicacionobjetivo: ' Objetivo antiguo ' },
      answer: { boton01: 'Descripción antigua', boton05: 'Objetivo antiguo' },
      stored: { boton01: 'Descripción antigua', boton05: 'Objetivo antiguo' },
    },
    {
      name: 'without a theory, the older texts make a new row with the next id, named as looked up and trimmed',
      exercise: { descripcion: ' Rueda lenta ', descripcionmovimiento: '-', efectoregulador: 'Calma' },
      answer: {
        id: 8,
        id_tbl: 8,
        nombreejercicio: 'rueda',
        boton01: 'Rueda lenta',
        boton02: null,
        boton06: 'Calma',
        zelur2009: null,
      },
    },
    {
      name: 'without a theory and without older texts the answer is null and nothing is written',
      exercise: { descripcion: '', notazelur: 'N/A' },
      answer: null,
    },
    {
      name: 'a clean theory is answered without writing: its NULL texts stay NULL',
      theory: { ...allNull(), boton04: 'Significado' },
      answer: { boton04: 'Significado', boton01: null },
      stored: { ...allNull(), boton04: 'Significado' },
    },
  ];

  it.each(cases)('$name', async (c) => {
    const rows: FixtureRows = {
      teo_teoria_esp: [OTHER_THEORY, ...(c.theory ? [theoryRow(3, 'Rueda', c.theory)] : [])],
      kir_ejercicios_esp: c.exercise ? [exerciseRow(1, 'Rueda', c.exercise)] : [],
    };
    await writeTheoryDb(counted.host, rows);
    const before = await rowsOf('teo_teoria_esp');

    const answer = await getExerciseTheoryWithFallback('  rueda ');
    if (c.answer === null) expect(answer).toBeNull();
    else expect(answer).toMatchObject(c.answer);

    const after = await rowsOf('teo_teoria_esp');
    if (c.untouched || c.answer === null) expect(after).toEqual(before);
    if (c.stored) {
      const stored = await theoryRowsNamed('Rueda');
      expect(stored).toHaveLength(1);
      expect(stored[0]).toMatchObject(c.stored);
    }
    // The other exercise's theory is never touched.
    expect(after.find((row) => row.nombreejercicio === 'Otro ejercicio')).toEqual(before[0]);
  });

  it('answers the same theory on a second lookup and changes nothing more', async () => {
    await writeTheoryDb(counted.host, {
      teo_teoria_esp: [theoryRow(3, 'Rueda', { boton02: 'N/A', zelur2009: 'Z' })],
      kir_ejercicios_esp: [exerciseRow(1, 'Rueda', { descripcion: 'Antigua', notazelur: 'Nota' })],
    });
    const first = await getExerciseTheoryWithFallback('Rueda');
    const dump = await dumpDb(await getDb());
    const second = await getExerciseTheoryWithFallback('Rueda');
    expect(second).toEqual(first);
    expect(await dumpDb(await getDb())).toEqual(dump);
  });

  it('answers null for a missing or blank name, and never touches unnamed rows', async () => {
    await writeTheoryDb(counted.host, {
      teo_teoria_esp: [theoryRow(3, '', { boton01: '-' }), theoryRow(4, '   ', { boton02: 'N/A' })],
      kir_ejercicios_esp: [exerciseRow(1, '  ', { descripcion: 'Sin dueño' })],
    });
    const dump = await dumpDb(await getDb());
    for (const name of [undefined, null, '', '   ', '\t\n']) {
      expect(await getExerciseTheoryWithFallback(name)).toBeNull();
    }
    expect(await migrateFromLegacy('   ', exerciseRow(1, '  ', { descripcion: 'Sin dueño' }))).toBe(false);
    expect(await dumpDb(await getDb())).toEqual(dump);
  });

  it('logs a database failure with the trimmed name and answers null', async () => {
    captureErrors();
    await writeTheoryDb(counted.host, {}, ['CREATE TABLE teo_teoria_esp (id INTEGER, boton01 TEXT)']);
    expect(await getExerciseTheoryWithFallback('  Rueda ')).toBeNull();
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(/^\[teoria\] getExerciseTheoryWithFallback error para "Rueda": .*nombreejercicio/);
  });

  it('answers null without a theory table, and the cleaned theory without an exercise table', async () => {
    captureErrors();
    await writeTheoryDb(counted.host, {}, ['CREATE TABLE kir_ejercicios_esp (id INTEGER, nombre TEXT, descripcion TEXT)']);
    expect(await getExerciseTheoryWithFallback('Rueda')).toBeNull();

    await writeTheoryDb(
      counted.host,
      { teo_teoria_esp: [theoryRow(3, 'Rueda', { boton01: 'N/A', zelur2009: 'Z' })] },
      // The theory table as downloaded; no exercise table at all.
      [THEORY_SCHEMA[0]],
    );
    expect(await getExerciseTheoryWithFallback('Rueda')).toMatchObject({ id: 3, boton01: '', zelur2009: 'Z' });
    expect(errors).toEqual([]);
  });
});

describe('name matching', () => {
  // The database folds only the letters a to z: an accented capital is another letter.
  const cases: Array<[stored: string, lookup: string, matches: boolean]> = [
    ['  Respiración consciente ', 'respiración consciente', true],
    ['RESPIRACIóN CONSCIENTE', '  Respiración Consciente  ', true],
    ['respiración consciente', 'RESPIRACIóN CONSCIENTE', true],
    ['RESPIRACIÓN CONSCIENTE', 'Respiración consciente', false],
    ['Respiracion consciente', 'Respiración consciente', false],
    ['Respiración  consciente', 'Respiración consciente', false],
    ['Respiración consciente', 'Respiración%', false],
    ['Respiración consciente', 'Respiración', false],
  ];

  it.each(cases)('theory named %j, looked up as %j: match %s', async (stored, lookup, matches) => {
    await writeTheoryDb(counted.host, { teo_teoria_esp: [theoryRow(5, stored, { boton01: 'Texto' })] });
    const answer = await getExerciseTheoryWithFallback(lookup);
    if (matches) expect(answer).toMatchObject({ id: 5, boton01: 'Texto' });
    else expect(answer).toBeNull();
  });

  it('finds the exercise row by its trimmed, upper-cased name and names the new theory as looked up', async () => {
    await writeTheoryDb(counted.host, {
      kir_ejercicios_esp: [
        exerciseRow(1, 'ABRAZO GRUPAL EN RONDA', { descripcion: 'Otro' }),
        exerciseRow(2, '  ABRAZO grupal ', { descripcion: 'Abrazarse' }),
      ],
    });
    const answer = await getExerciseTheoryWithFallback(' Abrazo Grupal ');
    expect(answer).toMatchObject({ id: 1, nombreejercicio: 'Abrazo Grupal', boton01: 'Abrazarse' });
    expect(await rowsOf('teo_teoria_esp')).toHaveLength(1);
  });
});

describe('migrateFromLegacy', () => {
  const legacy = {
    descripcion: ' Descripción antigua ',
    descripcionmovimiento: 'Movimiento antiguo',
    notazelur: 'Nota antigua',
    explicacionobjetivo: 'Objetivo antiguo',
    efectoregulador: 'Efecto antiguo',
  };

  it('fills only the fields without real text, and a second run changes nothing', async () => {
    await writeTheoryDb(counted.host, {
      teo_teoria_esp: [
        OTHER_THEORY,
        theoryRow(4, ' RUEDA ', { boton01: 'Propia', boton02: 'N/A', boton03: null, boton05: '  ', boton06: 'Regulación propia' }),
      ],
    });
    const exercise = exerciseRow(1, 'Rueda', legacy);
    expect(await migrateFromLegacy(' Rueda ', exercise)).toBe(true);
    const [row] = await theoryRowsNamed(' RUEDA ');
    expect(row).toMatchObject({
      boton01: 'Propia',
      boton02: 'Movimiento antiguo',
      boton03: 'Nota antigua',
      boton04: '',
      boton05: 'Objetivo antiguo',
      boton06: 'Regulación propia',
    });

    const dump = await dumpDb(await getDb());
    expect(await migrateFromLegacy('Rueda', exercise)).toBe(true);
    expect(await dumpDb(await getDb())).toEqual(dump);
  });

  it('answers false and writes nothing when no older text holds real text', async () => {
    await writeTheoryDb(counted.host, { teo_teoria_esp: [theoryRow(4, 'Rueda')] });
    const dump = await dumpDb(await getDb());
    const exercise = exerciseRow(1, 'Rueda', {
      descripcion: '',
      descripcionmovimiento: '  ',
      notazelur: '-',
      explicacionobjetivo: null,
      efectoregulador: 'n/a',
    });
    expect(await migrateFromLegacy('Rueda', exercise)).toBe(false);
    expect(await migrateFromLegacy('Nueva', exercise)).toBe(false);
    expect(await dumpDb(await getDb())).toEqual(dump);
  });

  it('gives the columns the file requires a value by their declared type', async () => {
    // A theory table declared with NOT NULL columns, a column name in capitals and a rowid key.
    const schema = [
      `CREATE TABLE teo_teoria_esp (rid INTEGER PRIMARY KEY, ID INTEGER NOT NULL, id_tbl INTEGER NOT NULL,
         nombreejercicio TEXT NOT NULL, boton01 TEXT, boton02 TEXT NOT NULL, boton03 TEXT, boton04 TEXT NOT NULL,
         boton05 TEXT, boton06 TEXT, zelur2009 TEXT NOT NULL, otros VARCHAR(50) NOT NULL, tienelink INT NOT NULL,
         peso REAL NOT NULL, orden NUMERIC NOT NULL, grande BIGINT NOT NULL, video1 TEXT NOT NULL DEFAULT 'sin video',
         sin_tipo NOT NULL, libre TEXT)`,
    ];
    await writeTheoryDb(counted.host, {}, schema);
    const db = await getDb();
    await db.execute(
      `INSERT INTO teo_teoria_esp (ID, id_tbl, nombreejercicio, boton02, boton04, zelur2009, otros, tienelink, peso,
         orden, grande, sin_tipo) VALUES (5, 5, 'Otro', '', '', '', '', 0, 0, 0, 0, '')`,
    );
    const exercise = exerciseRow(1, 'Rueda', { descripcion: ' Caminar ', descripcionmovimiento: '-', efectoregulador: 'Calma' });
    expect(await migrateFromLegacy('  Rueda  ', exercise)).toBe(true);
    const created = (await rowsOf('teo_teoria_esp')).find((row) => row.nombreejercicio === 'Rueda');
    expect(created).toEqual({
      rid: 2,
      ID: 6,
      id_tbl: 6,
      nombreejercicio: 'Rueda',
      boton01: 'Caminar',
      boton02: '',
      boton03: null,
      boton04: '',
      boton05: null,
      boton06: 'Calma',
      zelur2009: '',
      otros: '',
      tienelink: 0,
      peso: 0,
      orden: 0,
      grande: 0,
      video1: 'sin video',
      sin_tipo: '',
      libre: null,
    });

    const dump = await dumpDb(db);
    expect(await migrateFromLegacy('Rueda', exercise)).toBe(true);
    expect(await dumpDb(db)).toEqual(dump);
  });

  it.each([
    ['a required column whose name is not an identifier', 'TEXT NOT NULL', false],
    ['a column with a default whose name is not an identifier', "TEXT NOT NULL DEFAULT ''", true],
  ])('leaves %s out of the statement', async (_what, declaration, created) => {
    captureErrors();
    const odd = '"x) VALUES (0); DROP TABLE kir_temasejercicios_esp; --"';
    await writeTheoryDb(counted.host, {}, [
      `CREATE TABLE teo_teoria_esp (id INTEGER, id_tbl INTEGER, nombreejercicio TEXT, boton01 TEXT, ${odd} ${declaration})`,
      'CREATE TABLE kir_temasejercicios_esp (id INTEGER PRIMARY KEY, id_teoria INTEGER)',
    ]);
    expect(await migrateFromLegacy('Rueda', exerciseRow(1, 'Rueda', { descripcion: 'Caminar' }))).toBe(created);

    const db = await getDb();
    const tables = await db.select<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    expect(tables.map((t) => t.name)).toEqual(['kir_temasejercicios_esp', 'teo_teoria_esp']);
    const theories = await db.select('SELECT id, id_tbl, nombreejercicio, boton01 FROM teo_teoria_esp');
    if (created) {
      expect(theories).toEqual([{ id: 1, id_tbl: 1, nombreejercicio: 'Rueda', boton01: 'Caminar' }]);
      expect(errors).toEqual([]);
    } else {
      // The column cannot be named, so the row cannot be written: the failure is logged.
      expect(theories).toEqual([]);
      expect(errors).toHaveLength(1);
      expect(errors[0]).toMatch(/^\[teoria\] migrateFromLegacy error para "Rueda": .*NOT NULL/);
    }
  });

  it('logs a database failure with the trimmed name and answers false', async () => {
    captureErrors();
    await writeTheoryDb(counted.host, {}, ['CREATE TABLE teo_teoria_esp (id INTEGER, nombreejercicio TEXT)']);
    await (await getDb()).execute("INSERT INTO teo_teoria_esp VALUES (1, 'Rueda')");
    expect(await migrateFromLegacy(' Rueda ', exerciseRow(1, 'Rueda', { descripcion: 'Caminar' }))).toBe(false);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(/^\[teoria\] migrateFromLegacy error para "Rueda": .*boton01/);
  });
});

describe('overlapping writers', () => {
  it('two overlapping lookups of one name create one theory row', async () => {
    await writeTheoryDb(counted.host, {
      teo_teoria_esp: [OTHER_THEORY],
      kir_ejercicios_esp: [exerciseRow(1, 'Rueda', { descripcion: 'Caminar' })],
    });
    const [a, b] = await Promise.all([getExerciseTheoryWithFallback('Rueda'), getExerciseTheoryWithFallback(' RUEDA ')]);
    expect(a).toMatchObject({ id: 8, boton01: 'Caminar' });
    expect(b).toEqual(a);
    expect((await rowsOf('teo_teoria_esp')).map((row) => [row.id, row.nombreejercicio])).toEqual([
      [7, 'Otro ejercicio'],
      [8, 'Rueda'],
    ]);
  });

  it('overlapping creations of theory rows take different ids', async () => {
    await writeTheoryDb(counted.host, {
      teo_teoria_esp: [OTHER_THEORY],
      kir_temasejercicios_esp: [
        { id: 101, id_tema: 1, id_ejercicio: 1, id_teoria: 0 },
        { id: 102, id_tema: 2, id_ejercicio: 1, id_teoria: null },
      ],
    });
    const [first, second, migrated] = await Promise.all([
      ensureTheoryForBridge(101, 'Rueda'),
      ensureTheoryForBridge(102, 'Rueda'),
      migrateFromLegacy('Salto', exerciseRow(2, 'Salto', { descripcion: 'Saltar' })),
    ]);
    expect([first, second]).toEqual([8, 9]);
    expect(migrated).toBe(true);
    const ids = (await rowsOf('teo_teoria_esp')).map((row) => row.id);
    expect(ids).toEqual([7, 8, 9, 10]);
    const links = await rowsOf('kir_temasejercicios_esp');
    expect(links.map((l) => l.id_teoria)).toEqual([8, 9]);
  });
});
