// The six pick lists of the song form and how each is read again after a creation or a rename.
import { createProcedencia, lookupOperations, renameProcedencia } from './catalogueCreates';
import type { CatalogueOption, LookupTable } from './editSongTables';
import {
  collectionOptions,
  getEjercicios,
  getIdiomas,
  getInterpretes,
  getLineas1,
  getLineas2,
  getProcedencias,
} from './pickLists';

export interface SongFormOptions {
  interpretes: CatalogueOption[];
  procedencias: CatalogueOption[];
  idiomas: CatalogueOption[];
  lineas1: CatalogueOption[];
  lineas2: CatalogueOption[];
  ejercicios: CatalogueOption[];
}

export type OptionKind = keyof SongFormOptions;

export const emptySongFormOptions = (): SongFormOptions => ({
  interpretes: [],
  procedencias: [],
  idiomas: [],
  lineas1: [],
  lineas2: [],
  ejercicios: [],
});

export const optionReaders: Record<OptionKind, () => Promise<CatalogueOption[]>> = {
  interpretes: getInterpretes,
  procedencias: async () => collectionOptions(await getProcedencias()),
  idiomas: getIdiomas,
  lineas1: getLineas1,
  lineas2: getLineas2,
  ejercicios: getEjercicios,
};

/** Reads the six lists together. */
export async function loadSongFormOptions(): Promise<SongFormOptions> {
  const kinds = Object.keys(optionReaders) as OptionKind[];
  const lists = await Promise.all(kinds.map((kind) => optionReaders[kind]()));
  return Object.fromEntries(kinds.map((kind, i) => [kind, lists[i]])) as unknown as SongFormOptions;
}

const lookupTableOf: Partial<Record<OptionKind, LookupTable>> = {
  interpretes: 'kir_interpretes',
  idiomas: 'kir_idiomas',
  lineas1: 'kir_lineas1',
  lineas2: 'kir_lineas2',
};

/** The create and rename of a list's entries: lookup values, or collections by their number. */
export function optionWrites(kind: OptionKind): {
  create: (name: string) => Promise<number>;
  rename: (id: number, name: string) => Promise<void>;
} | null {
  if (kind === 'procedencias') return { create: createProcedencia, rename: renameProcedencia };
  const table = lookupTableOf[kind];
  return table ? lookupOperations(table) : null;
}
