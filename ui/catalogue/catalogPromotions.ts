// The record of each personal song moved into the catalogue, one row of "catalog_promotions".
// Nothing in the program reads it back.
import { getDb } from '../db';

export interface CatalogPromotionRecord {
  uuid: string;
  nombre: string;
  artista: string | null;
  duracion: string | null;
  /** The song's location under the music root. */
  ubicacion: string;
  coleccion: string | null;
  idioma: string | null;
  linea1: string | null;
  linea2: string | null;
  info_archivo: string | null;
  /** The names of the song's exercises. */
  ejercicios: readonly string[];
  /** UTC, ISO 8601 with milliseconds and "Z". */
  created_at: string;
}

/** Inserts the record; a record whose uuid is already stored is skipped without error. */
export async function logCatalogPromotion(record: CatalogPromotionRecord): Promise<void> {
  const db = await getDb();
  await db.execute(
    `INSERT OR IGNORE INTO catalog_promotions
       (uuid, nombre, artista, duracion, ubicacion, coleccion, idioma, linea1, linea2,
        info_archivo, ejercicios, created_at)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)`,
    [
      record.uuid,
      record.nombre,
      record.artista,
      record.duracion,
      record.ubicacion,
      record.coleccion,
      record.idioma,
      record.linea1,
      record.linea2,
      record.info_archivo,
      JSON.stringify(record.ejercicios),
      record.created_at,
    ],
  );
}
