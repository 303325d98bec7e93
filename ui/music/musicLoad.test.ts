import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { attachCountedHost, type CountedHost } from '../db/testSupport';
import { resetPathCache } from '../platform/path';
import {
  createLatestLoads,
  firstMusicPage,
  loadMusicRows,
  mergeMusicRows,
  musicSources,
  planMusicLoad,
  runMusicLoad,
  runMusicLoadInSteps,
  type MusicLoadInput,
  type MusicLoadOutcome,
  type MusicSources,
} from './musicLoad';
import { LINKS, writeScreenFixture } from './screenTestSupport';
import type { MusicItem } from './types';

const input = (over: Partial<MusicLoadInput>): MusicLoadInput => ({
  view: 'all',
  search: '',
  collectionIds: [],
  star: false,
  heart: false,
  folderIds: [],
  ...over,
});

describe('planMusicLoad', () => {
  const filtered = (collectionIds: number[] = []) => ({ query: 'filtered', collectionIds });
  const withSearch = (search: string, collectionIds: number[] = []) => ({ query: 'withSearch', search, collectionIds });
  const marks = (...values: number[]) => ({ query: 'byColortema', values });
  const personal = (search = '', folderIds: number[] = []) => ({ search, folderIds });

  it.each([
    // view, filters → catalogue query, personal query
    ['all, nothing chosen', input({}), filtered(), personal()],
    ['all, search', input({ search: 'luna' }), withSearch('luna'), personal('luna')],
    ['all, blank search', input({ search: '   ' }), filtered(), personal('   ')],
    ['all, one collection only', input({ collectionIds: [10] }), withSearch('', [10]), null],
    ['all, one folder only', input({ folderIds: [2] }), null, personal('', [2])],
    ['all, both kinds chosen', input({ collectionIds: [10], folderIds: [2] }), withSearch('', [10]), personal('', [2])],
    ['all, star', input({ star: true, search: 'x', collectionIds: [10] }), marks(1, 3), null],
    ['all, heart', input({ heart: true }), marks(2, 3), null],
    ['all, both marks', input({ star: true, heart: true }), marks(3), null],
    ['all, star with a folder only', input({ star: true, folderIds: [2] }), marks(1, 3), null],
    ['collections, nothing chosen', input({ view: 'collections' }), filtered(), null],
    ['collections, folder only', input({ view: 'collections', folderIds: [2] }), filtered(), null],
    ['collections, search', input({ view: 'collections', search: 'sol' }), withSearch('sol'), null],
    ['personal, nothing chosen', input({ view: 'personal' }), null, personal()],
    ['personal, collection only', input({ view: 'personal', collectionIds: [10] }), null, personal()],
    ['personal, folder and search', input({ view: 'personal', folderIds: [1], search: 'mi' }), null, personal('mi', [1])],
    ['personal, star', input({ view: 'personal', star: true }), null, null],
  ])('%s', (_name, given, catalogue, personalQuery) => {
    const plan = planMusicLoad(given);
    expect(plan.catalogue).toEqual(catalogue);
    expect(plan.personal).toEqual(personalQuery);
  });
});

describe('mergeMusicRows', () => {
  const row = (id: number, ejercicio: string | null, source?: 'personal'): MusicItem =>
    ({ id, id_tema_ejercicio: id, ejercicio, ...(source ? { source } : {}) }) as MusicItem;

  it('sorts the view "all" by exercise without regard to case, personal rows after equal names', () => {
    const catalogue = [row(1, 'Abrazo'), row(2, 'Tango'), row(3, 'Órbita'), row(4, 'tango')];
    const personal = [row(-7, 'TANGO', 'personal'), row(-8, 'Viaje', 'personal'), row(-9, null, 'personal')];
    expect(mergeMusicRows('all', catalogue, personal).map((r) => r.id)).toEqual([-9, 1, 3, 2, 4, -7, -8]);
  });

  it('keeps each kind as it came in the single-kind views', () => {
    const catalogue = [row(2, 'Tango'), row(1, 'Abrazo')];
    const personal = [row(-8, 'Viaje', 'personal'), row(-7, 'Tango', 'personal')];
    expect(mergeMusicRows('collections', catalogue, personal).map((r) => r.id)).toEqual([2, 1]);
    expect(mergeMusicRows('personal', catalogue, personal).map((r) => r.id)).toEqual([-8, -7]);
  });
});

describe('music loads on a small catalogue', () => {
  let counted: CountedHost;
  beforeAll(async () => {
    resetPathCache();
    counted = await attachCountedHost();
    await writeScreenFixture(counted.host);
  });
  afterAll(async () => {
    await counted.release();
  });

  const links = (outcome: MusicLoadOutcome) => outcome.rows?.map((r) => r.id_tema_ejercicio);

  it('lists the rows each combination asks for', async () => {
    expect(links(await loadMusicRows(input({})))).toEqual([
      LINKS.marAbrazo,
      LINKS.lunaRespiracion,
      LINKS.rioSinEjercicio,
      LINKS.lunaTango,
      LINKS.solTango,
      -7,
      -8,
    ]);
    // One collection and no folder: no personal row; one folder and no collection: no catalogue row.
    expect(links(await loadMusicRows(input({ collectionIds: [30] })))).toEqual([LINKS.solTango]);
    expect(links(await loadMusicRows(input({ folderIds: [2] })))).toEqual([-8]);
    expect(links(await loadMusicRows(input({ collectionIds: [30], folderIds: [1] })))).toEqual([LINKS.solTango, -7]);
    // The star filter ignores the search text and the collections, and lists no personal row.
    expect(links(await loadMusicRows(input({ star: true, search: 'nada', collectionIds: [30] })))).toEqual([
      LINKS.marAbrazo,
      LINKS.lunaTango,
    ]);
    expect(links(await loadMusicRows(input({ view: 'personal', star: true })))).toEqual([]);
  });

  const ids = (rows: readonly MusicItem[]) => rows.map((r) => r.id_tema_ejercicio);

  it.each(['all', 'collections'] as const)(
    'heads the whole list in the view "%s" with exactly the rows it shows first, for any page size',
    async (view) => {
      // In "all" the list sorts by exercise name in the interface's order, which is not the
      // database's ("Sin Ejercicio" sorts as "ZZZZ" there, and a personal folder "tango" goes
      // with the exercise "Tango"), so the head must come from whole names, not from the first rows.
      const plan = planMusicLoad(input({ view }));
      const whole = await runMusicLoad(plan);
      const personal = plan.personal ? await musicSources.getPersonalAsMusic('', []) : [];
      for (let size = 1; size <= whole.length + 1; size++) {
        const page = await firstMusicPage(view, personal, musicSources, size);
        expect(ids(page.rows)).toEqual(ids(whole.slice(0, page.rows.length)));
        expect(page.rows.length).toBeGreaterThanOrEqual(Math.min(size, whole.length));
        if (page.complete) expect(page.rows).toHaveLength(whole.length);
      }
      expect((await firstMusicPage(view, personal, musicSources, whole.length + 1)).complete).toBe(true);
    },
  );

  it('shows the head of the whole list first, then the whole list; a failed head only shows later', async () => {
    const plan = planMusicLoad(input({}));
    const whole = ids(await runMusicLoad(plan));
    const shown: number[][] = [];
    const rows = await runMusicLoadInSteps(plan, (page) => shown.push(ids(page)), musicSources, 2);
    expect(ids(rows)).toEqual(whole);
    expect(shown).toHaveLength(1);
    expect(shown[0].length).toBeLessThan(whole.length);
    expect(shown[0]).toEqual(whole.slice(0, shown[0].length));

    const noCounts: MusicSources = { ...musicSources, getMusicExerciseCounts: () => Promise.reject(new Error('disk I/O error')) };
    shown.length = 0;
    expect(ids(await runMusicLoadInSteps(plan, (page) => shown.push(ids(page)), noCounts, 2))).toEqual(whole);
    expect(shown).toEqual([]);

    // A search is no whole list: it comes in one step.
    await runMusicLoadInSteps(planMusicLoad(input({ search: 'luna' })), (page) => shown.push(ids(page)), musicSources, 1);
    expect(shown).toEqual([]);
  });

  it('gives an empty list without a catalogue and keeps the rows on other failures', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const missing: MusicSources = {
      ...musicSources,
      getMusicFiltered: () => Promise.reject(new Error('SYNC_REQUIRED')),
    };
    expect(await loadMusicRows(input({}), missing)).toEqual({ rows: [] });
    const broken: MusicSources = {
      ...musicSources,
      getMusicFiltered: () => Promise.reject(new Error('disk I/O error')),
    };
    expect(await loadMusicRows(input({}), broken)).toEqual({ rows: null });
    expect(errors).toHaveBeenCalledWith('[MusicScreen] Error cargando músicas:', expect.any(Error));
    errors.mockRestore();
  });

  it('shows only the latest of two overlapping loads, even when the older one answers last', async () => {
    // The first load's catalogue query is held back until the second load has been shown, so the
    // older answer arrives last; the queries themselves run on the real database.
    let releaseFirst!: () => void;
    const held = new Promise<void>((resolve) => (releaseFirst = resolve));
    let calls = 0;
    const sources: MusicSources = {
      ...musicSources,
      getMusicWithSearch: async (text, filters) => {
        calls += 1;
        if (calls === 1) await held;
        return musicSources.getMusicWithSearch(text, filters);
      },
    };
    const loads = createLatestLoads(sources);
    const shown: Array<number[] | undefined> = [];
    let done = 0;
    const apply = (outcome: MusicLoadOutcome) => shown.push(links(outcome));

    const first = loads.start(input({ search: 'luna', view: 'collections' }), apply, () => (done += 1));
    const second = loads.start(input({ search: 'sol', view: 'collections' }), apply, () => (done += 1));
    await second;
    releaseFirst();
    await first;

    expect(shown).toEqual([[LINKS.solTango]]);
    expect(done).toBe(1);
  });
});
