// The ZIP commands through the headless host on a copy of the large sample catalogue, side by
// side in one run with `zip -6` and `unzip` on the same file.
// Run: npx tsx bench/zip.bench.ts [--write] [--large]
// --large: a generated database of about 1 GB (BENCH_LARGE_MB sets its size) packed and unpacked
// once each by a fresh headless host, time and peak memory (the host's VmHWM) beside zip and
// unzip under /usr/bin/time (their maximum resident size).
// Our side is the whole call: request, command and answer. The peers' side is their process,
// start included. Medians of alternating runs after one warm-up run; the file is in the page
// cache on both sides.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { generateCatalogue } from '../tools/catalogue/generate';
import { invoke } from '../ui/platform/invoke';
import { releaseHeadlessHost, attachHeadlessHost } from '../ui/platform/testing/headlessHost';
import { median, writeReadmeSection } from './benchReadme';

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const root = join(import.meta.dirname, '..', 'build', 'bench-zip');

function timed(work: () => void): number {
  const start = performance.now();
  work();
  return performance.now() - start;
}

async function timedAsync(work: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

function peer(command: string, args: string[], cwd: string): void {
  const result = spawnSync(command, args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
  if (result.status !== 0) throw new Error(`${command} falló: ${result.stderr}`);
}

async function main() {
  mkdirSync(root, { recursive: true });
  const catalogue = join(root, 'catalogue.db');
  if (!existsSync(catalogue)) await generateCatalogue({ size: 'large', seed: 1, out: catalogue });
  const work = join(root, 'work');
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  const db = join(work, 'app.db');
  copyFileSync(catalogue, db);
  const ours = join(work, 'ours.zip');
  const theirs = join(work, 'theirs.zip');

  // The host writes only inside its own folders: the work folder is its data folder.
  const host = await attachHeadlessHost({ dataDir: work });
  const pack = { ours: [] as number[], peer: [] as number[] };
  const unpack = { ours: [] as number[], peer: [] as number[] };
  for (let i = 0; i <= RUNS; i++) {
    const a = await timedAsync(() => invoke('zip_files', { sources: [{ src: db, name: 'app.db' }], dst: ours }));
    rmSync(theirs, { force: true });
    const b = timed(() => peer('zip', ['-6', '-q', '-X', '-j', theirs, db], work));
    rmSync(join(work, 'u1'), { recursive: true, force: true });
    rmSync(join(work, 'u2'), { recursive: true, force: true });
    mkdirSync(join(work, 'u2'));
    const c = await timedAsync(() => invoke('unzip_file', { src: ours, dstDir: join(work, 'u1') }));
    const d = timed(() => peer('unzip', ['-o', '-q', theirs, '-d', join(work, 'u2')], work));
    if (i > 0) {
      pack.ours.push(a);
      pack.peer.push(b);
      unpack.ours.push(c);
      unpack.peer.push(d);
    }
  }
  await releaseHeadlessHost(host);

  const mb = (path: string) => (statSync(path).size / 1_048_576).toFixed(1);
  const row = (name: string, side: { ours: number[]; peer: number[] }, peerName: string) => {
    const o = median(side.ours);
    const p = median(side.peer);
    return `| ${name} | ${o.toFixed(1)} ms | ${peerName} ${p.toFixed(1)} ms | ${(o / p).toFixed(2)} |`;
  };
  const section = [
    '## ZIP pack and unpack',
    '',
    `A copy of the large sample catalogue (large, seed 1: ${mb(db)} MB) packed into an archive by \`zip_files\` (Deflate level 6) and unpacked by \`unzip_file\` through the headless host, the whole call timed; against \`zip -6 -X -j\` and \`unzip -o\` on the same file in the same run, their process start included. Archives: ours ${mb(ours)} MB, zip's ${mb(theirs)} MB. Medians of ${RUNS} alternating runs after one warm-up run.`,
    '',
    '| operation | ours | peer | ratio |',
    '|---|---|---|---|',
    row('pack', pack, 'zip -6'),
    row('unpack', unpack, 'unzip'),
    '',
    'Aim: at most 1.0x each.',
    '',
    `Measured with Node ${process.version}, the host built RelWithDebInfo, on ${availableParallelism()} cores, load average ${loadavg()[0].toFixed(1)} at the end. To reproduce (build the headless host first; \`BENCH_RUNS\` sets the number of runs):`,
    '',
    '```sh',
    'npx tsx bench/zip.bench.ts          # prints the numbers',
    'npx tsx bench/zip.bench.ts --write  # and puts them here',
    '```',
    '',
  ].join('\n');
  console.log(section);
  if (process.argv.includes('--write')) writeReadmeSection('## ZIP pack and unpack', section);
}

/** The peak resident memory of a process so far, in MB, from its status file. */
function peakMb(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmHWM:\s+(\d+) kB/m);
  return line ? Number(line[1]) / 1024 : NaN;
}

/** Runs a peer under /usr/bin/time; answers its time (ms) and its maximum resident size (MB). */
function peerMeasured(command: string, args: string[], cwd: string): { ms: number; mb: number } {
  let out = '';
  const ms = timed(() => {
    const result = spawnSync('/usr/bin/time', ['-f', '%M', command, ...args], { cwd, encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`${command} falló: ${result.stderr}`);
    out = result.stderr;
  });
  return { ms, mb: Number(out.trim().split('\n').pop()) / 1024 };
}

/** One call through a fresh headless host: its time (ms) and the host's peak memory (MB). */
async function oursMeasured(
  dataDir: string,
  cmd: string,
  args: Record<string, unknown>,
): Promise<{ ms: number; mb: number }> {
  // The host writes only inside its own folders: the work folder is its data folder.
  const host = await attachHeadlessHost({ dataDir });
  const ms = await timedAsync(() => invoke(cmd, args));
  const mb = peakMb(host.pid);
  await releaseHeadlessHost(host);
  return { ms, mb };
}

async function large() {
  const sizeMb = Number(process.env.BENCH_LARGE_MB ?? 1024);
  const work = join(root, 'large');
  mkdirSync(work, { recursive: true });
  const db = join(work, 'app.db');
  if (!existsSync(db) || Math.abs(statSync(db).size / 1_048_576 - sizeMb) > sizeMb * 0.1) {
    rmSync(db, { force: true });
    // Rows of hex text: compressible about as a real catalogue's text is.
    const rows = Math.round((sizeMb * 1_048_576) / 2100);
    const sql = `CREATE TABLE t (x TEXT); WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ${rows}) INSERT INTO t SELECT printf('%s-%d', hex(randomblob(1000)), n) FROM c;`;
    const made = spawnSync('sqlite3', [db, sql], { stdio: ['ignore', 'ignore', 'pipe'] });
    if (made.status !== 0) throw new Error(`sqlite3 falló: ${made.stderr}`);
  }
  const ours = join(work, 'ours.zip');
  const theirs = join(work, 'theirs.zip');
  for (const dir of ['u1', 'u2']) rmSync(join(work, dir), { recursive: true, force: true });
  mkdirSync(join(work, 'u2'));
  rmSync(theirs, { force: true });
  const pack = await oursMeasured(work, 'zip_files', { sources: [{ src: db, name: 'app.db' }], dst: ours });
  const zipPeer = peerMeasured('zip', ['-6', '-q', '-X', '-j', theirs, db], work);
  const unpack = await oursMeasured(work, 'unzip_file', { src: ours, dstDir: join(work, 'u1') });
  const unzipPeer = peerMeasured('unzip', ['-o', '-q', theirs, '-d', join(work, 'u2')], work);
  const mb = (path: string) => (statSync(path).size / 1_048_576).toFixed(0);
  const row = (name: string, o: { ms: number; mb: number }, peerName: string, p: { ms: number; mb: number }) =>
    `| ${name} | ${(o.ms / 1000).toFixed(1)} s, ${o.mb.toFixed(0)} MB | ${peerName} ${(p.ms / 1000).toFixed(1)} s, ${p.mb.toFixed(0)} MB |`;
  const section = [
    '## ZIP of a 1 GB database',
    '',
    `A generated database of ${mb(db)} MB packed by \`zip_files\` and unpacked by \`unzip_file\`, each by a fresh headless host (its peak resident memory, VmHWM, includes its start), beside \`zip -6\` and \`unzip\` under \`/usr/bin/time\` (their maximum resident size). One run each. Archives: ours ${mb(ours)} MB, zip's ${mb(theirs)} MB.`,
    '',
    '| operation | ours: time, peak memory | peer: time, peak memory |',
    '|---|---|---|',
    row('pack', pack, 'zip -6', zipPeer),
    row('unpack', unpack, 'unzip', unzipPeer),
    '',
    'Aim: peak memory under 64 MB whatever the size; time at most 1.0x the peers.',
    '',
    `Load average ${loadavg()[0].toFixed(1)} at the end, ${availableParallelism()} cores. To reproduce: \`npx tsx bench/zip.bench.ts --large [--write]\` (\`BENCH_LARGE_MB\` sets the size).`,
    '',
  ].join('\n');
  console.log(section);
  if (process.argv.includes('--write')) writeReadmeSection('## ZIP of a 1 GB database', section);
}

void (process.argv.includes('--large') ? large() : main());
