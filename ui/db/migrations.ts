// Brings any "app.db" (a fresh download, a restored backup, an older file) up to the program's
// schema by adding what is missing. Every step is additive and repeatable, and each one is
// guarded on its own: a failure is logged and the next step still runs.
import { closeDb, getDb } from './connection';
import {
  CATALOG_PROMOTIONS,
  CATALOG_PROMOTIONS_ADDED,
  KIR_SHARE_CABECERA,
  KIR_SHARE_EJERCICIOS,
  PERSONAL_COLLECTIONS,
  PERSONAL_INDEXES,
  PERSONAL_ITEMS,
  PERSONAL_TEMASCLASES,
} from './schema';
import { ensureColumn } from './tables';

async function guarded(message: string, work: () => Promise<void>): Promise<void> {
  try {
    await work();
  } catch (e) {
    console.error(message, e);
  }
}

const MIGRATIONS = '[migrations] runLocalMigrations:';

/** Adds what is missing to the schema of "app.db". Never fails. */
export async function runLocalMigrations(): Promise<void> {
  // Open the file that is now in place, not one that an earlier connection still holds.
  await closeDb();

  for (const table of ['teo_contenidos_esp', 'kir_titulos_esp']) {
    await guarded(`${MIGRATIONS} no se pudo asegurar ${table}.leido:`, () =>
      ensureColumn(table, 'leido', 'leido INTEGER DEFAULT 0'),
    );
  }

  await guarded(`${MIGRATIONS} no se pudo asegurar kir_clases.vista_local:`, () =>
    ensureColumn('kir_clases', 'vista_local', 'vista_local INTEGER DEFAULT 0'),
  );
  await guarded(`${MIGRATIONS} no se pudo asegurar kir_clases.es_itunes:`, () =>
    ensureColumn('kir_clases', 'es_itunes', 'es_itunes INTEGER DEFAULT 0'),
  );

  await guarded(`${MIGRATIONS} no se pudieron crear las tablas kir_share:`, async () => {
    const db = await getDb();
    await db.execute(KIR_SHARE_CABECERA);
    await db.execute(KIR_SHARE_EJERCICIOS);
  });

  await guarded(`${MIGRATIONS} no se pudieron crear las tablas personal_*:`, async () => {
    const db = await getDb();
    await db.execute(PERSONAL_COLLECTIONS);
    await db.execute(PERSONAL_ITEMS);
    await db.execute(PERSONAL_TEMASCLASES);
    for (const index of PERSONAL_INDEXES) await db.execute(index);
    await ensureColumn('personal_temasclases', 'alias_ejercicio', 'alias_ejercicio TEXT');
    await ensureColumn('personal_items', 'info_archivo', 'info_archivo TEXT');
  });

  await guarded(`${MIGRATIONS} no se pudo crear catalog_promotions:`, async () => {
    const db = await getDb();
    await db.execute(CATALOG_PROMOTIONS);
  });

  await guarded(`${MIGRATIONS} no se pudo ampliar catalog_promotions:`, async () => {
    for (const column of CATALOG_PROMOTIONS_ADDED) {
      await ensureColumn('catalog_promotions', column, `${column} TEXT`);
    }
  });

  await ensurePersonalDurations();
}

/**
 * Personal durations always read hours, minutes and seconds: a "mm:ss" value of two-digit fields
 * becomes "00:mm:ss". Other values are left as they are. Never fails.
 */
export async function ensurePersonalDurations(): Promise<void> {
  await guarded('[migrations] ensurePersonalDurations:', async () => {
    const db = await getDb();
    for (const table of ['personal_items', 'personal_temasclases']) {
      await db.execute(
        `UPDATE ${table} SET duracion = '00:' || duracion ` +
          "WHERE duracion GLOB '[0-9][0-9]:[0-9][0-9]' AND length(duracion) = 5",
      );
    }
  });
}
