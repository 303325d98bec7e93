// Helpers for the session data tests: the small sample catalogue, brought up to the program's
// schema once and copied into place before each test, and a few personal places written through
// the shared connection.
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { generateCatalogue } from '../../../tools/catalogue/generate';
import { closeDb, getDb, runLocalMigrations } from '../../db';
import { appDbPath, removeAppDb, attachCountedHost, type CountedHost } from '../../db/testSupport';
import { resetPathCache } from '../../platform/path';

export interface SessionsHost {
  counted: CountedHost;
  /** Puts a fresh copy of the migrated sample catalogue in place of "app.db". */
  reset(): Promise<void>;
  release(): Promise<void>;
}

/** Starts a headless host and prepares the migrated small sample catalogue (seed 3). */
export async function attachSessionsHost(): Promise<SessionsHost> {
  resetPathCache();
  const counted = await attachCountedHost();
  mkdirSync(counted.host.dataDir, { recursive: true });
  const target = appDbPath(counted.host);
  const template = join(counted.host.dataDir, '..', 'sample-catalogue.db');
  await removeAppDb(counted.host);
  await generateCatalogue({ size: 'small', seed: 3, out: target });
  await runLocalMigrations();
  await closeDb();
  if (existsSync(target + '-wal')) throw new Error('el diario WAL quedó abierto');
  copyFileSync(target, template);
  return {
    counted,
    async reset() {
      await removeAppDb(counted.host);
      copyFileSync(template, target);
    },
    release: () => counted.release(),
  };
}

/**
 * The sessions host of one test file: attached before the file's first test, the sample catalogue
 * put back in place before each test (before the file's own preparations), released after the
 * last. Its members are read when a test runs, once the host is attached.
 */
export function sessionsHostForTests(attach: () => Promise<SessionsHost> = attachSessionsHost): SessionsHost {
  let attached: SessionsHost | null = null;
  const current = (): SessionsHost => {
    if (!attached) throw new Error('el host de pruebas no está listo');
    return attached;
  };
  beforeAll(async () => {
    attached = await attach();
  });
  afterAll(async () => {
    await attached?.release();
    attached = null;
  });
  beforeEach(() => current().reset());
  return {
    get counted() {
      return current().counted;
    },
    reset: () => current().reset(),
    release: () => current().release(),
  };
}

let collections = 0;

/** Writes a personal collection and answers its id. */
export async function addPersonalCollection(nombre: string): Promise<number> {
  const db = await getDb();
  collections += 1;
  const done = await db.execute(
    `INSERT INTO personal_collections (nombre, ruta_carpeta, fecha_importacion, uuid)
     VALUES ($1, $2, '2024-01-01T00:00:00.000Z', $3)`,
    [nombre, `/musica/${nombre}`, `coleccion-${collections}-${nombre}`],
  );
  return done.lastInsertId;
}

let items = 0;

export interface PlaceOptions {
  nombre?: string;
  artista?: string | null;
  duracion?: string | null;
  alias?: string | null;
  /** The collection of the personal item; a new one named "Mis temas" when not given. */
  collectionId?: number;
}

/** Writes a personal item and its place in a session at `orden`; answers the place's row id. */
export async function addPersonalPlace(
  sessionId: number,
  orden: number,
  options: PlaceOptions = {},
): Promise<number> {
  const db = await getDb();
  const collectionId = options.collectionId ?? (await addPersonalCollection('Mis temas'));
  const nombre = options.nombre ?? `Personal ${orden}`;
  const ruta = `/musica/${nombre}.mp3`;
  items += 1;
  const item = await db.execute(
    `INSERT INTO personal_items (collection_id, nombre, artista, duracion, ruta_archivo,
       created_at, uuid)
     VALUES ($1, $2, $3, $4, $5, '2024-01-01T00:00:00.000Z', $6)`,
    [collectionId, nombre, options.artista ?? null, options.duracion ?? null, ruta, `item-${items}`],
  );
  const place = await db.execute(
    `INSERT INTO personal_temasclases (id_clase, id_personal_item, orden, nombre, artista, duracion,
       ruta_archivo, alias_ejercicio)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8)`,
    [
      sessionId,
      item.lastInsertId,
      orden,
      nombre,
      options.artista ?? null,
      options.duracion ?? null,
      ruta,
      options.alias ?? null,
    ],
  );
  return place.lastInsertId;
}
