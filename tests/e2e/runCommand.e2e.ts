// The README's first command ends what it started: scripts/open-program.sh (the step of
// scripts/run.sh after installing and building, which it ends with) opens the built program on
// the development server under Xvfb, the window goes away or the run is interrupted, and then no
// process of the run is left: not the program, not `npx`, not the node processes of the server
// under it. Every process of a run carries a mark in its environment, which is how what is left
// is found, whatever process group or session it moved to.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { repoRoot, startXvfb } from './harness';

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

interface MarkedProcess {
  pid: number;
  command: string;
}

/** The processes whose environment holds `mark`. */
function markedProcesses(mark: string): MarkedProcess[] {
  const found: MarkedProcess[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0').includes(mark)) continue;
      const command = readFileSync(`/proc/${entry}/cmdline`, 'latin1').split('\0').join(' ').trim();
      found.push({ pid: Number(entry), command });
    } catch {
      // Ended meanwhile.
    }
  }
  return found;
}

function serverAnswers(): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect(8787, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      done(true);
    });
    socket.once('error', () => done(false));
  });
}

function xdotool(display: string, args: string[]): Promise<string> {
  return new Promise((done) => {
    execFile('xdotool', args, { env: { ...process.env, DISPLAY: display }, timeout: 10000 }, (_error, stdout) =>
      done(String(stdout).trim()),
    );
  });
}

async function until(check: () => boolean | Promise<boolean>, timeoutMs: number, what: string): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await check()) return;
    await sleep(100);
  }
  throw new Error(`tiempo agotado esperando ${what}`);
}

interface Run {
  script: ChildProcess;
  mark: string;
  display: string;
  ended: Promise<number | string>;
  program(): MarkedProcess | undefined;
}

const started: Array<{ run: Run; xvfb: ChildProcess; profile: string }> = [];

async function startRun(): Promise<Run> {
  const profile = mkdtempSync(join(tmpdir(), 'kir-run-'));
  for (const sub of ['data', 'cache', 'config', 'home']) mkdirSync(join(profile, sub));
  const xvfb = await startXvfb();
  const mark = `KIR_RUN_MARK=${randomUUID()}`;
  const [markName, markValue] = mark.split('=');
  // As from a terminal: the script leads its own process group, which a Ctrl+C reaches.
  const script = spawn(join(repoRoot, 'scripts', 'open-program.sh'), [], {
    cwd: repoRoot,
    detached: true,
    stdio: 'ignore',
    env: {
      ...process.env,
      [markName]: markValue,
      DISPLAY: xvfb.display,
      HOME: join(profile, 'home'),
      XDG_DATA_HOME: join(profile, 'data'),
      XDG_CACHE_HOME: join(profile, 'cache'),
      XDG_CONFIG_HOME: join(profile, 'config'),
      DBUS_SESSION_BUS_ADDRESS: 'disabled:',
      GTK_A11Y: 'none',
      NO_AT_BRIDGE: '1',
    },
  });
  const ended = new Promise<number | string>((done) => script.once('exit', (code, signal) => done(code ?? signal ?? '')));
  const run: Run = {
    script,
    mark,
    display: xvfb.display,
    ended,
    program: () => markedProcesses(mark).find((p) => p.command.startsWith('build/kir-tavelin-desktop')),
  };
  started.push({ run, xvfb: xvfb.process, profile });
  // The server answers and the program's window is shown.
  await until(serverAnswers, 60000, 'el servidor de desarrollo');
  await until(async () => (await xdotool(xvfb.display, ['search', '--name', 'Kir Tavelin'])) !== '', 60000, 'la ventana');
  expect(run.program()).toBeDefined();
  // npx, the shell it starts and the node processes of the server.
  expect(markedProcesses(mark).filter((p) => /devserver/.test(p.command)).length).toBeGreaterThanOrEqual(2);
  return run;
}

describe('the run command', () => {
  afterEach(() => {
    for (const { run, xvfb, profile } of started.splice(0)) {
      for (const p of markedProcesses(run.mark)) {
        try {
          process.kill(p.pid, 'SIGKILL');
        } catch {
          // Ended meanwhile.
        }
      }
      xvfb.kill();
      rmSync(profile, { recursive: true, force: true });
    }
  });

  const endings: Array<[string, (run: Run) => Promise<void>]> = [
    [
      'the window goes away with its display connection',
      async (run) => {
        const window = (await xdotool(run.display, ['search', '--name', 'Kir Tavelin'])).split('\n')[0];
        await xdotool(run.display, ['windowkill', window]);
      },
    ],
    ['the program is ended from outside', async (run) => void process.kill(run.program()!.pid, 'SIGTERM')],
    ['the terminal closes (hang-up to the script)', async (run) => void process.kill(run.script.pid!, 'SIGHUP')],
    ['Ctrl+C in the terminal (its process group)', async (run) => void process.kill(-run.script.pid!, 'SIGINT')],
  ];

  it.each(endings)('leaves no process behind when %s', async (_name, end) => {
    const run = await startRun();
    await end(run);
    await Promise.race([run.ended, sleep(20000).then(() => Promise.reject(new Error('el script no terminó')))]);
    // What ended with the script is gone at once; a moment for the kernel to reap the last ones.
    await until(() => markedProcesses(run.mark).length === 0, 3000, 'que no quede ningún proceso').catch(() => undefined);
    expect(markedProcesses(run.mark)).toEqual([]);
    expect(await serverAnswers()).toBe(false);
  }, 120_000);
});
