// Helpers for the backup tests: a headless host whose requests are recorded, small database files
// written and read through the real SQL bridge, and a clean slate between cases.
import { mkdirSync, readdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeDb } from '../../db';
import { pickMusicBasePath } from '../../music/musicPaths';
import { Database } from '../../platform/sql';
import { Store } from '../../platform/store';
import { setTransport, type Transport } from '../../platform/transport';
import {
  releaseHeadlessHost,
  attachHeadlessHost,
  type HeadlessHost,
} from '../../platform/testing/headlessHost';

/** One request the interface sent: the channel, the operation and its fields. */
export interface Request {
  channel: string;
  op: string;
  payload: Record<string, unknown>;
}

export interface RecordedHost {
  host: HeadlessHost;
  requests: Request[];
  /** The recording transport, to put back after a test wrapped it. */
  transport: Transport;
  release(): Promise<void>;
}

// The host whose dialogs setMusicRoot answers.
let scriptingHost: HeadlessHost | undefined;

/** Starts a headless host and records every request the interface posts to it. */
export async function attachRecordedHost(): Promise<RecordedHost> {
  const host = await attachHeadlessHost();
  scriptingHost = host;
  mkdirSync(host.dataDir, { recursive: true });
  const requests: Request[] = [];
  const transport: Transport = (channel, payload) => {
    const fields = (payload ?? {}) as Record<string, unknown>;
    const name = fields.op ?? fields.cmd; // bridge operations carry op, host commands cmd
    const op = typeof name === 'string' ? name : '';
    requests.push({ channel, op, payload: fields });
    return host.post(channel, payload);
  };
  setTransport(transport);
  return {
    host,
    requests,
    transport,
    release: async () => {
      await closeDb();
      await releaseHeadlessHost(host);
    },
  };
}

export const appDb = (host: HeadlessHost): string => join(host.dataDir, 'app.db');
export const fallbackFolder = (host: HeadlessHost): string => join(host.dataDir, 'backups');

/**
 * Sets the music root as the user does, through the settings' folder dialog (answered by the
 * headless host's script), so that the host lets the page write below it; removes it for
 * undefined.
 */
export async function setMusicRoot(root: string | undefined): Promise<void> {
  if (root === undefined) {
    const config = await Store.load('config.json');
    await config.delete('musicBasePath');
    return;
  }
  if (!scriptingHost) throw new Error('setMusicRoot needs attachRecordedHost first');
  await scriptingHost.scriptDialogs([{ ok: root }]);
  if ((await pickMusicBasePath()) !== root) throw new Error(`the music root was not set: ${root}`);
}

/**
 * Back to a clean data folder: no shared connection, no database with its log files, no music
 * root and no backups folder.
 */
export async function resetState(host: HeadlessHost): Promise<void> {
  await closeDb();
  for (const suffix of ['', '-wal', '-shm', '-journal']) {
    rmSync(appDb(host) + suffix, { force: true, recursive: true });
  }
  rmSync(fallbackFolder(host), { force: true, recursive: true });
  await setMusicRoot(undefined);
}

/** Writes a database file holding the table `nota` with these texts, on a connection of its own. */
export async function writeDbFile(path: string, texts: readonly string[]): Promise<void> {
  rmSync(path, { force: true });
  const db = await Database.load('sqlite:' + path);
  try {
    await db.execute('CREATE TABLE nota (texto TEXT)');
    for (const text of texts) await db.execute('INSERT INTO nota (texto) VALUES ($1)', [text]);
  } finally {
    await db.close();
  }
}

/** The texts of the table `nota` of a database file, read on a connection of its own. */
export async function readNotes(path: string): Promise<string[]> {
  const db = await Database.load('sqlite:' + path);
  try {
    const rows = await db.select<{ texto: string }>('SELECT texto FROM nota ORDER BY rowid');
    return rows.map((r) => r.texto);
  } finally {
    await db.close();
  }
}

/** Writes a small file with a given modification time (ISO text). */
export function writeFileAt(path: string, contents: string, mtimeIso: string): void {
  writeFileSync(path, contents);
  const when = new Date(mtimeIso);
  utimesSync(path, when, when);
}

/** The names in a folder, sorted; [] when it does not exist. */
export function namesIn(folder: string): string[] {
  try {
    return readdirSync(folder).sort();
  } catch {
    return [];
  }
}
