// The sessions screen in the real program with a session of 500 items (large sample catalogue):
// the time from a click on an item row to the frame that shows the new selection, and from a
// keystroke in the search field to the frame that shows it (the session list reloads 300 ms after
// the last keystroke; that reload to its frame is timed too). Runs the program under Xvfb through
// WebKitWebDriver, like the end-to-end tests.
//   npx tsx bench/sessions_screen.bench.ts [--write]
import { join } from 'node:path';
import { sqlite } from '../tests/e2e/harness';
import { median, writeReadmeSection } from './benchReadme';
import { largeCatalogueProfile, loadNote, startApp, writeTableRow } from './appBench';

const runs = Number(process.env.BENCH_RUNS ?? 15);
const ITEMS = 500;
const { profileDir, dataDir } = await largeCatalogueProfile();
const db = join(dataDir, 'app.db');

// The newest session, selected on the first visit: 500 catalogue songs with their exercises.
const sessionId = Number(sqlite(db, 'SELECT IFNULL(MAX(id), 0) + 1 FROM kir_clases'));
sqlite(
  db,
  `INSERT INTO kir_clases (id, nombre, fechaclase, id_tipoclase, id_tematica, comentario, resultado, chkclasedada,
     recibida, papelera, backup, sincro, sdoc, id_origen)
   VALUES (${sessionId}, 'Clase larga', '2099-12-31', (SELECT MIN(id) FROM kir_tipoclases), 0, '', '', 0, 0, 0, 0, 0, 0, 0);
   INSERT INTO kir_temasclases (id_clase, id_tema, id_ejercicio, orden, opttotal, posicioninicial, posicionfinal,
     comentario, lugarejercicio, aliasejercicio, fade, tiempofade, repite, volumen, colorclase, pausa, repeticiones,
     bajar, inicio_lento, inicio_segundos)
   SELECT ${sessionId}, id_tema, id_ejercicio, ROW_NUMBER() OVER (ORDER BY id), 1, '', '', '', '', '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
   FROM (SELECT id, id_tema, id_ejercicio FROM kir_temasejercicios_esp ORDER BY id LIMIT ${ITEMS});`,
);

const loadBefore = loadNote();
const app = await startApp({ profileDir });
const { browser } = app;
await browser.$('[data-testid="app-layout"]').waitForExist({ timeout: 120000 });
await browser.$('button[title="Sesiones"]').click();
await browser.waitUntil(
  async () => (await browser.execute(() => document.querySelectorAll('[data-testid="session-item"]').length)) === ITEMS,
  { timeout: 60000, interval: 50, timeoutMsg: 'la sesión de 500 temas no se mostró' },
);
await browser.pause(1000);

// A click on a row (each run another one, a plain click or a Shift-click from the last) to the
// frame after the one where it shows as selected.
const click: number[] = [];
for (let i = 0; i < runs; i++) {
  click.push(
    await browser.executeAsync((index: number, shift: boolean, done: (ms: number) => void) => {
      const row = document.querySelectorAll('[data-testid="session-item"]')[index] as HTMLElement;
      const start = performance.now();
      row.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, shiftKey: shift }));
      const check = () => {
        if (row.dataset.selected) requestAnimationFrame(() => done(performance.now() - start));
        else if (performance.now() - start > 10000) done(-1);
        else requestAnimationFrame(check);
      };
      check();
    }, (i * 37) % 500, i % 3 === 2),
  );
  await browser.pause(150);
}

// A keystroke in the search field (as the field's own input event) to the frame after the one that
// shows it, then the list reloaded by the search to its frame. Every other run types a word no
// session holds and the next clears it, so every reload changes the list.
const key: number[] = [];
const reload: number[] = [];
for (let i = 0; i < runs; i++) {
  const text = i % 2 === 0 ? 'zqx' : '';
  const [typed, listed] = await browser.executeAsync((value: string, done: (ms: number[]) => void) => {
    const field = document.querySelector('[data-testid="session-search"]') as HTMLInputElement;
    const rowsNow = () => document.querySelectorAll('[data-testid="session-row"]').length;
    const before = rowsNow();
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const start = performance.now();
    setValue.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    let typedAt = -1;
    const check = () => {
      const now = performance.now() - start;
      if (typedAt < 0 && field.value === value) {
        typedAt = -2;
        requestAnimationFrame(() => {
          typedAt = performance.now() - start;
          check();
        });
        return;
      }
      if (typedAt >= 0 && rowsNow() !== before) {
        // The list drawn: from the search's reload (300 ms after the keystroke) to its frame.
        requestAnimationFrame(() => done([typedAt, performance.now() - start - 300]));
      } else if (now > 10000) done([typedAt, -1]);
      else requestAnimationFrame(check);
    };
    check();
  }, text);
  key.push(typed);
  reload.push(listed);
  await browser.pause(200);
}
await app.stop();
const loadAfter = loadNote();

const ms = (values: number[]) => `${median(values).toFixed(1)} ms`;
const range = (values: number[]) => `${Math.min(...values).toFixed(1)} ms | ${Math.max(...values).toFixed(1)} ms`;
const lines = [
  '## Sessions screen with 500 items in the program',
  '',
  'The real program under Xvfb (WebKitWebDriver), large sample catalogue, a session of 500 catalogue',
  'items selected on the first visit. "Click": from a click on an item row (a plain click, every third',
  'one with Shift) to the frame after the one where the row shows as selected. "Keystroke": from a',
  "letter typed in the search field (the field's input event) to the frame after the one that shows it.",
  '"Search reload": the session list reloads 300 ms after the last keystroke; from then to the frame',
  'after the one that shows the new list (the session list\'s own query, not the item rows: none of',
  'them is drawn again). Only the rows whose data changed are drawn again (the screen\'s test of 500',
  'items counts them). The frames of the page are timed, so a busy machine lengthens every figure.',
  `Medians of ${runs} runs.`,
  '',
  '| measure | median | fastest | slowest | aim |',
  '|---|---|---|---|---|',
  `| click to the selection drawn | ${ms(click)} | ${range(click)} | under 50 ms |`,
  `| search keystroke to the field drawn | ${ms(key)} | ${range(key)} | under 50 ms |`,
  `| search reload to the list drawn | ${ms(reload)} | ${range(reload)} | - |`,
  '',
  `Load average (1 / 5 / 15 min) ${loadBefore} before, ${loadAfter} after, on 8 cores.`,
  'To reproduce: `npx tsx bench/sessions_screen.bench.ts --write` (builds nothing: run the test command',
  'or `scripts/build.sh` first).',
  '',
];
console.log(lines.join('\n'));
console.log('clic', click.map((v) => v.toFixed(0)).join(' '), '| tecla', key.map((v) => v.toFixed(0)).join(' '), '| lista', reload.map((v) => v.toFixed(0)).join(' '));
if (process.argv.includes('--write')) {
  writeReadmeSection('## Sessions screen with 500 items in the program', lines.join('\n'));
  writeTableRow('sessions screen, 500 items', {
    command: '`npx tsx bench/sessions_screen.bench.ts`',
    thisRun: `click ${ms(click)}, search keystroke ${ms(key)}, its reload to the list ${ms(reload)} (load ${loadAfter})`,
  });
}
