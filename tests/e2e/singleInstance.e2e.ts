// One copy of the program per data folder: a second start on the same folder brings the running
// window forward and ends, and a copy that was killed does not block the next start.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { appBinary, postInPage, startApp, type RunningApp } from './harness';

const TITLE = 'Kir Tavelin Desktop';

/** The environment the harness gives the program, for a start of our own on the same profile. */
function programEnv(app: RunningApp): NodeJS.ProcessEnv {
  return {
    ...process.env,
    DISPLAY: app.display,
    HOME: join(app.profileDir, 'home'),
    XDG_DATA_HOME: join(app.profileDir, 'data'),
    XDG_CACHE_HOME: join(app.profileDir, 'cache'),
    XDG_CONFIG_HOME: join(app.profileDir, 'config'),
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    GTK_A11Y: 'none',
    NO_AT_BRIDGE: '1',
  };
}

/** The processes whose parent is `pid`. */
function childrenOf(pid: number): number[] {
  try {
    return execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' })
      .split(/\s+/)
      .filter((p) => p !== '')
      .map(Number);
  } catch {
    return [];
  }
}

/** The program's processes: the children of the wrapper the driver started. */
function programProcesses(app: RunningApp): number[] {
  return childrenOf(app.driverPid).flatMap((wrapper) => childrenOf(wrapper));
}

/** The shown windows titled as the program's main window on its display. */
function windowsTitled(app: RunningApp): string[] {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${TITLE}$`], {
      encoding: 'utf8',
      env: { ...process.env, DISPLAY: app.display },
    })
      .split(/\s+/)
      .filter((id) => id !== '');
  } catch {
    return [];
  }
}

/** How a start of our own ended: its exit status, or the signal that ended it. */
interface Ending {
  status: number | null;
  signal: NodeJS.Signals | null;
}

/** Starts the program once more on the running copy's profile and answers how it ended. */
function startAgain(app: RunningApp): Promise<Ending> {
  return new Promise((done) => {
    const later = spawn(appBinary, [], { env: programEnv(app), stdio: 'ignore', timeout: 30000 });
    later.once('error', () => done({ status: null, signal: null }));
    later.once('exit', (status, signal) => done({ status, signal }));
  });
}

// Later starts at once, and how many rounds of them: together they load the machine while the
// first copy accepts their connections.
const AT_ONCE = 4;
const ROUNDS = 5;

describe('a second start', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('brings the running window forward and ends with status 0, leaving one copy running', async () => {
    app = await startApp();
    expect(await app.browser.getTitle()).toBe(TITLE);
    const before = programProcesses(app);
    expect(before).toHaveLength(1);
    expect(windowsTitled(app)).toHaveLength(1);

    const second = spawnSync(appBinary, [], { env: programEnv(app), encoding: 'utf8', timeout: 30000 });
    expect(second.status).toBe(0);

    expect(programProcesses(app)).toEqual(before);
    expect(windowsTitled(app)).toHaveLength(1);
    // The first copy goes on answering its page.
    const file = join(app.dataDir, 'instance.lock');
    expect(await postInPage(app.browser, 'invoke', { cmd: 'file_exists', args: { path: file } })).toEqual({ ok: true });
    expect(await app.browser.getTitle()).toBe(TITLE);
  });

  it('starts normally after the first copy was killed', async () => {
    app = await startApp();
    const profileDir = app.profileDir;
    const [program] = programProcesses(app);
    expect(program).toBeGreaterThan(0);
    process.kill(program, 'SIGKILL');
    await app.exitStatus();
    // Left behind by the killed copy.
    expect(existsSync(join(app.dataDir, 'instance.lock'))).toBe(true);
    await app.stop();

    app = await startApp({ profileDir });
    expect(await app.browser.getTitle()).toBe(TITLE);
    expect(programProcesses(app)).toHaveLength(1);
    // Every later start reaches the first copy and ends with status 0, never by a signal: its
    // request may meet a connection that the first copy has already closed, and that must not
    // end it with SIGPIPE.
    const endings: Ending[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      endings.push(...(await Promise.all(Array.from({ length: AT_ONCE }, () => startAgain(app!)))));
    }
    expect(endings).toEqual(Array.from({ length: AT_ONCE * ROUNDS }, () => ({ status: 0, signal: null })));
    expect(programProcesses(app)).toHaveLength(1);
    expect(windowsTitled(app)).toHaveLength(1);
    expect(await app.browser.getTitle()).toBe(TITLE);
  });
});
