// Shared pieces of the benchmarks that run the real program under Xvfb through WebKitWebDriver:
// a profile with the large sample catalogue and a stored login, the same start for a bare
// WebKitGTK page, the processes a start made (the browser and its web and network processes)
// with their memory and start time, the machine's load, and one row of the README's table.
import { readdirSync, readFileSync, writeFileSync, mkdirSync, mkdtempSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { generateCatalogue } from '../tools/catalogue/generate';
import { setMusicBasePath } from '../tools/devsetup';
import { startApp, type RunningApp } from '../tests/e2e/harness';
import { setLastCloudBackupAt } from '../tests/e2e/profile';

export { startApp, type RunningApp };

/** The stock browser of WebKitGTK: the bare page the program is compared with. */
export const bareBrowser = process.env.KIR_BARE_BROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export interface BenchProfile {
  profileDir: string;
  dataDir: string;
  /** The music folder of the profile (empty until a benchmark writes songs there). */
  musicRoot: string;
}

/**
 * A profile as after a login: the large sample catalogue (seed 1: 30,000 songs), a stored token,
 * a music folder and a recent server backup (so that a start without the development server does
 * not take the backup's "no internet" path).
 */
export async function largeCatalogueProfile(): Promise<BenchProfile> {
  const profileDir = mkdtempSync(join(tmpdir(), 'kir-bench-'));
  const dataDir = join(profileDir, 'data', 'org.kirtavelin.desktop');
  const musicRoot = join(profileDir, 'musica');
  mkdirSync(dataDir, { recursive: true });
  mkdirSync(musicRoot, { recursive: true });
  await generateCatalogue({ size: 'large', seed: 1, out: join(dataDir, 'app.db') });
  writeFileSync(join(dataDir, 'auth.json'), JSON.stringify({ appToken: 'bench', numeroFacilitador: '1' }), { mode: 0o600 });
  setMusicBasePath(dataDir, musicRoot);
  setLastCloudBackupAt(dataDir, new Date().toISOString());
  return { profileDir, dataDir, musicRoot };
}

/**
 * Starts the stock WebKitGTK browser the way the program is started (same driver, capabilities and
 * display), on one local page of ours: opened from its command line (as the program opens its own
 * page at once), or, when `opened` is false, left for the caller to open in the driver's one
 * window (for a measure of memory with one page, as the program has). The page notes in `window.firstPaintAt` (epoch ms) the frame
 * after the one that drew it, as the program's measures note its rows.
 */
export async function startBarePage(opened = true): Promise<RunningApp & { url: string }> {
  const dir = mkdtempSync(join(tmpdir(), 'kir-bench-bare-'));
  const page = join(dir, 'pagina.html');
  writeFileSync(
    page,
    '<!doctype html><html lang="es"><meta charset="utf-8"><title>Página</title>' +
      '<body><h1>Página local</h1><p>Una página de prueba sin nada más.</p>' +
      '<script>requestAnimationFrame(() => requestAnimationFrame(() => { window.firstPaintAt = Date.now(); }));</script>' +
      '</body></html>\n',
  );
  const url = `file://${page}`;
  return Object.assign(await startApp({ profileDir: dir, binary: bareBrowser, args: opened ? [url] : [] }), { url });
}

/**
 * The first paint noted by the bare page (epoch ms), waited for. The page opened from the command
 * line shows in a window of its own beside the driver's empty one: it is looked for among them.
 */
export async function barePaintAt(app: RunningApp): Promise<number> {
  const { browser } = app;
  await browser.waitUntil(
    async () => {
      for (const handle of await browser.getWindowHandles()) {
        await browser.switchToWindow(handle);
        if ((await browser.getUrl()).startsWith('file:')) return true;
      }
      return false;
    },
    { timeout: 60000, interval: 20, timeoutMsg: 'la página local no se abrió' },
  );
  let at = 0;
  await app.browser.waitUntil(
    async () => {
      at = await app.browser.execute(() => (window as unknown as { firstPaintAt?: number }).firstPaintAt ?? 0);
      return at > 0;
    },
    { timeout: 60000, interval: 20, timeoutMsg: 'la página local no se pintó' },
  );
  return at;
}

/**
 * The moment (epoch ms) of the frame after the one where `selector` first matched in the program's
 * page, polled frame by frame from the page; `late` when it matched already at the first look (the
 * page was ahead of the driver, so the moment is later than the real one).
 */
export async function paintedAt(app: RunningApp, selector: string): Promise<{ at: number; late: boolean }> {
  // A machine busy with other work may take far longer than the driver's 30 s for a script.
  await app.browser.setTimeout({ script: 300000 });
  return app.browser.executeAsync((s: string, done: (r: { at: number; late: boolean }) => void) => {
    const late = document.querySelector(s) !== null;
    const check = () => {
      if (document.querySelector(s)) requestAnimationFrame(() => done({ at: Date.now(), late }));
      else requestAnimationFrame(check);
    };
    check();
  }, selector);
}

interface ProcInfo {
  pid: number;
  ppid: number;
  name: string;
}

function processes(): ProcInfo[] {
  const found: ProcInfo[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The name is in parentheses and may hold spaces: the fields after it are split.
      const close = stat.lastIndexOf(')');
      const fields = stat.slice(close + 2).split(' ');
      found.push({ pid: Number(entry), ppid: Number(fields[1]), name: stat.slice(stat.indexOf('(') + 1, close) });
    } catch {
      // Ended meanwhile.
    }
  }
  return found;
}

/** The process and every process below it. */
export function processTree(root: number): ProcInfo[] {
  const all = processes();
  const tree = all.filter((p) => p.pid === root);
  for (let i = 0; i < tree.length; i++) tree.push(...all.filter((p) => p.ppid === tree[i].pid));
  return tree;
}

/**
 * The browser process a start made: the driver runs the wrapper script, which runs the program
 * (or the bare browser). Waited for, as the driver starts it when the session is asked for.
 */
export function browserPid(app: RunningApp): number {
  const tree = processTree(app.driverPid);
  const wrapper = tree.find((p) => p.ppid === app.driverPid);
  const browser = wrapper && tree.find((p) => p.ppid === wrapper.pid);
  if (!browser) throw new Error('no se encontró el proceso del navegador');
  return browser.pid;
}

/** PSS of one process in kB (its share of every page it maps), in all and of its anonymous pages. */
function pssKb(pid: number): { pss: number; anon: number } {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
    return { pss: field('Pss'), anon: field('Pss_Anon') };
  } catch {
    return { pss: 0, anon: 0 }; // Ended meanwhile.
  }
}

export interface Memory {
  /** Sum of the PSS of the browser and all its children, in MB. */
  totalMb: number;
  /**
   * The same per kind of process (UI, web, network; others by name), in MB: all of it, and its
   * anonymous pages (heaps, the JavaScript engine's among them; the rest is mapped files such as
   * libraries, and shared memory).
   */
  byProcess: Record<string, { pss: number; anon: number }>;
}

/** The memory of a start: the browser process and everything below it. */
export function memoryOf(app: RunningApp): Memory {
  const byProcess: Memory['byProcess'] = {};
  let total = 0;
  const root = browserPid(app);
  for (const p of processTree(root)) {
    const { pss, anon } = pssKb(p.pid);
    total += pss / 1024;
    const role = p.pid === root ? 'UI' : /WebProc/.test(p.name) ? 'web' : /NetworkPr/.test(p.name) ? 'network' : p.name;
    const sum = (byProcess[role] ??= { pss: 0, anon: 0 });
    sum.pss += pss / 1024;
    sum.anon += anon / 1024;
  }
  return { totalMb: total, byProcess };
}

/** When a process started, in epoch ms (10 ms steps: the kernel counts in clock ticks). */
export function startedAt(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const sinceBootMs = (Number(fields[19]) / 100) * 1000;
  // The boot time in epoch ms, from the uptime read now (finer than /proc/stat's whole seconds).
  const bootAt = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  return bootAt + sinceBootMs;
}

/** The machine's load averages over 1, 5 and 15 minutes, for the notes. */
export const loadNote = (): string => loadavg().map((v) => v.toFixed(1)).join(' / ');

/** Waits for the program's whole music list to be in the page (the list's state "rows"). */
export async function waitForWholeList(app: RunningApp, timeout = 120000): Promise<void> {
  await app.browser.$('[data-testid="music-list"][data-state="rows"]').waitForExist({ timeout });
}

/**
 * Puts `cells` (the command, this run's figure ...) in the README's row of the large-answers table
 * whose measure starts with `measure`, keeping the row's other cells ("earlier", "aim").
 */
export function writeTableRow(measure: string, cells: { command: string; thisRun: string }): void {
  const path = join(import.meta.dirname, 'README.md');
  const lines = readFileSync(path, 'utf8').split('\n');
  const index = lines.findIndex((line) => line.startsWith(`| ${measure}`));
  if (index < 0) throw new Error(`no hay fila «${measure}» en bench/README.md`);
  const parts = lines[index].split(' | ');
  parts[1] = cells.command;
  parts[2] = cells.thisRun;
  lines[index] = parts.join(' | ');
  writeFileSync(path, lines.join('\n'));
}
