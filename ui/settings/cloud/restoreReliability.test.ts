// Restores cut short for real: the headless host is killed (SIGKILL) before each request that a
// server restore and a local restore send, then a new host starts on the same data folder and the
// start-up sequence runs again. Each time "app.db" and "config.json" must end as the archive's or
// as they were before, never one of each and never half-written. The table of kill points and
// outcomes is printed for the record.
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { basename, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startAccountHarness, type AccountHarness } from '../../account/testSupport';
import { forgetCachedToken } from '../../account/authStore';
import { closeDb } from '../../db';
import { invoke } from '../../platform/invoke';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../../platform/testing/headlessHost';
import { setTransport, type Transport } from '../../platform/transport';
import { runStartup } from '../../shell/startup/startup';
import { silentControls as controls } from '../../shell/startup/testSupport';
import { createManualBackup, listBackups, restoreFromBackup } from '../backups';
import { reloadInterface } from '../backups/reloadInterface';
import { restoreBackupFromCloud } from '.';
import { logIn, readConfig, readNotesOf, writeConfig, writeNotesDb } from './testSupport';

vi.mock('../backups/reloadInterface', () => ({ reloadInterface: vi.fn() }));

const EMAIL = 'ana@kirelda.test';
const recent = () => new Date().toISOString();
// The date of the server's backup, which a finished restore records as the folder's own.
const SERVER_DATE = '2026-02-01T10:00:00.000Z';

/** A request as a short step name: the channel, the operation and the file it names. */
function stepName(channel: string, payload: unknown): string {
  const fields = (payload ?? {}) as Record<string, unknown>;
  const args = (fields.args ?? fields) as Record<string, unknown>;
  const op = String(fields.op ?? fields.cmd ?? '');
  const target = [args.path, args.src, args.from, args.dst, args.to, args.db, args.name]
    .filter((v): v is string => typeof v === 'string')
    .map((v) => basename(v.replace(/^sqlite:/, '')))
    .join(' -> ');
  return `${channel} ${op} ${target}`.trim();
}

describe('restores killed at every step', () => {
  let harness: AccountHarness;
  let host: HeadlessHost;
  let dataDir: string;
  const file = (...names: string[]) => join(dataDir, ...names);
  const table: string[] = [];

  beforeAll(async () => {
    harness = await startAccountHarness();
    host = harness.host;
    dataDir = host.dataDir;
    mkdirSync(dataDir, { recursive: true });
    await logIn(harness.devServer.origin, EMAIL);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // The archive on the server: "archivo" and the dark theme.
    await writeNotesDb(file('source.db'), ['archivo']);
    await writeConfig(dataDir, { appTheme: { mode: 'dark' }, lastCloudBackupAt: recent() });
    const sources = [
      { src: file('source.db'), name: 'app.db' },
      { src: file('config.json'), name: 'config.json' },
    ];
    await invoke('zip_files', { sources, dst: file('archive.zip') });
    await harness.control('backup-put', {
      email: EMAIL,
      base64: readFileSync(file('archive.zip')).toString('base64'),
      fecha_backup: SERVER_DATE,
    });
  });
  afterAll(async () => {
    console.info(['kill before | outcome', ...table].join('\n'));
    vi.restoreAllMocks();
    await releaseHeadlessHost(host);
    await harness.devServer.close();
    rmSync(dataDir, { recursive: true, force: true });
  });

  /** The state before each run: "antes" and the light theme, no working files. */
  let before = '';
  async function prepare(): Promise<void> {
    await closeDb();
    for (const name of ['restore_state.json', 'cloud_restore.tmp.zip', 'cloud_restore.tmp.json', 'cloud_restore_tmp', 'app.db.incoming', 'backups']) {
      rmSync(file(name), { force: true, recursive: true });
    }
    await writeNotesDb(file('app.db'), ['antes']);
    before = recent();
    await writeConfig(dataDir, { appTheme: { mode: 'light' }, lastCloudBackupAt: before });
  }

  /** Runs `work` with the host killed just before request number `killAt` (1-based). */
  async function runKilledAt(killAt: number, work: () => Promise<unknown>): Promise<{ steps: string[]; killed: boolean }> {
    const steps: string[] = [];
    let killed = false;
    const live = host;
    const transport: Transport = (channel, payload) => {
      steps.push(stepName(channel, payload));
      if (steps.length >= killAt) {
        if (!killed) {
          killed = true;
          void live.kill();
        }
        return Promise.reject('el host terminó');
      }
      return live.post(channel, payload);
    };
    setTransport(transport);
    await work().catch(() => undefined);
    if (killed) {
      await live.kill();
      // A new program on the same data folder; the page's memory is gone too.
      host = await attachHeadlessHost({ dataDir, serverOrigin: harness.devServer.origin });
      forgetCachedToken();
      await closeDb();
    } else {
      setTransport(live.post);
    }
    return { steps, killed };
  }

  /** Starts the program again (twice when the first start reloads) and reads the outcome. */
  async function restartAndRead(): Promise<string> {
    vi.mocked(reloadInterface).mockClear();
    await runStartup(controls);
    if (vi.mocked(reloadInterface).mock.calls.length > 0) {
      vi.mocked(reloadInterface).mockClear();
      await closeDb();
      await runStartup(controls);
      expect(reloadInterface).not.toHaveBeenCalled();
    }
    await closeDb();
    const notes = await readNotesOf(file('app.db'));
    const config = readConfig(dataDir);
    const theme = (config?.appTheme as { mode?: string } | undefined)?.mode;
    // The folder's record of the server backup it holds goes with its files.
    const last = config?.lastCloudBackupAt;
    if (JSON.stringify(notes) === '["antes"]' && theme === 'light' && last === before) return 'before';
    if (JSON.stringify(notes) === '["archivo"]' && theme === 'dark' && last === SERVER_DATE) return 'archive';
    return `MIXED db=${JSON.stringify(notes)} theme=${theme} last=${String(last)}`;
  }

  it('the server restore ends as before or as the archive', async () => {
    await prepare();
    const full = await runKilledAt(Number.POSITIVE_INFINITY, restoreBackupFromCloud);
    expect(await restartAndRead()).toBe('archive');
    // Each run is killed one request later than the one before, until a run is not killed.
    for (let k = 1; ; k++) {
      await prepare();
      const run = await runKilledAt(k, restoreBackupFromCloud);
      if (!run.killed) break;
      const step = run.steps[k - 1];
      const markerSent = run.steps.slice(0, k - 1).some((s) => s.startsWith('fs write_text_file restore_state.json'));
      const outcome = await restartAndRead();
      table.push(`server ${k}: ${step} | ${outcome}`);
      expect(outcome, `killed before ${step}`).toBe(markerSent ? 'archive' : 'before');
      expect(existsSync(file('restore_state.json'))).toBe(false);
      if (markerSent) expect(existsSync(file('cloud_restore_tmp'))).toBe(false);
    }
    expect(full.steps.length).toBeGreaterThan(20);
  }, 300_000);

  it('the local restore ends as the old database or as the copy', async () => {
    const states = async () => JSON.stringify(await readNotesOf(file('app.db')));
    await prepare();
    await writeNotesDb(file('app.db'), ['copia']);
    const copy = await createManualBackup();
    const fresh = async () => {
      // Only the copy to restore stays in the backups folder.
      for (const entry of await listBackups()) if (entry.path !== copy) rmSync(entry.path);
      await closeDb();
      await writeNotesDb(file('app.db'), ['antes']);
    };
    await fresh();
    const full = await runKilledAt(Number.POSITIVE_INFINITY, () => restoreFromBackup(copy));
    expect(await states()).toBe('["copia"]');
    expect(full.steps.length).toBeGreaterThan(10);

    for (let k = 1; ; k++) {
      await fresh();
      const run = await runKilledAt(k, () => restoreFromBackup(copy));
      if (!run.killed) break;
      const step = run.steps[k - 1];
      const renamed = run.steps.slice(0, k - 1).some((s) => s.startsWith('fs rename app.db.incoming'));
      await restartAndRead();
      const outcome = await states();
      table.push(`local ${k}: ${step} | ${outcome}`);
      expect(outcome, `killed before ${step}`).toBe(renamed ? '["copia"]' : '["antes"]');
    }
  }, 300_000);
});
