// Starts the real program under Xvfb and drives it through WebKitWebDriver.
// Each test gets its own display, driver and profile (empty application data folder).
import { execFile, execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { connect as connectTcp, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import type { Readable } from 'node:stream';
import { join, resolve } from 'node:path';
import { remote } from 'webdriverio';

export const repoRoot = resolve(import.meta.dirname, '..', '..');
export const appBinary = resolve(process.env.KIR_APP ?? join(repoRoot, 'build', 'kir-tavelin-desktop'));
export const screenshotsDir = join(repoRoot, 'tests', 'e2e', 'screenshots');

export type Browser = WebdriverIO.Browser;

/** What stop() needs of a test's context to know whether it failed. */
export interface TestContextLike {
  task: { name: string; result?: { state?: string } };
}

async function keepFailureScreenshot(browser: Browser, context: TestContextLike): Promise<void> {
  const state = context.task.result?.state;
  if (state !== 'fail') return;
  mkdirSync(screenshotsDir, { recursive: true });
  const name = context.task.name.replace(/[^\w.-]+/g, '_').slice(0, 80);
  await browser.saveScreenshot(join(screenshotsDir, `${name}.png`)).catch(() => undefined);
}

export interface RunningApp {
  browser: Browser;
  /** The profile: XDG_DATA_HOME etc. of the program; its data folder is dataDir. */
  profileDir: string;
  dataDir: string;
  display: string;
  /** The process id of the WebKitWebDriver that started the program (its parent's parent). */
  driverPid: number;
  /** Resolves with the program's exit status once it has ended. */
  exitStatus(timeoutMs?: number): Promise<number>;
  /**
   * Ends the session and the helpers (the program too, if still running). Given the test's
   * context, keeps a screenshot of the window first when the test failed.
   */
  stop(context?: TestContextLike): Promise<void>;
}

async function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function waitFor(check: () => boolean | Promise<boolean>, timeoutMs: number, what: string) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await check()) return;
    await sleep(50);
  }
  throw new Error(`tiempo agotado esperando ${what}`);
}

let displayCounter = 0;

/**
 * Resolves true once this very Xvfb process writes its display number on its descriptor 3
 * ("-displayfd"), which it does when it is ready for clients; false when it ends first (the display
 * was taken) or takes longer than `timeoutMs`. The socket file alone would not tell: another
 * worker's server may own it.
 */
function displayReady(xvfb: ChildProcess, timeoutMs: number): Promise<boolean> {
  const ready = xvfb.stdio[3] as Readable | null;
  return new Promise((done) => {
    if (!ready) {
      done(false);
      return;
    }
    let text = '';
    const finish = (ok: boolean) => {
      clearTimeout(timer);
      xvfb.off('exit', onExit);
      ready.removeAllListeners('data');
      ready.destroy();
      done(ok);
    };
    const onExit = () => finish(false);
    const timer = setTimeout(() => finish(false), timeoutMs);
    xvfb.once('exit', onExit);
    ready.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) finish(true);
    });
  });
}

/** Starts an X server of its own and answers its display name. */
export async function startXvfb(): Promise<{ display: string; process: ChildProcess }> {
  for (let attempt = 0; attempt < 20; attempt++) {
    const number = 100 + ((process.pid * 7 + displayCounter++ * 13 + attempt) % 800);
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    const xvfb = spawn(
      'Xvfb',
      [`:${number}`, '-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
    );
    if (await displayReady(xvfb, 10000)) return { display: `:${number}`, process: xvfb };
    xvfb.kill();
  }
  throw new Error('no se pudo iniciar Xvfb');
}

export interface StartOptions {
  /** Reuse a profile folder (to restart the program on the same data). */
  profileDir?: string;
  /** Another program than ours to start (a bare browser, for benchmarks). */
  binary?: string;
  /** Arguments given to it after the driver's own (a page to open, for instance). */
  args?: string[];
}

export async function startApp(options: StartOptions = {}): Promise<RunningApp> {
  const profileDir = options.profileDir ?? mkdtempSync(join(tmpdir(), 'kir-e2e-'));
  const exitFile = join(profileDir, `exit-${Date.now()}.txt`);
  for (const sub of ['data', 'cache', 'config', 'home']) mkdirSync(join(profileDir, sub), { recursive: true });
  const xvfb = await startXvfb();
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: xvfb.display,
    HOME: join(profileDir, 'home'),
    XDG_DATA_HOME: join(profileDir, 'data'),
    XDG_CACHE_HOME: join(profileDir, 'cache'),
    XDG_CONFIG_HOME: join(profileDir, 'config'),
    KIR_APP: options.binary ?? appBinary,
    KIR_EXIT_FILE: exitFile,
    KIR_LOG_FILE: join(profileDir, 'program.log'),
    // Keep the program away from the session bus of whoever runs the tests.
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    GTK_A11Y: 'none',
    NO_AT_BRIDGE: '1',
    // Songs play into GStreamer's stand-in output, never the machine's speakers. A test machine has
    // no sound server: left to probe them, the automatic output posts the refused connection of the
    // first one it tries, which reaches the audio element as a failed load now and then.
    GST_PLUGIN_FEATURE_RANK: 'pulsesink:NONE,jackaudiosink:NONE,oss4sink:NONE,osssink:NONE,alsasink:NONE',
  };
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
  let browser: Browser;
  try {
    browser = await connect(port, options.args ?? []);
  } catch (e) {
    driver.kill();
    xvfb.process.kill();
    throw e;
  }
  const identifier = 'org.kirtavelin.desktop';
  return {
    browser,
    profileDir,
    dataDir: join(profileDir, 'data', identifier),
    display: xvfb.display,
    driverPid: driver.pid ?? 0,
    async exitStatus(timeoutMs = 15000) {
      await waitFor(() => existsSync(exitFile) && readFileSync(exitFile, 'utf8').trim() !== '', timeoutMs, 'el final del programa');
      return Number(readFileSync(exitFile, 'utf8').trim());
    },
    async stop(context?: TestContextLike) {
      if (context) await keepFailureScreenshot(browser, context);
      await browser.deleteSession().catch(() => undefined);
      driver.kill();
      await sleep(100);
      xvfb.process.kill();
    },
  };
}

function portAnswers(port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = connectTcp(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      done(true);
    });
    socket.once('error', () => done(false));
  });
}

async function connect(port: number, args: string[]): Promise<Browser> {
  await waitFor(() => portAnswers(port), 15000, 'WebKitWebDriver');
  let lastError: unknown;
  for (let attempt = 0; attempt < 50; attempt++) {
    try {
      return await remote({
        hostname: '127.0.0.1',
        port,
        logLevel: 'silent',
        connectionRetryCount: 0,
        capabilities: {
          'webkitgtk:browserOptions': {
            binary: join(repoRoot, 'tests', 'e2e', 'app-wrapper.sh'),
            args: ['--automation', ...args],
          },
        } as WebdriverIO.Capabilities,
      });
    } catch (e) {
      lastError = e;
      await sleep(200);
    }
  }
  throw lastError;
}

/** Runs `post(channel, payload)` in the page, through the host's channel. */
export async function postInPage(browser: Browser, channel: string, payload: unknown): Promise<{ ok?: unknown; err?: unknown }> {
  return browser.executeAsync(
    (c: string, p: unknown, done: (r: { ok?: unknown; err?: unknown }) => void) => {
      window.kirHost!.post(c, p).then(
        (ok) => done({ ok }),
        (err) => done({ err }),
      );
    },
    channel,
    payload,
  );
}

/**
 * Waits until nothing in the page matches `selector`. Asked of the page in one script rather
 * than through an element handle: a handle taken while the element is being removed answers
 * "stale element" instead of "gone".
 */
export async function waitForGone(browser: Browser, selector: string, timeout: number): Promise<void> {
  await browser.waitUntil(
    () => browser.execute((s: string) => document.querySelector(s) === null, selector),
    { timeout, timeoutMsg: `${selector} sigue en la página` },
  );
}

/** Closes the notice of new library content that a start's drip brings, when it shows. */
export async function closeLibraryNews(browser: Browser): Promise<void> {
  const overlay = browser.$('[data-testid="biblioteca-news-overlay"]');
  if (await overlay.waitForExist({ timeout: 8000 }).catch(() => false)) {
    await browser.$('button=Entendido').click();
    await waitForGone(browser, '[data-testid="biblioteca-news-overlay"]', 5000);
  }
}

/** Runs xdotool on the program's display and answers what it printed. */
function xdotool(display: string, args: string[]): Promise<{ ok: boolean; out: string }> {
  return new Promise((done) => {
    execFile('xdotool', args, { env: { ...process.env, DISPLAY: display }, timeout: 15000 }, (error, stdout) => {
      done({ ok: error === null, out: String(stdout) });
    });
  });
}

/** The windows on the display whose title is exactly `title` (shown ones only). */
async function windowsTitled(display: string, title: string): Promise<string[]> {
  const exact = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  const found = await xdotool(display, ['search', '--onlyvisible', '--name', exact]);
  return found.out.split(/\s+/).filter((id) => id !== '');
}

export interface FileDialogAnswer {
  /** The dialog's window title, as the page asked for it. */
  title: string;
  /** The file or folder to choose, as an absolute path. */
  path: string;
  /** How long to wait for the dialog to show; 15 s unless told. */
  timeoutMs?: number;
}

/**
 * Answers the program's native file or folder dialog as a user would: waits for the window of
 * that title on the program's display, focuses it, opens the location entry (Ctrl+L), replaces
 * what it holds with `path` and presses Enter. In a folder dialog the folder typed there is the
 * one chosen, whatever folder or view the dialog opened on. Resolves once the dialog has closed;
 * rejects when it never shows or stays open (the typed path refused).
 *
 * The page's request that opens the dialog must already be on its way, and not awaited through
 * WebDriver before this is called (the answer only comes once the dialog closes).
 */
export async function answerFileDialog(app: Pick<RunningApp, 'display'>, answer: FileDialogAnswer): Promise<void> {
  const { display } = app;
  let window = '';
  await waitFor(
    async () => {
      window = (await windowsTitled(display, answer.title))[0] ?? '';
      return window !== '';
    },
    answer.timeoutMs ?? 15000,
    `el diálogo «${answer.title}»`,
  );
  const key = (name: string) => xdotool(display, ['key', '--clearmodifiers', name]);
  // No window manager runs on the test display: focus the dialog directly, then type through
  // XTEST as a keyboard would (events sent to a window are flagged as synthetic).
  await xdotool(display, ['windowfocus', '--sync', window]);
  // A dialog without a start folder opens on its recent files, where a folder dialog chooses
  // from that list and ignores the typed path: Alt+Home first moves it to browsing folders.
  await key('alt+Home');
  await key('ctrl+l');
  await key('ctrl+a');
  await xdotool(display, ['type', '--clearmodifiers', '--delay', '15', answer.path]);
  // The entry completes a name inline once the folder has been read ("documentos" becomes
  // "documentos/", selected), and Enter would take that completion and open the folder instead.
  // Wait for it, then drop it: Delete removes the selected completion and nothing else.
  await sleep(400);
  await key('Delete');
  await sleep(100);
  await key('Return');
  try {
    await waitFor(async () => !(await windowsTitled(display, answer.title)).includes(window), 5000, 'el cierre del diálogo');
  } catch {
    throw new Error(`el diálogo «${answer.title}» siguió abierto tras escribir ${answer.path}`);
  }
}

/** The answer of the sqlite3 shell to one statement on a database file, trimmed. */
export const sqlite = (file: string, sql: string): string =>
  execFileSync('sqlite3', [file, sql], { encoding: 'utf8' }).trim();

