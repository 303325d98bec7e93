// Fuzz run of the headless host: replays the corpus of messages that once ended it
// (tests/fuzz/corpus), then sends random channel messages (tools/fuzz/messages.ts) for a bounded
// time. Fails when a message is not answered, the host ends, or the host, built with the address
// and undefined-behaviour sanitizers (cmake -DKIR_SANITIZE=ON), reports a finding. The messages
// of a failing batch are written to the output folder, ready to be added to the corpus.
//
//   npx tsx tools/fuzz/fuzzHost.ts --host build-asan/kir-headless [--seconds 40] [--seed N]
//                                  [--out DIR]
//
// With KIR_FUZZ_HOLD=1 in the environment a host that stopped answering is kept for a minute
// before it is ended, so that a debugger can be attached to it (gdb -p PID).
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { Random } from '../catalogue/random';
import { readFlags } from '../cliFlags';
import { MessageSource } from './messages';

const usage = 'uso: fuzzHost.ts --host RUTA [--seconds 40] [--seed N] [--out CARPETA]';
const answerTimeoutMs = 30000;
const sanitizerReport = /AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:/;

/** A loopback port on which nothing listens, for the server origin of the run. */
async function closedPort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as { port: number };
  await new Promise<void>((done) => server.close(() => done()));
  return port;
}

async function main(): Promise<number> {
  const flags = readFlags(process.argv.slice(2), ['host', 'seconds', 'seed', 'out'], usage);
  if (!flags.host) throw new Error(`falta --host\n${usage}`);
  const seconds = Number(flags.seconds ?? '40');
  const seed = Number(flags.seed ?? String(Date.now() % 1_000_000));
  if (!(seconds > 0) || !Number.isSafeInteger(seed)) throw new Error(usage);
  const corpusDir = resolve(import.meta.dirname, '../../tests/fuzz/corpus');
  const root = mkdtempSync(join(tmpdir(), 'kir-fuzz-'));
  const outDir = resolve(flags.out ?? join(tmpdir(), 'kir-fuzz-found'));
  const origin = `http://127.0.0.1:${await closedPort()}/`;
  for (const sub of ['data', 'cache', 'home']) mkdirSync(join(root, sub), { recursive: true });

  const child = spawn(resolve(flags.host), ['--data-dir', join(root, 'data'), '--cache-dir', join(root, 'cache'), '--server-origin', origin], {
    cwd: root,
    stdio: ['pipe', 'pipe', 'pipe'],
    env: {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      HOME: join(root, 'home'),
      XDG_DATA_HOME: join(root, 'home'),
      XDG_CACHE_HOME: join(root, 'home'),
      XDG_RUNTIME_DIR: join(root, 'home'),
      DBUS_SESSION_BUS_ADDRESS: 'disabled:',
      ASAN_OPTIONS: 'detect_leaks=1:abort_on_error=1:print_summary=1',
      UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1',
    },
  });
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => {
    stderr += chunk.toString();
    if (stderr.length > 4_000_000) stderr = stderr.slice(-2_000_000);
  });
  let answers = 0;
  const answered = new Set<string>();
  let wake: (() => void) | null = null;
  createInterface({ input: child.stdout }).on('line', (line) => {
    answers++;
    const id = /^\{"id":(\d+),/.exec(line)?.[1];
    if (id) answered.add(id);
    wake?.();
  });
  let exited: string | null = null;
  const exit = new Promise<void>((done) =>
    child.on('exit', (code, signal) => {
      exited = signal ?? `código ${code}`;
      wake?.();
      done();
    }),
  );
  child.stdin.on('error', () => {}); // the host ended: reported below

  let sent = 0;
  const waitForAnswers = async (): Promise<boolean> => {
    const deadline = Date.now() + answerTimeoutMs;
    while (answers < sent && exited === null && Date.now() < deadline) {
      await new Promise<void>((done) => {
        wake = done;
        setTimeout(done, 200);
      });
      wake = null;
    }
    return answers >= sent && exited === null;
  };
  // Lines as bytes: a corpus case may hold bytes that are not UTF-8.
  const send = async (lines: Buffer[]): Promise<boolean> => {
    for (const line of lines) {
      sent++;
      if (!child.stdin.write(Buffer.concat([line, Buffer.from('\n')]))) {
        await new Promise((done) => child.stdin.once('drain', done));
      }
    }
    return waitForAnswers();
  };
  const fail = (why: string, batch: Buffer[]): number => {
    let lines = batch;
    mkdirSync(outDir, { recursive: true });
    // The messages still waiting for their answer first.
    const waiting = (line: Buffer) => {
      const id = /^\{"id":(\d+),/.exec(line.toString('latin1'))?.[1];
      return id !== undefined && !answered.has(id);
    };
    lines = [...lines.filter(waiting), ...lines.filter((line) => !waiting(line))];
    const file = join(outDir, `fuzz-${seed}-${sent}.txt`);
    writeFileSync(file, Buffer.concat(lines.flatMap((line) => [line, Buffer.from('\n')])));
    console.error(`[fuzz] ${why}; los mensajes del lote están en ${file}`);
    console.error(stderr.slice(-8000));
    if (process.env.KIR_FUZZ_HOLD) execFileSync("sleep", ["60"]);
    child.kill("SIGKILL");
    rmSync(root, { recursive: true, force: true });
    return 1;
  };

  const corpus = readdirSync(corpusDir).sort();
  for (const name of corpus) {
    let line = readFileSync(join(corpusDir, name));
    while (line.length > 0 && line[line.length - 1] === 0x0a) line = line.subarray(0, line.length - 1);
    if (!(await send([line]))) {
      return fail(`el host no respondió al caso ${name} del corpus (${exited ?? 'sin respuesta'})`, [line]);
    }
  }
  const random = new Random(seed);
  const source = new MessageSource(random, root, origin);
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const batch: Buffer[] = [];
    for (let i = random.int(1, 16); i > 0; i--) batch.push(Buffer.from(source.line()));
    if (!(await send(batch))) return fail(`el host ${exited ? `terminó (${exited})` : 'dejó de responder'}`, batch);
    if (sanitizerReport.test(stderr)) return fail('los sanitizers informaron un fallo', batch);
  }
  child.stdin.end();
  await exit;
  if (exited !== 'código 0' || sanitizerReport.test(stderr)) {
    return fail(`el host terminó con ${exited} al cerrar su entrada`, []);
  }
  rmSync(root, { recursive: true, force: true });
  console.log(`[fuzz] ${sent} mensajes (${corpus.length} del corpus) en ${seconds} s, semilla ${seed}: sin fallos`);
  return 0;
}

main().then(
  (code) => process.exit(code),
  (error: Error) => {
    console.error(error.message);
    process.exit(2);
  },
);
