// What the music list shows for a search, a view and the filters: which queries run (a pure
// decision, so that every combination can be checked on its own), how their rows are put
// together, and a loader that shows only the answer of the latest load.
import type { MusicFilters, MusicItem } from './types';
import type { ViewMode } from './musicSearchStore';
import {
  getMusicByColortema,
  getMusicFiltered,
  getMusicWithSearch,
  SYNC_REQUIRED,
} from './musicQueries';

export interface MusicLoadInput {
  view: ViewMode;
  search: string;
  /** Chosen catalogue collections (`id_nuevo`). */
  collectionIds: readonly number[];
  star: boolean;
  heart: boolean;
  /** Chosen personal folders (`personal_collections` ids). */
  folderIds: readonly number[];
}

export type CatalogueQuery =
  | { query: 'byColortema'; values: number[] }
  | { query: 'withSearch'; search: string; collectionIds: number[] }
  | { query: 'filtered'; collectionIds: number[] };

export interface PersonalQuery {
  search: string;
  folderIds: number[];
}

export interface MusicLoadPlan {
  view: ViewMode;
  catalogue: CatalogueQuery | null;
  personal: PersonalQuery | null;
}

/** Which queries a load runs. */
export function planMusicLoad(input: MusicLoadInput): MusicLoadPlan {
  const { view, search, star, heart } = input;
  const collectionIds = [...input.collectionIds];
  const folderIds = [...input.folderIds];
  const favourite = star || heart;
  const collectionsOnly = collectionIds.length > 0 && folderIds.length === 0;
  const foldersOnly = folderIds.length > 0 && collectionIds.length === 0;

  const readCatalogue =
    view !== 'personal' && (view === 'collections' || favourite || !foldersOnly);
  const readPersonal =
    view !== 'collections' && !favourite && (view === 'personal' || !collectionsOnly);

  let catalogue: CatalogueQuery | null = null;
  if (readCatalogue) {
    // A favourite filter ignores the search text and the collections.
    if (star && heart) catalogue = { query: 'byColortema', values: [3] };
    else if (star) catalogue = { query: 'byColortema', values: [1, 3] };
    else if (heart) catalogue = { query: 'byColortema', values: [2, 3] };
    else if (search.trim() !== '' || collectionIds.length > 0)
      catalogue = { query: 'withSearch', search, collectionIds };
    else catalogue = { query: 'filtered', collectionIds };
  }
  return { view, catalogue, personal: readPersonal ? { search, folderIds } : null };
}

const exerciseKey = (row: MusicItem): string => String(row.ejercicio ?? '').toLowerCase();

/**
 * The rows of a load: in "personal" the personal rows, in "collections" the catalogue rows, in
 * "all" the catalogue rows followed by the personal rows, sorted by exercise name without regard
 * to case in the locale's order; rows of equal names keep their order (the sort is stable), so a
 * personal folder named like an exercise comes after that exercise's catalogue rows.
 */
export function mergeMusicRows(
  view: ViewMode,
  catalogueRows: readonly MusicItem[],
  personalRows: readonly MusicItem[],
): MusicItem[] {
  if (view === 'personal') return [...personalRows];
  if (view === 'collections') return [...catalogueRows];
  const keyed = [...catalogueRows, ...personalRows].map((row) => ({ row, key: exerciseKey(row) }));
  keyed.sort((a, b) => a.key.localeCompare(b.key));
  return keyed.map((entry) => entry.row);
}

export interface MusicSources {
  getMusicByColortema: (values: readonly number[]) => Promise<MusicItem[]>;
  getMusicWithSearch: (text: string, filters?: MusicFilters) => Promise<MusicItem[]>;
  getMusicFiltered: (filters?: MusicFilters) => Promise<MusicItem[]>;
  getPersonalAsMusic: (text?: string, folderIds?: readonly number[]) => Promise<MusicItem[]>;
}

// The personal rows' module is loaded the first time personal rows are needed.
const loadPersonalAsMusic: MusicSources['getPersonalAsMusic'] = async (text, folderIds) => {
  const { getPersonalAsMusic } = await import('./musicUnified');
  return getPersonalAsMusic(text, folderIds);
};

export const musicSources: MusicSources = {
  getMusicByColortema,
  getMusicWithSearch,
  getMusicFiltered,
  getPersonalAsMusic: loadPersonalAsMusic,
};

function readCatalogue(query: CatalogueQuery, sources: MusicSources): Promise<MusicItem[]> {
  switch (query.query) {
    case 'byColortema':
      return sources.getMusicByColortema(query.values);
    case 'withSearch':
      return sources.getMusicWithSearch(query.search, { kir_procedencias: query.collectionIds });
    case 'filtered':
      return sources.getMusicFiltered({ kir_procedencias: query.collectionIds });
  }
}

/** Runs a plan's queries (side by side) and puts their rows together. */
export async function runMusicLoad(plan: MusicLoadPlan, sources: MusicSources = musicSources): Promise<MusicItem[]> {
  const [catalogueRows, personalRows] = await Promise.all([
    plan.catalogue ? readCatalogue(plan.catalogue, sources) : Promise.resolve([]),
    plan.personal
      ? sources.getPersonalAsMusic(plan.personal.search, plan.personal.folderIds)
      : Promise.resolve([]),
  ]);
  return mergeMusicRows(plan.view, catalogueRows, personalRows);
}

/** What a finished load tells the list: new rows, or none when the list keeps its rows. */
export type MusicLoadOutcome = { rows: MusicItem[] } | { rows: null };

const isSyncRequired = (error: unknown): boolean =>
  (error instanceof Error ? error.message : String(error)) === SYNC_REQUIRED;

/**
 * Runs a load and turns its failure into what the list shows: a missing catalogue gives an empty
 * list; any other failure is logged and the list keeps its rows.
 */
export async function loadMusicRows(
  input: MusicLoadInput,
  sources: MusicSources = musicSources,
): Promise<MusicLoadOutcome> {
  try {
    return { rows: await runMusicLoad(planMusicLoad(input), sources) };
  } catch (error) {
    if (isSyncRequired(error)) return { rows: [] };
    console.error('[MusicScreen] Error cargando músicas:', error);
    return { rows: null };
  }
}

export interface LatestLoads {
  /**
   * Starts a load. `apply` receives its outcome only when no load was started after it; `done`
   * runs when the latest load has finished, whatever its outcome.
   */
  start(
    input: MusicLoadInput,
    apply: (outcome: MusicLoadOutcome) => void,
    done: () => void,
  ): Promise<void>;
}

/**
 * Loads that overlap (a search typed while a filter's load is still running) may answer in any
 * order; only the one started last is shown, so an older, slower answer never replaces it.
 */
export function createLatestLoads(sources: MusicSources = musicSources): LatestLoads {
  let latest = 0;
  return {
    async start(input, apply, done) {
      latest += 1;
      const ticket = latest;
      const outcome = await loadMusicRows(input, sources);
      if (ticket !== latest) return;
      apply(outcome);
      done();
    },
  };
}
