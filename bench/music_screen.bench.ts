// The music screen in the real program on the large sample catalogue: the time from entering the
// screen to its first rows painted, and from a quick-search tag click (which searches at once) to
// the narrowed list. Runs the program under Xvfb through WebKitWebDriver, like the end-to-end tests.
//   npx tsx bench/music_screen.bench.ts [--write]
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { generateCatalogue } from '../tools/catalogue/generate';
import { repoRoot } from '../tools/devsetup';
import { startApp } from '../tests/e2e/harness';

const runs = Number(process.env.BENCH_RUNS ?? 7);
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const profileDir = mkdtempSync(join(tmpdir(), 'kir-bench-'));
const dataDir = join(profileDir, 'data', 'org.kirtavelin.desktop');
mkdirSync(dataDir, { recursive: true });
await generateCatalogue({ size: 'large', seed: 1, out: join(dataDir, 'app.db') });
writeFileSync(join(dataDir, 'auth.json'), JSON.stringify({ appToken: 'bench', numeroFacilitador: '1' }), { mode: 0o600 });

// The first list after start-up: the screen opens with nothing kept, so this includes the queries.
// The whole list shows in two steps: its head first, then every row (the list's state "rows").
const cold: number[] = [];
const whole: number[] = [];
for (let i = 0; i < Math.min(runs, 3); i++) {
  const first = await startApp({ profileDir });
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
await browser.$('[data-testid="music-list"][data-state="rows"]').waitForExist({ timeout: 120000 });

const enter: number[] = [];
const tag: number[] = [];
for (let i = 0; i < runs; i++) {
  // Leave the screen with its whole list, then time the way back until a row is painted.
  await browser.$('[data-testid="music-list"][data-state="rows"]').waitForExist({ timeout: 120000 });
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
await app.stop();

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
  'To reproduce: `npx tsx bench/music_screen.bench.ts --write` (builds nothing: run the test command',
  'or `scripts/build.sh` first).',
  '',
];
console.log(lines.join('\n'));
console.log('primera', cold.map((v) => v.toFixed(0)).join(' '), '| entera', whole.map((v) => v.toFixed(0)).join(' '), '| entrar', enter.map((v) => v.toFixed(0)).join(' '), '| etiqueta', tag.map((v) => v.toFixed(0)).join(' '));
if (process.argv.includes('--write')) {
  const file = join(repoRoot, 'bench', 'README.md');
  const text = readFileSync(file, 'utf8');
  const heading = '## Music screen in the program';
  const start = text.indexOf(heading);
  const next = start < 0 ? -1 : text.indexOf('\n## ', start + heading.length);
  const updated =
    start < 0 ? `${text.trimEnd()}\n\n${lines.join('\n')}` : text.slice(0, start) + lines.join('\n') + (next < 0 ? '' : text.slice(next + 1));
  writeFileSync(file, updated.endsWith('\n') ? updated : `${updated}\n`);
}
