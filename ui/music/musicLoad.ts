// What the music list shows for a search, a view and the filters: which queries run (a pure
// decision, so that every combination can be checked on its own), how their rows are put
// together, and a loader that shows only the answer of the latest load.
import type { MusicFilters, MusicItem } from './types';
import type { ViewMode } from './musicScreenState';
import { isKeptList, musicRowsOf, type MusicRows } from './musicRows';
import {
  getMusicByColortema,
  getMusicExerciseCounts,
  getMusicFiltered,
  getMusicFilteredPage,
  getMusicWithSearch,
  isSyncRequired,
  type ExerciseRowCount,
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

const compareKeys = (a: string, b: string): number => a.localeCompare(b);

/**
 * The rows in order of their exercise names without regard to case, in the locale's order; rows
 * of equal names keep their order. Each distinct name is compared once, then the positions are
 * put in order of their names' ranks (a stable counting sort), so that the sort costs little more
 * than reading the names.
 */
function sortedByExercise(rows: MusicRows): MusicRows {
  const count = rows.length;
  const keyOfValue = new Map<unknown, number>();
  const keys: string[] = [];
  const keyAt = new Int32Array(count);
  for (let pos = 0; pos < count; pos++) {
    const value = rows.value(pos, 'ejercicio');
    let key = keyOfValue.get(value);
    if (key === undefined) {
      key = keys.length;
      keys.push(String(value ?? '').toLowerCase());
      keyOfValue.set(value, key);
    }
    keyAt[pos] = key;
  }
  const sortedKeys = keys.map((_, k) => k).sort((a, b) => compareKeys(keys[a], keys[b]));
  // Names that compare as equal share a rank.
  const rank = new Int32Array(keys.length);
  let ranks = 0;
  sortedKeys.forEach((k, i) => {
    if (i > 0 && compareKeys(keys[sortedKeys[i - 1]], keys[k]) !== 0) ranks += 1;
    rank[k] = ranks;
  });
  const starts = new Int32Array(ranks + 2);
  for (let pos = 0; pos < count; pos++) starts[rank[keyAt[pos]] + 1] += 1;
  for (let r = 1; r < starts.length; r++) starts[r] += starts[r - 1];
  const positions = new Int32Array(count);
  for (let pos = 0; pos < count; pos++) positions[starts[rank[keyAt[pos]]]++] = pos;
  return rows.reordered(positions);
}

/**
 * The rows of a load: in "personal" the personal rows, in "collections" the catalogue rows, in
 * "all" the catalogue rows followed by the personal rows, sorted by exercise name without regard
 * to case in the locale's order; rows of equal names keep their order (the sort is stable), so a
 * personal folder named like an exercise comes after that exercise's catalogue rows. Rows kept by
 * columns stay so.
 */
export function mergeMusicRows(
  view: ViewMode,
  catalogueRows: readonly MusicItem[],
  personalRows: readonly MusicItem[],
): MusicItem[] {
  if (view === 'personal') return [...personalRows];
  if (view === 'collections') return isKeptList(catalogueRows) ? (catalogueRows as MusicItem[]) : [...catalogueRows];
  return sortedByExercise(musicRowsOf(catalogueRows).concat(musicRowsOf(personalRows))).asList();
}

export interface MusicSources {
  getMusicByColortema: (values: readonly number[]) => Promise<MusicItem[]>;
  getMusicWithSearch: (text: string, filters?: MusicFilters) => Promise<MusicItem[]>;
  getMusicFiltered: (filters?: MusicFilters) => Promise<MusicItem[]>;
  getPersonalAsMusic: (text?: string, folderIds?: readonly number[]) => Promise<MusicItem[]>;
  getMusicExerciseCounts: () => Promise<ExerciseRowCount[]>;
  getMusicFilteredPage: typeof getMusicFilteredPage;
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
  getMusicExerciseCounts,
  getMusicFilteredPage,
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

// ---- The whole list in two steps --------------------------------------------------------------

/** About how many rows the first step of a whole-list load shows. */
export const FIRST_PAGE_ROWS = 200;

/** Whether a plan reads the whole catalogue: the one load large enough to show in two steps. */
export const readsWholeCatalogue = (plan: MusicLoadPlan): boolean =>
  plan.view !== 'personal' &&
  plan.catalogue?.query === 'filtered' &&
  plan.catalogue.collectionIds.length === 0;

/**
 * The rows that head the whole list, exactly as the whole list will show them. In "collections"
 * they are its first rows. In "all", where rows are sorted by exercise name, they are the rows of
 * the exercise names that sort first (whole names, until there are at least `size` rows),
 * catalogue and personal; `complete` tells that these are every row.
 */
export async function firstMusicPage(
  view: ViewMode,
  personalRows: readonly MusicItem[],
  sources: MusicSources,
  size = FIRST_PAGE_ROWS,
): Promise<{ rows: MusicItem[]; complete: boolean }> {
  if (view === 'collections') {
    const rows = await sources.getMusicFilteredPage({ limit: size });
    return { rows, complete: rows.length < size };
  }
  const counts = await sources.getMusicExerciseCounts();
  // Rows per sort key, and the catalogue names of each key.
  const byKey = new Map<string, { rows: number; names: string[] }>();
  const entry = (key: string) => {
    let found = byKey.get(key);
    if (!found) byKey.set(key, (found = { rows: 0, names: [] }));
    return found;
  };
  for (const count of counts) {
    const name = String(count.ejercicio ?? '');
    const found = entry(name.toLowerCase());
    found.rows += Number(count.filas) || 0;
    found.names.push(name);
  }
  for (const row of personalRows) entry(exerciseKey(row)).rows += 1;

  const keys = [...byKey.keys()].sort(compareKeys);
  const taken = new Set<string>();
  let rows = 0;
  let last: string | null = null;
  for (const key of keys) {
    // Keys that sort as equal go together: the sort keeps their rows in their first order.
    if (rows >= size && (last === null || compareKeys(last, key) !== 0)) break;
    taken.add(key);
    last = key;
    rows += byKey.get(key)!.rows;
  }
  const names = [...taken].flatMap((key) => byKey.get(key)!.names);
  const catalogueRows = await sources.getMusicFilteredPage({ exercises: names });
  const personal = personalRows.filter((row) => taken.has(exerciseKey(row)));
  return { rows: mergeMusicRows('all', catalogueRows, personal), complete: taken.size === keys.length };
}

/**
 * Runs a plan's queries like runMusicLoad. A load of the whole catalogue first hands the rows
 * that head the list to `onFirstPage`, so that the list shows them while the rest is read.
 */
export async function runMusicLoadInSteps(
  plan: MusicLoadPlan,
  onFirstPage: (rows: MusicItem[]) => void,
  sources: MusicSources = musicSources,
  size = FIRST_PAGE_ROWS,
): Promise<MusicItem[]> {
  if (!readsWholeCatalogue(plan)) return runMusicLoad(plan, sources);
  const personalRows = plan.personal
    ? await sources.getPersonalAsMusic(plan.personal.search, plan.personal.folderIds)
    : [];
  // The first step only shows rows sooner: when it fails, the whole load answers as it would.
  const page = await firstMusicPage(plan.view, personalRows, sources, size).catch(() => null);
  if (page?.complete) return page.rows;
  if (page) onFirstPage(page.rows);
  const catalogueRows = await sources.getMusicFiltered({ kir_procedencias: [] });
  return mergeMusicRows(plan.view, catalogueRows, personalRows);
}

/**
 * What a load tells the list: new rows, or none when the list keeps its rows. `partial` rows head
 * a list whose rest is still being read; `afterPage` rows are a whole list whose head was shown.
 */
export type MusicLoadOutcome =
  | { rows: MusicItem[]; partial?: boolean; afterPage?: boolean }
  | { rows: null };

/**
 * Runs a load and turns its failure into what the list shows: a missing catalogue gives an empty
 * list; any other failure is logged and the list keeps its rows.
 */
export async function loadMusicRows(
  input: MusicLoadInput,
  sources: MusicSources = musicSources,
  onFirstPage?: (outcome: MusicLoadOutcome) => void,
): Promise<MusicLoadOutcome> {
  let afterPage = false;
  const showPage = (rows: MusicItem[]) => {
    afterPage = true;
    onFirstPage?.({ rows, partial: true });
  };
  try {
    const rows = onFirstPage
      ? await runMusicLoadInSteps(planMusicLoad(input), showPage, sources)
      : await runMusicLoad(planMusicLoad(input), sources);
    return afterPage ? { rows, afterPage } : { rows };
  } catch (error) {
    if (isSyncRequired(error)) return { rows: [] };
    console.error('[MusicScreen] Error cargando músicas:', error);
    return { rows: null };
  }
}

export interface LatestLoads {
  /**
   * Starts a load. `apply` receives its outcome only when no load was started after it (a load of
   * the whole catalogue may first give it the rows that head the list); `done` runs when the
   * latest load has finished, whatever its outcome.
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
      const outcome = await loadMusicRows(input, sources, (page) => {
        if (ticket === latest) apply(page);
      });
      if (ticket !== latest) return;
      apply(outcome);
      done();
    },
  };
}
