// A large select through the SQL bridge into JavaScript objects, side by side with the sqlite3
// shell writing the same rows as JSON. Run: npx tsx --expose-gc bench/sql_select.bench.ts
//
// The table has 50,000 rows of 27 mixed columns (texts of realistic lengths with accents,
// integers, reals, some nulls). The bridge's time runs from the select call to the parsed rows in
// hand, through the headless host (the same C++ code as the program) over its pipe; the shell's
// time is `sqlite3 -json FILE "SELECT ..."` writing to /dev/null. Several alternating runs of
// each; the medians are printed, and written to bench/README.md with --write.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { Database } from '../ui/platform/sql';
import {
  headlessBinary,
  releaseHeadlessHost,
  attachHeadlessHost,
} from '../ui/platform/testing/headlessHost';

const ROWS = 50_000;
const RUNS = Number(process.env.BENCH_RUNS ?? 9);
const QUERY = 'SELECT * FROM kir_temas_bench ORDER BY id';

const COLUMNS: Array<[string, string]> = [
  ['id', 'INTEGER PRIMARY KEY'],
  ['titulo', 'TEXT'],
  ['autor', 'TEXT'],
  ['album', 'TEXT'],
  ['genero', 'TEXT'],
  ['anio', 'INTEGER'],
  ['duracion', 'REAL'],
  ['bpm', 'INTEGER'],
  ['tonalidad', 'TEXT'],
  ['compas', 'TEXT'],
  ['dificultad', 'INTEGER'],
  ['ubicacion', 'TEXT'],
  ['archivo', 'TEXT'],
  ['idioma', 'TEXT'],
  ['letra_inicio', 'TEXT'],
  ['notas', 'TEXT'],
  ['etiquetas', 'TEXT'],
  ['valoracion', 'REAL'],
  ['reproducciones', 'INTEGER'],
  ['fecha_alta', 'TEXT'],
  ['fecha_mod', 'TEXT'],
  ['leido', 'INTEGER'],
  ['favorito', 'INTEGER'],
  ['filtroduplicados', 'INTEGER'],
  ['coleccion_id', 'INTEGER'],
  ['precio', 'REAL'],
  ['codigo', 'TEXT'],
];

// Deterministic pseudo-random numbers, so every run measures the same table.
let seed = 20240601;
function random(): number {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
const WORDS = [
  'canción', 'corazón', 'mañana', 'noche', 'camino', 'guitarra', 'melodía', 'ritmo', 'sueño',
  'fuego', 'agua', 'montaña', 'ciudad', 'niño', 'árbol', 'luz', 'tiempo', 'voz', 'armonía',
  'compás', 'alegría', 'tristeza', 'viento', 'mar', 'sol', 'luna', 'estrella', 'pequeño', 'año',
];
const words = (min: number, max: number): string => {
  const n = min + Math.floor(random() * (max - min + 1));
  return Array.from({ length: n }, () => pick(WORDS)).join(' ');
};
const sentence = (length: number): string => {
  let text = '';
  while (text.length < length) text += (text ? ' ' : '') + pick(WORDS);
  const s = text.slice(0, length);
  return s.charAt(0).toUpperCase() + s.slice(1) + '.';
};
const two = (n: number): string => String(n).padStart(2, '0');
const date = (): string =>
  `20${10 + Math.floor(random() * 15)}-${two(1 + Math.floor(random() * 12))}-` +
  `${two(1 + Math.floor(random() * 28))}T10:${two(Math.floor(random() * 60))}:00Z`;

function row(id: number): unknown[] {
  const titulo = words(2, 6);
  const autor = words(2, 3);
  return [
    id,
    titulo,
    autor,
    words(1, 4),
    pick(['Pop', 'Rock', 'Folklore', 'Jazz', 'Clásica', 'Infantil', 'Bolero', 'Tango']),
    1950 + Math.floor(random() * 75),
    Math.round(random() * 360_000) / 1000,
    60 + Math.floor(random() * 120),
    pick(['Do mayor', 'La menor', 'Sol mayor', 'Mi menor', 'Re mayor', 'Fa♯ menor']),
    pick(['4/4', '3/4', '6/8', '2/4']),
    1 + Math.floor(random() * 5),
    `\\\\servidor\\música\\${autor.replace(/ /g, '_')}\\${titulo.replace(/ /g, '_')}`,
    `${titulo.replace(/ /g, '_')}.mp3`,
    pick(['esp', 'eng', 'por']),
    sentence(60 + Math.floor(random() * 80)),
    random() < 0.3 ? null : sentence(80 + Math.floor(random() * 200)),
    words(1, 5).replace(/ /g, ','),
    Math.round(random() * 50) / 10,
    Math.floor(random() * 5000),
    date(),
    random() < 0.5 ? null : date(),
    random() < 0.5 ? 1 : 0,
    random() < 0.1 ? 1 : 0,
    0,
    1 + Math.floor(random() * 400),
    Math.round(random() * 100_00) / 100,
    `KT-${String(id).padStart(6, '0')}`,
  ];
}

async function fillTable(db: Database): Promise<void> {
  await db.execute(`DROP TABLE IF EXISTS kir_temas_bench`);
  await db.execute(
    `CREATE TABLE kir_temas_bench (${COLUMNS.map(([n, t]) => `${n} ${t}`).join(', ')})`,
  );
  // Modest statements: SQLite resolves each named parameter by a linear search, so a statement
  // with thousands of them costs time quadratic in their number.
  const perStatement = 40;
  const placeholders = (offset: number) =>
    '(' + COLUMNS.map((_, i) => `$${offset + i + 1}`).join(', ') + ')';
  await db.execute('BEGIN');
  for (let start = 1; start <= ROWS; start += perStatement) {
    const count = Math.min(perStatement, ROWS - start + 1);
    const values: unknown[] = [];
    const groups: string[] = [];
    for (let k = 0; k < count; k++) {
      groups.push(placeholders(values.length));
      values.push(...row(start + k));
    }
    const names = COLUMNS.map(([n]) => n).join(', ');
    await db.execute(`INSERT INTO kir_temas_bench (${names}) VALUES ${groups.join(', ')}`, values);
  }
  await db.execute('COMMIT');
}

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

function shellRun(file: string): number {
  const start = performance.now();
  const result = spawnSync('sqlite3', ['-json', file, QUERY], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const elapsed = performance.now() - start;
  if (result.status !== 0) throw new Error(`sqlite3 falló: ${result.stderr?.toString()}`);
  return elapsed;
}

async function main(): Promise<void> {
  const host = await attachHeadlessHost();
  try {
    mkdirSync(host.dataDir, { recursive: true });
    const file = join(host.dataDir, 'bench.db');
    const db = await Database.load('sqlite:' + file);
    await fillTable(db);

    // Warm both sides (page cache, first allocations) before measuring.
    let check: unknown[] | null = await db.select(QUERY);
    if (check.length !== ROWS || Object.keys(check[0] as object).length !== COLUMNS.length) {
      throw new Error('la tabla de prueba no tiene la forma esperada');
    }
    const jsonBytes = Buffer.byteLength(JSON.stringify(check));
    check = null;
    shellRun(file);
    // With `node --expose-gc`, every run starts from a collected heap.
    const collect = (globalThis as { gc?: () => void }).gc ?? (() => {});

    const bridge: number[] = [];
    const shell: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      collect();
      const start = performance.now();
      const rows = await db.select(QUERY);
      bridge.push(performance.now() - start);
      if (rows.length !== ROWS) throw new Error('faltan filas');
      shell.push(shellRun(file));
    }
    await db.close();

    const b = median(bridge);
    const s = median(shell);
    const sqliteVersion = spawnSync('sqlite3', ['--version']).stdout.toString().split(' ')[0];
    const result = {
      rows: ROWS,
      columns: COLUMNS.length,
      jsonMB: +(jsonBytes / 1e6).toFixed(1),
      runs: RUNS,
      bridgeMs: +b.toFixed(1),
      shellMs: +s.toFixed(1),
      ratio: +(b / s).toFixed(2),
      bridgeRuns: bridge.map((v) => +v.toFixed(1)),
      shellRuns: shell.map((v) => +v.toFixed(1)),
      headless: headlessBinary(),
      node: process.version,
      sqlite3: sqliteVersion,
      cores: cpus().length,
      load: +loadavg()[0].toFixed(1),
    };
    console.log(JSON.stringify(result, null, 2));
    if (process.argv.includes('--write')) writeReadme(result);
  } finally {
    await releaseHeadlessHost(host);
  }
}

// What profiling the bridge side showed; kept with the numbers in the README.
const WHERE_THE_TIME_GOES = [
  "Where the bridge's time goes (each step timed on its own in one quiet run, load 6, 33 MB of " +
    'compact rows; on this machine memory touched for the first time costs about 3 ms per MB, ' +
    'more than copying it):',
  '',
  '- host, ~130 ms: stepping the query and writing the rows, with their column names once, ' +
    'straight into one buffer, then the answer line;',
  "- the body, ~240 ms: on the headless host's pipe of its own, read straight into one buffer " +
    'kept for every JSON body and turned into one one-byte string (the text is ASCII), most of ' +
    'it the fresh memory of that 33 MB string;',
  '- `JSON.parse`, ~110 ms; the row objects, ~65 ms: each row is a copy of one template per ' +
    'statement that holds every column, so all rows share one shape (about 350 ms when every ' +
    'row grew member by member).',
  '',
  'Texts are written as ASCII, other characters as `\\uXXXX` escapes: the answer becomes a ' +
    'one-byte string in the JavaScript engine (half the memory of a two-byte one), which cut the ' +
    'decoding of the answer by more than half here although the text grows by a tenth.',
  '',
  'Not built yet: a binary body by columns (numbers as doubles, the texts as one block decoded ' +
    'once and cut by offsets). A prototype in JavaScript turned rows of the same shape into ' +
    'objects in about 0.6 times the time of decoding, `JSON.parse` and the template pass (median ' +
    'of 8 alternating runs in one process), and its body is smaller and needs no 33 MB string: ' +
    "with the host's cheaper writing that would bring the select to about the shell's time. It " +
    'needs an answer kind of its own on both transports and the table test of the compact rows ' +
    'run against it.',
];

function writeReadme(r: {
  rows: number;
  columns: number;
  jsonMB: number;
  runs: number;
  bridgeMs: number;
  shellMs: number;
  ratio: number;
  node: string;
  sqlite3: string;
  cores: number;
  load: number;
}): void {
  const path = join(import.meta.dirname, 'README.md');
  let text = '';
  try {
    text = readFileSync(path, 'utf8');
  } catch {
    text = '# Benchmarks\n';
  }
  const section = [
    '## SQL select through the bridge',
    '',
    `A select of ${r.rows.toLocaleString('en')} rows of a ${r.columns}-column table (texts with ` +
      `accents of realistic lengths, integers, reals, some nulls; ${r.jsonMB} MB as JSON) ` +
      'through the SQL bridge into JavaScript objects, timed from the `select` call to the ' +
      'parsed rows, through the headless host and its pipe; against the `sqlite3` shell ' +
      'writing the same rows as JSON to /dev/null (`sqlite3 -json FILE "SELECT * ..."`, ' +
      `process start included). Medians of ${r.runs} alternating runs of each, after one ` +
      'warm-up run.',
    '',
    '| side | median |',
    '|---|---|',
    `| bridge (select to parsed rows) | ${r.bridgeMs} ms |`,
    `| sqlite3 -json shell | ${r.shellMs} ms |`,
    `| ratio bridge / shell | ${r.ratio} (aim: at most 1.0) |`,
    '',
    `Measured with Node ${r.node}, SQLite ${r.sqlite3}, the host built RelWithDebInfo, on ` +
      `${r.cores} cores, load average ${r.load} at the end (a shared machine: runs vary by a ` +
      'third). To reproduce (build the headless host first; `KIR_HEADLESS` picks another build ' +
      'folder, `BENCH_RUNS` the number of runs):',
    '',
    '```sh',
    'cmake -S . -B build -G Ninja -DKIR_BUILD_APP=OFF && ninja -C build kir-headless',
    'npx tsx --expose-gc bench/sql_select.bench.ts          # prints the numbers',
    'npx tsx --expose-gc bench/sql_select.bench.ts --write  # and writes them here',
    '```',
    '',
    ...WHERE_THE_TIME_GOES,
    '',
  ].join('\n');
  const start = text.indexOf('## SQL select through the bridge');
  if (start >= 0) {
    const next = text.indexOf('\n## ', start + 1);
    text = text.slice(0, start) + section + (next >= 0 ? text.slice(next + 1) : '');
  } else {
    text = text.replace(/\n*$/, '\n\n') + section;
  }
  writeFileSync(path, text);
}

await main();
