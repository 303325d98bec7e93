import { describe, expect, it, vi } from 'vitest';
import { getDb } from '../../db';
import { duplicateSession } from './duplicateSession';
import { getSessionItems } from './sessionItems';
import { createSession } from './sessions';
import { addPersonalPlace, sessionsHostForTests } from './testSupport';

async function run(sql: string, values: unknown[] = []): Promise<void> {
  const db = await getDb();
  await db.execute(sql, values);
}

async function select<T = Record<string, unknown>>(sql: string, values: unknown[] = []): Promise<T[]> {
  const db = await getDb();
  return db.select<T>(sql, values);
}

// An item's stored columns without its own id and session.
function withoutKeys(rows: Array<Record<string, unknown>>) {
  return rows.map(({ id: _id, id_clase: _clase, ...rest }) => rest);
}

const catalogueRows = (sessionId: number) =>
  select('SELECT * FROM kir_temasclases WHERE id_clase = $1 ORDER BY id', [sessionId]);
const personalRows = (sessionId: number) =>
  select('SELECT * FROM personal_temasclases WHERE id_clase = $1 ORDER BY id', [sessionId]);

/** Every row of the three session tables, to compare before and after a failed copy. */
async function snapshot() {
  return {
    clases: await select('SELECT * FROM kir_clases ORDER BY id'),
    items: await select('SELECT * FROM kir_temasclases ORDER BY id'),
    personal: await select('SELECT * FROM personal_temasclases ORDER BY id'),
  };
}

describe('session duplication on the sample catalogue', () => {
  sessionsHostForTests();

  it('turns a trashed, received playlist session into an own copy with all its items', async () => {
    // Session 4 was received from 3310; make it a trashed, opened playlist import with
    // personal places among its catalogue items and a partial, repeated schedule.
    await run(
      `UPDATE kir_clases SET papelera = 1, es_itunes = 1, vista_local = 1, backup = 1, sincro = 1,
         sdoc = 1 WHERE id = 4`,
    );
    await run(
      `UPDATE kir_temasclases SET opttotal = 0, posicioninicial = '00:20', posicionfinal = '01:40',
         repite = 2, pausa = 10, inicio_lento = 1, inicio_segundos = 5, aliasejercicio = 'Variante',
         comentario = 'En parejas', volumen = 3, colorclase = 2
       WHERE id = (SELECT MIN(id) FROM kir_temasclases WHERE id_clase = 4)`,
    );
    await addPersonalPlace(4, 3, { nombre: 'Pista uno', alias: 'iTunes', duracion: '00:02:00' });
    await addPersonalPlace(4, 12, { nombre: 'Pista dos', alias: 'iTunes' });
    const [source] = await select('SELECT * FROM kir_clases WHERE id = 4');

    const copy = await duplicateSession(4);
    expect(copy).toBe(7);
    const [row] = await select('SELECT * FROM kir_clases WHERE id = $1', [copy]);
    expect(row).toEqual({
      ...source,
      id: copy,
      nombre: 'Taller: El encuentro (copia)',
      papelera: 0,
      backup: 0,
      sincro: 0,
      sdoc: 0,
      id_origen: 0,
      vista_local: 0,
      es_itunes: 0,
    });
    expect(withoutKeys(await catalogueRows(copy))).toEqual(withoutKeys(await catalogueRows(4)));
    expect(withoutKeys(await personalRows(copy))).toEqual(withoutKeys(await personalRows(4)));
    const strip = (items: Awaited<ReturnType<typeof getSessionItems>>) =>
      items.map(({ id: _id, ...rest }) => rest);
    expect(strip(await getSessionItems(copy))).toEqual(strip(await getSessionItems(4)));
    // The source is left as it was.
    expect((await select('SELECT * FROM kir_clases WHERE id = 4'))[0]).toEqual(source);

    // A copy of a copy bears the mark twice.
    const second = await duplicateSession(copy);
    expect((await select('SELECT nombre FROM kir_clases WHERE id = $1', [second]))[0]).toEqual({
      nombre: 'Taller: El encuentro (copia) (copia)',
    });
  });

  it('copies without personal places when their table is missing', async () => {
    await run('DROP TABLE personal_temasclases');
    const copy = await duplicateSession(1);
    expect(withoutKeys(await catalogueRows(copy))).toEqual(withoutKeys(await catalogueRows(1)));
  });

  it('fails for a session that no longer exists and writes nothing', async () => {
    const before = await snapshot();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      await expect(duplicateSession(999)).rejects.toThrow('La sesión 999 no existe');
      expect(error).toHaveBeenCalledWith('Error duplicando sesión:', expect.anything());
    } finally {
      error.mockRestore();
    }
    expect(await snapshot()).toEqual(before);
    expect(await createSession('Siguiente', '2024-05-01', 1, 0, '')).toBe(7);
  });

  it('leaves nothing behind when a step fails midway', async () => {
    await addPersonalPlace(1, 8);
    // Real statements that fail inside the database, once the session row or its catalogue
    // items are already written.
    const failures = [
      {
        trigger: `CREATE TRIGGER falla AFTER INSERT ON personal_temasclases
                  BEGIN SELECT RAISE(ABORT, 'fallo de prueba en personales'); END`,
        message: 'fallo de prueba en personales',
      },
      {
        trigger: `CREATE TRIGGER falla AFTER INSERT ON kir_temasclases
                  BEGIN SELECT RAISE(ABORT, 'fallo de prueba en temas'); END`,
        message: 'fallo de prueba en temas',
      },
    ];
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      for (const failure of failures) {
        await run(failure.trigger);
        const before = await snapshot();
        await expect(duplicateSession(1)).rejects.toMatch(failure.message);
        expect(await snapshot(), failure.message).toEqual(before);
        await run('DROP TRIGGER falla');
      }
    } finally {
      error.mockRestore();
    }
    expect(await duplicateSession(1)).toBe(7);
  });
});
