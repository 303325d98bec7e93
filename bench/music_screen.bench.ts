// The music screen in the real program on the large sample catalogue: the time from entering the
// screen to its first rows painted, and from a quick-search tag click (which searches at once) to
// the narrowed list. Runs the program under Xvfb through WebKitWebDriver, like the end-to-end tests.
//   npx tsx bench/music_screen.bench.ts [--write]
import { median, writeReadmeSection } from './benchReadme';
import { join } from 'node:path';
import { musicFilteredStatement } from '../ui/music/musicQueries';
import { largeCatalogueProfile, loadNote, memoryOf, startApp, waitForWholeList, writeTableRow } from './appBench';

const runs = Number(process.env.BENCH_RUNS ?? 7);
const { profileDir, dataDir } = await largeCatalogueProfile();
const loadBefore = loadNote();

// The first list after start-up: the screen opens with nothing kept, so this includes the queries.
// The whole list shows in two steps: its head first, then every row (the list's state "rows").
const cold: number[] = [];
const whole: number[] = [];
for (let i = 0; i < Math.min(runs, 3); i++) {
  const first = await startApp({ profileDir });
  // A machine busy with other work may take far longer than the driver's 30 s for a script.
  await first.browser.setTimeout({ script: 300000 });
  await first.browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 120000 });
  const [head, all] = await first.browser.executeAsync((done: (ms: number[]) => void) => {
    const start = performance.now();
    let headAt = -1;
    const check = () => {
      if (headAt < 0 && document.querySelector('[data-testid="music-row"]')) headAt = performance.now() - start;
      if (headAt >= 0 && document.querySelector('[data-testid="music-list"][data-state="rows"]')) {
        requestAnimationFrame(() => done([headAt, performance.now() - start]));
      } else requestAnimationFrame(check);
    };
    check();
  });
  cold.push(head);
  whole.push(all);
  await first.stop();
}

const app = await startApp({ profileDir });
const { browser } = app;
await browser.setTimeout({ script: 300000 });
await waitForWholeList(app);

const enter: number[] = [];
const tag: number[] = [];
for (let i = 0; i < runs; i++) {
  // Leave the screen with its whole list, then time the way back until a row is painted.
  await waitForWholeList(app);
  await browser.$('button[title="Sesiones"]').click();
  await browser.$('[data-testid="sessions-screen"]').waitForExist({ timeout: 30000 });
  await browser.$('[data-testid="music-search-clear"]').isExisting();
  enter.push(
    await browser.executeAsync((done: (ms: number) => void) => {
      const start = performance.now();
      (document.querySelector('button[title="Músicas"]') as HTMLButtonElement).click();
      const check = () => {
        if (document.querySelector('[data-testid="music-row"]')) requestAnimationFrame(() => done(performance.now() - start));
        else requestAnimationFrame(check);
      };
      check();
    }),
  );
  // Wait until the screen is settled with its whole list.
  await browser.pause(500);
  tag.push(
    await browser.executeAsync((index: number, done: (ms: number) => void) => {
      const tags = [...document.querySelectorAll('[data-testid="quick-tag"]')] as HTMLButtonElement[];
      const list = () => [...document.querySelectorAll('[data-testid="music-row"]')].map((r) => (r as HTMLElement).innerText).join('\n');
      const before = list();
      const start = performance.now();
      tags[index % tags.length].click();
      const check = () => {
        if (list() !== before) requestAnimationFrame(() => done(performance.now() - start));
        else if (performance.now() - start > 20000) done(-1);
        else requestAnimationFrame(check);
      };
      check();
    }, i),
  );
  // Back to the whole list for the next run.
  await browser.execute(() => (document.querySelector('[data-testid="clear-filters"]') as HTMLButtonElement | null)?.click());
  await browser.pause(500);
}

// Where the whole list's time goes: its statement run again from the page through the host's
// channel in the JSON form by columns (the list itself takes the binary form, whose steps the SQL
// select benchmark times through the headless host), each step timed: the
// host's reply, the body's fetch, its parsing, the row objects. Then what one more parsed copy of
// the list, kept, adds to the web process.
interface Steps {
  reply: number;
  fetch: number;
  parse: number;
  objects: number;
  rows: number;
  mb: number;
}
const { sql, values } = musicFilteredStatement();
const steps: Steps[] = [];
let copyMb = 0;
for (let i = 0; i < runs; i++) {
  const keep = i === runs - 1;
  const before = memoryOf(app).byProcess.web?.pss ?? 0;
  steps.push(
    await browser.executeAsync(
      (db: string, query: string, bound: unknown[], kept: boolean, done: (s: Steps) => void) => {
        type Bulk = { kind: string; fetch: () => Promise<Response>; take?: () => ArrayBuffer | null };
        const host = window.kirHost as unknown as { post: (c: string, p: unknown) => Promise<unknown> };
        void (async () => {
          const connection = await host.post('sql', { op: 'load', db });
          const t0 = performance.now();
          const answer = await host.post('sql', { op: 'select', db: connection, sql: query, values: bound, compact: 'columns' });
          const t1 = performance.now();
          const bulk = (answer as Record<symbol, Bulk>)[Symbol.for('kir.bulk')];
          // As the transport reads it: taken from the mapped memory, or fetched from the scheme.
          const text = bulk.take
            ? new TextDecoder().decode(bulk.take()!)
            : await (await bulk.fetch()).text();
          const t2 = performance.now();
          type Column = { t: Array<number | null> } | unknown[];
          const sets = JSON.parse(text) as Array<{ columns: string[]; count: number; texts: string[]; data: Column[] }>;
          const t3 = performance.now();
          // The row objects a list of objects would hold (the list itself keeps the columns and
          // reads a row only when it is drawn).
          const out: Array<Record<string, unknown>> = [];
          for (const { columns, count, texts, data } of sets) {
            const lists = data.map((column) =>
              Array.isArray(column) ? column : column.t.map((id) => (id === null ? null : texts[id])),
            );
            const template = Object.fromEntries(columns.map((name) => [name, null])) as Record<string, unknown>;
            for (let r = 0; r < count; r++) {
              const object = { ...template };
              for (let c = 0; c < columns.length; c++) object[columns[c]] = lists[c][r];
              out.push(object);
            }
          }
          const t4 = performance.now();
          if (kept) (window as unknown as { benchCopy: unknown }).benchCopy = out;
          done({ reply: t1 - t0, fetch: t2 - t1, parse: t3 - t2, objects: t4 - t3, rows: out.length, mb: text.length / 1e6 });
        })();
      },
      `sqlite:${join(dataDir, 'app.db')}`,
      sql,
      values,
      keep,
    ),
  );
  if (keep) {
    await browser.pause(3000);
    copyMb = (memoryOf(app).byProcess.web?.pss ?? 0) - before;
  }
}
await app.stop();
const loadAfter = loadNote();
const step = (name: keyof Steps) => median(steps.map((s) => s[name])).toFixed(0);

const lines = [
  '## Music screen in the program',
  '',
  'The real program under Xvfb (WebKitWebDriver), large sample catalogue (large, seed 1: 30,000 songs,',
  'about 60,000 links). "First list": from the frame appearing after start-up (nothing kept yet, so the',
  'queries run) to the first rows painted, polled from the page, medians of up to 3 starts; the whole',
  'list shows in two steps, the rows that head it first, then every row ("whole list"). "Entering',
  'again": from the click on the sidebar entry to the first rows painted, with the list the screen kept.',
  '"Quick-search tag": from the click on a tag (which searches at once) to the narrowed list painted.',
  `Medians of ${runs} runs.`,
  '',
  '| measure | median | aim |',
  '|---|---|---|',
  `| first list after start-up | ${median(cold).toFixed(0)} ms | under 600 ms |`,
  `| whole list after start-up | ${median(whole).toFixed(0)} ms | - |`,
  `| entering the screen again to the first rows | ${median(enter).toFixed(0)} ms | - |`,
  `| quick-search tag to the narrowed list | ${median(tag).toFixed(0)} ms | under 150 ms |`,
  '',
  `Where the whole list's time goes: its statement (${step('rows')} rows) sent again from the page through the`,
  'host\'s channel in the JSON form by columns (the list itself now takes the binary form by columns, whose',
  'steps the SQL select section gives), each step timed',
  `(medians of ${runs}, ms): the host's reply with the token, which includes running the statement and`,
  `writing the rows, ${step('reply')}; fetching the ${median(steps.map((s) => s.mb)).toFixed(1)} MB body as text, ${step('fetch')}; \`JSON.parse\`, ${step('parse')};`,
  `row objects for every row, ${step('objects')} (the list no longer makes them: it keeps the columns and reads a row when it`,
  'draws it). The rest of the whole list\'s time is the screen\'s own work on the rows and drawing them. ' +
    (copyMb > 0
      ? `The list as row objects, parsed and kept in the page, would add ${copyMb.toFixed(0)} MB to the web process's PSS (read 3 s after; what the engine has not collected yet counts too).`
      : 'What one more parsed copy of the list adds to the web process could not be read in this run: the engine collected more meanwhile than the copy took.'),
  '',
  `Load average (1 / 5 / 15 min) ${loadBefore} before, ${loadAfter} after, on 8 cores.`,
  'To reproduce: `npx tsx bench/music_screen.bench.ts --write` (builds nothing: run the test command',
  'or `scripts/build.sh` first).',
  '',
];
console.log(lines.join('\n'));
console.log('primera', cold.map((v) => v.toFixed(0)).join(' '), '| entera', whole.map((v) => v.toFixed(0)).join(' '), '| entrar', enter.map((v) => v.toFixed(0)).join(' '), '| etiqueta', tag.map((v) => v.toFixed(0)).join(' '));
if (process.argv.includes('--write')) {
  writeReadmeSection('## Music screen in the program', lines.join('\n'));
  writeTableRow('whole list in the program', {
    command: '`npx tsx bench/music_screen.bench.ts`',
    thisRun: `${(median(whole) / 1000).toFixed(2)} s (load ${loadAfter})`,
  });
}
