// The theory lookup over every exercise of the small sample catalogue, whose theories hold
// placeholders, theories with text only in ZELUR 2009 or only in the tenth field, names stored
// in capitals or with blanks around them, and exercises whose older texts were never moved.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { generateCatalogue } from '../../tools/catalogue/generate';
import { getDb } from '../db';
import { appDbPath, dumpDb, removeAppDb, attachCountedHost, type CountedHost } from '../db/testSupport';
import type { ExerciseTheory } from './theoryFields';
import { getExerciseTheoryWithFallback } from './theoryLookup';
import { BUTTONS } from './theoryTestSupport';

type Row = Record<string, unknown>;

const PLACEHOLDERS = ['0', '.', '-', 'null', 'undefined', 'N/A', 'n/a'];
const LEGACY: Array<[column: string, field: string]> = [
  ['descripcion', 'boton01'],
  ['descripcionmovimiento', 'boton02'],
  ['notazelur', 'boton03'],
  ['explicacionobjetivo', 'boton05'],
  ['efectoregulador', 'boton06'],
];

const isPlaceholder = (v: unknown) => typeof v === 'string' && PLACEHOLDERS.includes(v.trim());
const isReal = (v: unknown) => typeof v === 'string' && v.trim() !== '' && !isPlaceholder(v);
// The database's UPPER: the letters a to z only.
const fold = (s: unknown) => String(s ?? '').trim().replace(/[a-z]/g, (c) => c.toUpperCase());

describe('theory lookup over the small sample catalogue', () => {
  let counted: CountedHost;
  let theoriesBefore: Row[];
  let exercises: Row[];
  let names: string[];

  beforeAll(async () => {
    counted = await attachCountedHost();
    mkdirSync(counted.host.dataDir, { recursive: true });
    await removeAppDb(counted.host);
    await generateCatalogue({ size: 'small', seed: 5, out: appDbPath(counted.host) });
    const db = await getDb();
    theoriesBefore = await db.select('SELECT * FROM teo_teoria_esp ORDER BY id');
    exercises = await db.select('SELECT * FROM kir_ejercicios_esp ORDER BY id');
    names = [...new Set(exercises.map((e) => String(e.nombre)))];
  });
  afterAll(async () => {
    await counted.release();
  });

  it('answers every exercise cleaned, moves older texts where the theory is empty, and a second pass changes nothing', async () => {
    const firstAnswers = new Map<string, ExerciseTheory | null>();
    for (const name of names) firstAnswers.set(name, await getExerciseTheoryWithFallback(name));

    const db = await getDb();
    const theoriesAfter = await db.select<Row>('SELECT * FROM teo_teoria_esp ORDER BY id');
    const maxBefore = Math.max(...theoriesBefore.map((t) => Number(t.id)));
    let moved = 0;
    let created = 0;
    let cleanedRows = 0;

    for (const name of names) {
      const answer = firstAnswers.get(name) as Row | null | undefined;
      const exercise = exercises.find((e) => e.nombre === name)!;
      const before = theoriesBefore.find((t) => fold(t.nombreejercicio) === fold(name));
      const after = theoriesAfter.filter((t) => fold(t.nombreejercicio) === fold(name));
      const hasLegacy = LEGACY.some(([column]) => isReal(exercise[column]));

      // Every name has one theory afterwards (the generator gives older texts to every exercise
      // without one), and neither the answer nor the row holds a placeholder.
      expect(after, name).toHaveLength(1);
      expect(answer, name).not.toBeNull();
      for (const b of BUTTONS) {
        expect(isPlaceholder(answer![b]), `${name} ${b}`).toBe(false);
        expect(isPlaceholder(after[0][b]), `${name} ${b}`).toBe(false);
      }
      expect(answer!.id).toBe(after[0].id);

      const hadContent = before !== undefined && BUTTONS.some((b) => isReal(before[b]));
      if (!hadContent && hasLegacy) {
        // The older texts went into the fields that held no real text.
        for (const [column, field] of LEGACY) {
          if (isReal(exercise[column]) && !(before && isReal(before[field]))) {
            expect(after[0][field], `${name} ${field}`).toBe(String(exercise[column]).trim());
          }
        }
        moved++;
      } else if (before) {
        // Otherwise the row only lost its placeholders; once one was blanked, its NULL texts
        // were written as empty text too.
        const cleaned = BUTTONS.some((b) => isPlaceholder(before[b]));
        if (cleaned) cleanedRows++;
        for (const b of BUTTONS) {
          const expected = isPlaceholder(before[b]) || (cleaned && before[b] === null) ? '' : before[b];
          expect(after[0][b], `${name} ${b}`).toBe(expected);
        }
      }
      if (!before) {
        expect(Number(after[0].id)).toBeGreaterThan(maxBefore);
        expect(after[0].nombreejercicio).toBe(name.trim());
        created++;
      }
    }
    // The sample has both kinds: theories filled from older texts and theories created for them.
    expect(moved).toBeGreaterThan(created);
    expect(created).toBeGreaterThan(0);
    // And theories that only lost their placeholders.
    expect(cleanedRows).toBeGreaterThan(0);
    // New theories take consecutive ids after the largest.
    const newIds = theoriesAfter.map((t) => Number(t.id)).filter((id) => id > maxBefore);
    expect(newIds).toEqual(Array.from({ length: created }, (_, i) => maxBefore + 1 + i));

    const dump = await dumpDb(db);
    for (const name of names) expect(await getExerciseTheoryWithFallback(name), name).toEqual(firstAnswers.get(name));
    expect(await dumpDb(db)).toEqual(dump);
  });
});
