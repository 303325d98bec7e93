// A 50 MB file's bytes from the host into the page of the real program under Xvfb: from the
// page's request (the fs bridge's read_file, as the player reads a song) to a Uint8Array over the
// whole body in the page, and beside it the page copying the same 50 MB within its own memory
// (the speed a body can at best arrive at). Also the large answer path's own steps: the reply with
// the token (the kernel copies the file into sealed shared memory, the extension keeps its
// descriptor) and the take of that answer.
//   npx tsx bench/bulk_transfer.bench.ts [--write]
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { median, writeReadmeSection } from './benchReadme';
import { loadNote, startApp, writeTableRow } from './appBench';

const runs = Number(process.env.BENCH_RUNS ?? 9);
const SIZE = 50 * 1024 * 1024;

const profileDir = mkdtempSync(join(tmpdir(), 'kir-bench-bulk-'));
const loadBefore = loadNote();
const app = await startApp({ profileDir });
const { browser } = app;
const folder = join(app.dataDir, 'bulk');
mkdirSync(folder, { recursive: true });
const file = join(folder, 'large.bin');
writeFileSync(file, Buffer.alloc(SIZE, Uint8Array.from({ length: 251 }, (_, i) => (i * 97 + 13) % 256)));

interface Run {
  reply: number;
  take: number;
  total: number;
  copy: number;
  mapped: boolean;
  length: number;
}

const measured: Run[] = [];
for (let i = 0; i <= runs; i++) {
  const run = (await browser.executeAsync((path: string, done: (r: unknown) => void) => {
    const start = performance.now();
    void window
      .kirHost!.post('fs', { op: 'read_file', path, binary: true })
      .then((answer) => {
        const replied = performance.now();
        const bulk = (answer as Record<symbol, { take?: () => ArrayBuffer | null; fetch: () => Promise<Response> }>)[
          Symbol.for('kir.bulk')
        ];
        const got = bulk.take ? Promise.resolve(bulk.take()) : bulk.fetch().then((r) => r.arrayBuffer());
        return got.then((buffer) => {
          const bytes = new Uint8Array(buffer!);
          const taken = performance.now();
          // Every page of the body read once, as a reader of it would.
          let sum = 0;
          for (let p = 0; p < bytes.length; p += 4096) sum += bytes[p];
          const total = performance.now();
          const copyStart = performance.now();
          const copy = bytes.slice();
          const copied = performance.now();
          done({
            reply: replied - start,
            take: taken - replied,
            total: total - start,
            copy: copied - copyStart + (copy.length === bytes.length && sum >= 0 ? 0 : NaN),
            mapped: !!bulk.take,
            length: bytes.length,
          });
        });
      })
      .catch((e) => done(String(e)));
  }, file)) as Run | string;
  if (typeof run === 'string') throw new Error(run);
  if (i > 0) measured.push(run);
}
await app.stop();
const loadAfter = loadNote();

const mbps = (ms: number) => (SIZE / 1e6 / (ms / 1000)).toFixed(0);
const total = median(measured.map((r) => r.total));
const copy = median(measured.map((r) => r.copy));
const reply = median(measured.map((r) => r.reply));
const take = median(measured.map((r) => r.take));
const mapped = measured.every((r) => r.mapped);
const section = [
  '## A 50 MB body into the page',
  '',
  'The real program under Xvfb (WebKitWebDriver): a 50 MB file (52.4 MB) read through the fs',
  "bridge's `read_file` from the page, to a Uint8Array over the whole body there with each of its",
  'pages read once; beside it the page copying the same bytes within its own memory. ' +
    (mapped
      ? 'The body came as shared memory kept by the program\'s web-process extension in every run.'
      : 'The body came through the custom scheme in some runs (the extension did not keep it).'),
  `Medians of ${runs} runs after one warm-up run.`,
  '',
  '| measure | median | bytes per second |',
  '|---|---|---|',
  `| request to the whole body in the page | ${total.toFixed(1)} ms | ${mbps(total)} MB/s |`,
  `| of it: the reply with the token (the file copied into sealed memory; the extension keeps it) | ${reply.toFixed(1)} ms | - |`,
  `| of it: taking the answer | ${take.toFixed(2)} ms | - |`,
  `| the page copying the same bytes in its memory | ${copy.toFixed(1)} ms | ${mbps(copy)} MB/s |`,
  '',
  `Load average (1 / 5 / 15 min) ${loadBefore} before, ${loadAfter} after, on 8 cores.`,
  'To reproduce (builds nothing: run the test command or `scripts/build.sh` first):',
  '',
  '```sh',
  'npx tsx bench/bulk_transfer.bench.ts          # prints the numbers',
  'npx tsx bench/bulk_transfer.bench.ts --write  # and puts them here',
  '```',
  '',
].join('\n');
console.log(section);
console.log(measured.map((r) => `${r.total.toFixed(0)}(${r.reply.toFixed(0)}+${r.take.toFixed(1)})`).join(' '));
if (process.argv.includes('--write')) {
  writeReadmeSection('## A 50 MB body into the page', section);
  writeTableRow('a 50 MB body from the host into the page', {
    command: '`npx tsx bench/bulk_transfer.bench.ts`',
    thisRun: `${mbps(total)} MB/s (${total.toFixed(0)} ms; the page's own copy ${mbps(copy)} MB/s; load ${loadAfter})`,
  });
}
