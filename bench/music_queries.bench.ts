// The music list's queries on the large sample catalogue, through the SQL bridge, side by side
// with the sqlite3 shell running the same statements. Run: npx tsx bench/music_queries.bench.ts
//
// Three measurements, each a median of alternating runs after one warm-up run:
//  - the whole list: getMusicFiltered() with no filter (its table tests, the select, the rows
//    parsed into objects), against `sqlite3 -json` writing the same rows to /dev/null;
//  - a two-word search: getMusicWithSearch() with a title word and a performer word, narrowed by
//    the search index, against the shell with the search statement alone and the same bound
//    patterns (`.param set`); beside it the statement alone through the bridge and in the shell;
//  - the duplicate marking: fixFiltroduplicados() on a fresh copy of the catalogue each run,
//    against the shell running the same UPDATE on its own fresh copy.
// The shell's times include its process start; it runs the statements with the bridge's own
// "casefold" (tools/sqlite-casefold, loaded with .load). With --write the numbers go to
// bench/README.md.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { closeDb, getDb, getReadDb, runLocalMigrations, tableExists } from '../ui/db';
import {
  fixFiltroduplicados,
  getMusicFiltered,
  getMusicWithSearch,
  MARK_DUPLICATES_SQL,
  musicFilteredStatement,
  musicSearchStatement,
  SEARCH_TEXTS,
  type BoundStatement,
} from '../ui/music/musicQueries';
import { checkSearchIndex, closeSearchIndex, searchIndexReady } from '../ui/music/searchIndex';
import { resetPathCache } from '../ui/platform/path';
import { headlessBinary, releaseHeadlessHost, attachHeadlessHost } from '../ui/platform/testing/headlessHost';
import { generateCatalogue } from '../tools/catalogue/generate';
import { median, writeReadmeSection } from './benchReadme';

const RUNS = Number(process.env.BENCH_RUNS ?? 9);
const SEED = 1;

const sqlText = (value: unknown): string =>
  typeof value === 'number' ? String(value) : `'${String(value).replace(/'/g, "''")}'`;

// The bridge's "casefold" for the shell (the searches fold both sides with it), built beside the
// headless host.
const CASEFOLD_EXTENSION = join(dirname(headlessBinary()), 'libkir-casefold-sqlite');

/** A shell script binding the statement's values by name, as the bridge does. */
function shellScript({ sql, values }: BoundStatement): string {
  const params = values.map((value, i) => `.parameter set $${i + 1} ${sqlText(value)}\n`).join('');
  return `${params}${sql};\n`;
}

/** The script's commands after loading the bridge's "casefold" into the shell. */
const withFold = (script: string): string => `.load ${CASEFOLD_EXTENSION} sqlite3_casefold_init\n${script}`;

function shellRun(file: string, script: string, json: boolean): number {
  const start = performance.now();
  const result = spawnSync('sqlite3', json ? ['-json', file] : [file], {
    input: withFold(script),
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  const elapsed = performance.now() - start;
  if (result.status !== 0 || result.stderr.length > 0) {
    throw new Error(`sqlite3 falló: ${result.stderr.toString()}`);
  }
  return elapsed;
}

/** The shell's own timing of each of `runs` runs of the script in one process (`.timer on`). */
function shellTimes(file: string, script: string, runs: number): number[] {
  const result = spawnSync('sqlite3', [file], {
    input: withFold(`.output /dev/null\n.timer on\n${script.repeat(runs)}`),
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const times = [...result.stdout.toString().matchAll(/Run Time: real ([\d.]+)/g)].map((m) => Number(m[1]) * 1000);
  // A script binds its values with commands, which the shell does not time: one time per run.
  if (result.status !== 0 || times.length !== runs) throw new Error(`sqlite3 falló: ${result.stderr.toString()}`);
  return times;
}

function removeDb(file: string): void {
  for (const suffix of ['', '-wal', '-shm', '-journal']) rmSync(file + suffix, { force: true });
}

interface Measure {
  name: string;
  detail: string;
  bridge: number[];
  shell: number[];
}

async function main(): Promise<void> {
  const temp = mkdtempSync(join(tmpdir(), 'kir-music-bench-'));
  const dataDir = join(temp, 'data');
  mkdirSync(dataDir, { recursive: true });
  const generated = await generateCatalogue({ size: 'large', seed: SEED, out: join(temp, 'catalogue.db') });

  resetPathCache();
  const host = await attachHeadlessHost({ dataDir, cacheDir: join(temp, 'cache') });
  try {
    // The catalogue as the program holds it: installed as "app.db" and migrated.
    const appDb = join(dataDir, 'app.db');
    copyFileSync(generated.out, appDb);
    await runLocalMigrations();
    await closeDb();
    const pristine = join(temp, 'pristine.db');
    copyFileSync(appDb, pristine);
    const shellDb = join(temp, 'shell.db');
    copyFileSync(pristine, shellDb);

    // Two words of one song: the first word of its title and its performer's last name.
    const db = await getDb();
    const [song] = await db.select<{ nombre: string; interprete: string }>(
      `SELECT t.nombre AS nombre, i.nombre AS interprete FROM kir_temas t
       JOIN kir_interpretes i ON i.id = t.id_interprete WHERE t.id = 12345`,
    );
    const search = `${song.nombre.split(' ')[0]} ${song.interprete.split(' ').at(-1)}`.toLowerCase();

    const measures: Measure[] = [];

    // The whole list.
    const listScript = shellScript(musicFilteredStatement());
    const all = await getMusicFiltered();
    shellRun(shellDb, listScript, true);
    const jsonMB = Buffer.byteLength(JSON.stringify(all)) / 1e6;
    const list: Measure = {
      name: 'whole list (getMusicFiltered, no filter)',
      detail: `${all.length.toLocaleString('en')} rows, ${jsonMB.toFixed(1)} MB as JSON`,
      bridge: [],
      shell: [],
    };
    for (let run = 0; run < RUNS; run++) {
      const start = performance.now();
      const rows = await getMusicFiltered();
      list.bridge.push(performance.now() - start);
      if (rows.length !== all.length) throw new Error('la lista cambió');
      list.shell.push(shellRun(shellDb, listScript, true));
    }
    measures.push(list);

    // What the statement itself costs, without writing its rows: the shell counting them.
    const { sql: listSql, values: listValues } = musicFilteredStatement();
    const countScript = shellScript({ sql: `SELECT COUNT(*) FROM (${listSql})`, values: listValues });
    shellRun(shellDb, countScript, false);
    const statementOnly: number[] = [];
    for (let run = 0; run < RUNS; run++) statementOnly.push(shellRun(shellDb, countScript, false));

    // A two-word search, narrowed by the search index (built first, timed once), against the shell
    // running the statement alone. Beside it, for where the time goes: the statement alone through
    // the bridge (same connection, no index) and in the shell without its process start.
    const reader = await getReadDb();
    const buildStart = performance.now();
    await checkSearchIndex(SEARCH_TEXTS, reader);
    const buildMs = performance.now() - buildStart;
    if (!searchIndexReady()) throw new Error('el índice de búsqueda no está listo');
    const searchStatement = musicSearchStatement(search);
    const searchScript = shellScript(searchStatement);
    const found = await getMusicWithSearch(search);
    const alone = await reader.select(searchStatement.sql, searchStatement.values);
    if (JSON.stringify(found) !== JSON.stringify(alone)) throw new Error('el índice cambió la búsqueda');
    shellRun(shellDb, searchScript, true);
    const words: Measure = {
      name: `two-word search (getMusicWithSearch "${search}")`,
      detail: `${found.length} rows`,
      bridge: [],
      shell: [],
    };
    const withoutIndex: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      const start = performance.now();
      const rows = await getMusicWithSearch(search);
      words.bridge.push(performance.now() - start);
      if (rows.length !== found.length) throw new Error('la búsqueda cambió');
      words.shell.push(shellRun(shellDb, searchScript, true));
      const plainStart = performance.now();
      await reader.select(searchStatement.sql, searchStatement.values);
      withoutIndex.push(performance.now() - plainStart);
    }
    if (!searchIndexReady()) throw new Error('la búsqueda dejó de usar el índice');
    const inShell = shellTimes(shellDb, searchScript, RUNS);
    words.detail +=
      `; with the index (built in ${Math.round(buildMs)} ms); without it ${median(withoutIndex).toFixed(1)} ms` +
      ` through the bridge, ${median(inShell).toFixed(1)} ms in the shell without its process start`;
    measures.push(words);

    // One search word while a whole-list load is still running: the search reads on its own
    // connection, so it is timed from its call to its rows while the list's select goes on.
    const word = search.split(' ')[0];
    const wordScript = shellScript(musicSearchStatement(word));
    const wordFound = await getMusicWithSearch(word);
    shellRun(shellDb, wordScript, true);
    const during: Measure = {
      name: `one-word search during a whole-list load (getMusicWithSearch "${word}")`,
      detail: `${wordFound.length} rows; shell alone`,
      bridge: [],
      shell: [],
    };
    for (let run = 0; run < RUNS; run++) {
      const loading = getMusicFiltered();
      await new Promise((r) => setTimeout(r, 20)); // the list's select is running on the host
      const start = performance.now();
      const rows = await getMusicWithSearch(word);
      during.bridge.push(performance.now() - start);
      if (rows.length !== wordFound.length) throw new Error('la búsqueda cambió');
      await loading;
      during.shell.push(shellRun(shellDb, wordScript, true));
    }
    measures.push(during);

    // The duplicate marking, each run on a fresh copy; the connection is opened before timing.
    const dupScript = shellScript({ sql: MARK_DUPLICATES_SQL, values: [] });
    const dupShellDb = join(temp, 'shell-dup.db');
    const dup: Measure = { name: 'duplicate marking (fixFiltroduplicados)', detail: '', bridge: [], shell: [] };
    for (let run = 0; run <= RUNS; run++) {
      await closeDb();
      removeDb(appDb);
      copyFileSync(pristine, appDb);
      await tableExists('kir_temas');
      const start = performance.now();
      const marked = await fixFiltroduplicados();
      const elapsed = performance.now() - start;
      if (marked <= 0) throw new Error('no se marcó ningún duplicado');
      dup.detail = `${marked} songs marked of ${generated.counts.kir_temas.toLocaleString('en')}`;

      removeDb(dupShellDb);
      copyFileSync(pristine, dupShellDb);
      const shellElapsed = shellRun(dupShellDb, dupScript, false);
      if (run === 0) continue; // warm-up
      dup.bridge.push(elapsed);
      dup.shell.push(shellElapsed);
    }
    measures.push(dup);
    await closeDb();

    const sqliteVersion = spawnSync('sqlite3', ['--version']).stdout.toString().split(' ')[0];
    const result = {
      machine: `${availableParallelism()} cores, load average ${loadavg()[0].toFixed(1)} at the end`,
      listStatementMs: +median(statementOnly).toFixed(1),
      catalogue: `large, seed ${SEED}: ${generated.counts.kir_temas} songs, ${generated.counts.kir_temasejercicios_esp} links`,
      runs: RUNS,
      measures: measures.map((m) => ({
        name: m.name,
        detail: m.detail,
        bridgeMs: +median(m.bridge).toFixed(1),
        shellMs: +median(m.shell).toFixed(1),
        ratio: +(median(m.bridge) / median(m.shell)).toFixed(2),
        bridgeRuns: m.bridge.map((v) => +v.toFixed(1)),
        shellRuns: m.shell.map((v) => +v.toFixed(1)),
      })),
      headless: headlessBinary(),
      node: process.version,
      sqlite3: sqliteVersion,
    };
    console.log(JSON.stringify(result, null, 2));
    if (process.argv.includes('--write')) writeReadme(result);
  } finally {
    await closeSearchIndex();
    await closeDb().catch(() => undefined);
    await releaseHeadlessHost(host);
    rmSync(temp, { recursive: true, force: true });
  }
}

const HEADING = '## Music catalogue queries';

function writeReadme(r: {
  machine: string;
  listStatementMs: number;
  catalogue: string;
  runs: number;
  measures: Array<{ name: string; detail: string; bridgeMs: number; shellMs: number; ratio: number }>;
  node: string;
  sqlite3: string;
}): void {
  const section = [
    HEADING,
    '',
    `The music list's queries on the large sample catalogue (${r.catalogue}),`,
    'through the SQL bridge of the headless host, from the call to the parsed rows (table tests included), against',
    'the `sqlite3` shell running the same statement with the same bound values (`.parameter set`) and the',
    "bridge's own `casefold` (`.load` of `build/libkir-casefold-sqlite.so`, `tools/sqlite-casefold/`),",
    'its process start included; the list and the search write JSON to /dev/null. The duplicate',
    'marking runs on a fresh copy of the catalogue each time, on both sides (the connection is open',
    `before timing). Medians of ${r.runs} alternating runs after one warm-up run.`,
    '',
    '| query | result | bridge | shell | ratio |',
    '|---|---|---|---|---|',
    ...r.measures.map((m) => `| ${m.name} | ${m.detail} | ${m.bridgeMs} ms | ${m.shellMs} ms | ${m.ratio} |`),
    '',
    'Aims: the whole list at most 1.0x the shell, one search word during a whole-list load under',
    '100 ms, the two-word search at most 16 ms.',
    '',
    `The list's statement alone takes ${r.listStatementMs} ms in the shell (counting its rows instead of`,
    'writing them, process start included); the rest of either side is turning the rows into JSON and',
    "moving them. What the bridge takes beyond the shell is its answer path (see the SQL select",
    'benchmark, a select of similar size), not the statement, which both sides run alike.',
    '',
    `Measured with Node ${r.node}, SQLite ${r.sqlite3}, on ${r.machine}.`,
    'To reproduce (build the headless host first; `KIR_HEADLESS` picks another build folder,',
    '`BENCH_RUNS` the number of runs):',
    '',
    '```sh',
    'cmake -S . -B build -G Ninja -DKIR_BUILD_APP=OFF && ninja -C build kir-headless kir-casefold-sqlite',
    'npx tsx bench/music_queries.bench.ts          # prints the numbers',
    'npx tsx bench/music_queries.bench.ts --write  # and puts them here',
    '```',
    '',
  ].join('\n');
  writeReadmeSection(HEADING, section);
}

await main();
