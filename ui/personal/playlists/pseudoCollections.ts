// The two pseudo-collections that hold the tracks of imported playlists.
import {
  createPersonalCollection,
  getCollectionByRuta,
  getCollectionStats,
  updateCollectionTotals,
} from '../personalCollections';

export const ITUNES_RUTA = '::itunes::';
export const WINAMP_RUTA = '::winamp::';

async function ensureCollection(nombre: string, ruta: string): Promise<number> {
  const existing = await getCollectionByRuta(ruta);
  if (existing) return existing.id;
  return createPersonalCollection(nombre, ruta, crypto.randomUUID());
}

/** The id of the iTunes pseudo-collection, made on first use. */
export const ensureItunesCollection = () => ensureCollection('iTunes', ITUNES_RUTA);

/** The id of the Winamp pseudo-collection, made on first use. */
export const ensureWinampCollection = () => ensureCollection('Winamp', WINAMP_RUTA);

/** Writes the collection's totals as its items now stand. */
export async function refreshCollectionTotals(collectionId: number): Promise<void> {
  const { count, sumSegundos } = await getCollectionStats(collectionId);
  await updateCollectionTotals(collectionId, count, sumSegundos);
}

/**
 * Runs an import's writes into the collection, then writes its totals. When the writes stop on a
 * failure the totals are still brought in line with the items written so far, and the failure is
 * thrown on.
 */
export async function withTotalsRefreshed<T>(collectionId: number, work: () => Promise<T>): Promise<T> {
  let result: T;
  try {
    result = await work();
  } catch (error) {
    await refreshCollectionTotals(collectionId).catch(() => undefined);
    throw error;
  }
  await refreshCollectionTotals(collectionId);
  return result;
}
