// The program's start and memory on the large sample catalogue with a stored login, each against a
// bare WebKitGTK page (the stock browser with one local page) started the same way, under Xvfb
// through WebKitWebDriver with the same capabilities.
//   Start: from the browser process's start (/proc) to the frame after the first rows (ours) or
//   the page (bare) were drawn.
//   Memory: the PSS (/proc/PID/smaps_rollup) of the browser process and all its children (UI, web,
//   network) with the whole list in the page (ours) or the page shown (bare), a few seconds after;
//   ours again after leaving the music screen.
//   npx tsx bench/app_start.bench.ts [--write]
import { writeReadmeSection, median } from './benchReadme';
import {
  barePaintAt,
  browserPid,
  largeCatalogueProfile,
  loadNote,
  memoryOf,
  paintedAt,
  startApp,
  startBarePage,
  startedAt,
  waitForWholeList,
  writeTableRow,
  type Memory,
} from './appBench';

const runs = Number(process.env.BENCH_RUNS ?? 5);
/** How long the memory settles before it is read (the page's work after the list ends). */
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 4000);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const profile = await largeCatalogueProfile();
const loadBefore = loadNote();

interface OursRun {
  startMs: number;
  late: boolean;
  withList: Memory;
  leftScreen: Memory;
}

async function ours(): Promise<OursRun> {
  const app = await startApp({ profileDir: profile.profileDir });
  try {
    const pid = browserPid(app);
    const rows = await paintedAt(app, '[data-testid="music-row"]');
    await waitForWholeList(app);
    await sleep(SETTLE_MS);
    const withList = memoryOf(app);
    await app.browser.$('button[title="Sesiones"]').click();
    await app.browser.$('[data-testid="sessions-screen"]').waitForExist({ timeout: 30000 });
    await sleep(SETTLE_MS);
    const leftScreen = memoryOf(app);
    return { startMs: rows.at - startedAt(pid), late: rows.late, withList, leftScreen };
  } finally {
    await app.stop();
  }
}

async function bareStart(): Promise<number> {
  const app = await startBarePage();
  try {
    const pid = browserPid(app);
    return (await barePaintAt(app)) - startedAt(pid);
  } finally {
    await app.stop();
  }
}

async function bareMemory(): Promise<Memory> {
  const app = await startBarePage(false);
  try {
    await app.browser.url(app.url);
    await barePaintAt(app);
    await sleep(SETTLE_MS);
    return memoryOf(app);
  } finally {
    await app.stop();
  }
}

// One warm-up of each (the first start of a profile migrates its database).
await ours();
await bareStart();

const oursRuns: OursRun[] = [];
const bareStarts: number[] = [];
const bareMemories: Memory[] = [];
for (let i = 0; i < runs; i++) {
  oursRuns.push(await ours());
  bareStarts.push(await bareStart());
  bareMemories.push(await bareMemory());
}
const loadAfter = loadNote();

const ms = (v: number) => `${v.toFixed(0)} ms`;
const mb = (v: number) => `${v.toFixed(0)} MB`;
const oursStart = median(oursRuns.map((r) => r.startMs));
const bareStartMedian = median(bareStarts);
const startRatio = oursStart / bareStartMedian;
const oursMb = median(oursRuns.map((r) => r.withList.totalMb));
const leftMb = median(oursRuns.map((r) => r.leftScreen.totalMb));
const bareMb = median(bareMemories.map((m) => m.totalMb));
const allMemories = [...oursRuns.flatMap((r) => [r.withList, r.leftScreen]), ...bareMemories];
const names = [...new Set(allMemories.flatMap((m) => Object.keys(m.byProcess)))];
const byName = (memories: Memory[], name: string) => {
  const pss = median(memories.map((m) => m.byProcess[name]?.pss ?? 0));
  const anon = median(memories.map((m) => m.byProcess[name]?.anon ?? 0));
  return `${pss.toFixed(0)} (${anon.toFixed(0)})`;
};
const late = oursRuns.filter((r) => r.late).length;

const section = [
  '## Start-up and memory in the program',
  '',
  'The real program under Xvfb through WebKitWebDriver, with a stored login and the large sample',
  'catalogue (large, seed 1: 30,000 songs), against the stock WebKitGTK browser (MiniBrowser) on one',
  'local page of ours, started by the same driver with the same capabilities on the same kind of',
  'display. Start: from the browser process\'s start (its start time in /proc) to the frame after',
  'the first rows of the music list (ours) or the page (bare) were drawn, polled from the page;',
  'the bare page is opened from the command line, so it loads at once as ours does. Memory: the',
  'sum of the PSS (/proc/PID/smaps_rollup) of the browser process and all its children (UI, web',
  `and network processes), ${SETTLE_MS / 1000} s after the whole list is in the page (ours) or after the page`,
  'was drawn in the driver\'s one window (bare); ours again after leaving the music screen for the',
  `sessions screen. Medians of ${runs} alternating runs after one warm-up of each.`,
  '',
  '| measure | ours | bare page | ratio or difference |',
  '|---|---|---|---|',
  `| start to the first rows / the page drawn | ${ms(oursStart)} | ${ms(bareStartMedian)} | ${startRatio.toFixed(2)}x |`,
  `| memory, whole list in the page | ${mb(oursMb)} | ${mb(bareMb)} | +${mb(oursMb - bareMb)} |`,
  `| memory after leaving the music screen | ${mb(leftMb)} | ${mb(bareMb)} | +${mb(leftMb - bareMb)} |`,
  '',
  'Memory by process (medians of the PSS in MB, in parentheses its anonymous pages: heaps, the',
  'JavaScript engine\'s among them; the rest is mapped files such as libraries, and shared memory).',
  '',
  '| process | whole list | left the screen | bare page |',
  '|---|---|---|---|',
  ...names.map(
    (name) =>
      `| ${name} | ${byName(oursRuns.map((r) => r.withList), name)} | ${byName(oursRuns.map((r) => r.leftScreen), name)} | ${byName(bareMemories, name)} |`,
  ),
  '',
  `Load average (1 / 5 / 15 min) ${loadBefore} before, ${loadAfter} after, on 8 cores.` +
    (late ? ` In ${late} of ${runs} starts the rows were there at the first look from the driver: those starts count later than they were.` : ''),
  'To reproduce (builds nothing: run the test command or `scripts/build.sh` first; `BENCH_RUNS` sets',
  'the runs, `KIR_BARE_BROWSER` another bare browser):',
  '',
  '```sh',
  'npx tsx bench/app_start.bench.ts          # prints the numbers',
  'npx tsx bench/app_start.bench.ts --write  # and puts them here',
  '```',
  '',
].join('\n');

console.log(section);
console.log('nuestro', oursRuns.map((r) => `${r.startMs.toFixed(0)}${r.late ? '*' : ''}`).join(' '), '| página', bareStarts.map((v) => v.toFixed(0)).join(' '));
console.log('memoria', oursRuns.map((r) => r.withList.totalMb.toFixed(0)).join(' '), '| fuera', oursRuns.map((r) => r.leftScreen.totalMb.toFixed(0)).join(' '), '| página', bareMemories.map((m) => m.totalMb.toFixed(0)).join(' '));
if (process.argv.includes('--write')) {
  writeReadmeSection('## Start-up and memory in the program', section);
  const command = '`npx tsx bench/app_start.bench.ts`';
  writeTableRow('cold start', {
    command,
    thisRun: `${startRatio.toFixed(2)}x (${ms(oursStart)} vs ${ms(bareStartMedian)}; load ${loadAfter})`,
  });
  writeTableRow('memory', {
    command,
    thisRun: `+${mb(oursMb - bareMb)} (${mb(oursMb)} vs ${mb(bareMb)}; load ${loadAfter})`,
  });
  writeTableRow('memory after leaving the music screen', {
    command,
    thisRun: `+${mb(leftMb - bareMb)} (${mb(leftMb)} vs ${mb(bareMb)}; load ${loadAfter})`,
  });
}
