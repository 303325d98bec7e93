// The sample music generator: writes, under a music root, one audio file for every song of a
// catalogue file, at the song's location, so that the player has something to play. Each song is
// a quiet tone of its own pitch with soft edges, as long as the catalogue says (capped), tagged
// with its title and performer.
//
//   npx tsx tools/samplemusic/generate.ts --catalogue PATH --out MUSIC_ROOT [--jobs N] [--max-seconds N]
//
// A file already written for the same song (same size as recorded, same sound and tags) is left
// alone, so a second run writes nothing. What was written is recorded in ".kir-samplemusic.json"
// at the root.
import { availableParallelism } from 'node:os';
import { mkdir, readFile, rename, rm, stat, writeFile } from 'node:fs/promises';
import { dirname, isAbsolute, join, relative, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { readFlags } from '../cliFlags';
import { encodeSong, ENCODING_VERSION } from './encode';
import { DEFAULT_MAX_SECONDS, planSongs, readCatalogueSongs, type PlannedSong, type SkippedSong } from './songs';

export { DEFAULT_MAX_SECONDS } from './songs';
export type { PlannedSong, SkippedSong } from './songs';

export const MANIFEST_NAME = '.kir-samplemusic.json';

export interface SampleMusicOptions {
  /** The catalogue file (SQLite) whose songs get files. */
  catalogue: string;
  /** The music root the files are written under. */
  out: string;
  /** How many ffmpeg processes run at once; the number of processors by default. */
  jobs?: number;
  /** The longest file written, in seconds. */
  maxSeconds?: number;
}

export interface SampleMusicResult {
  root: string;
  /** Absolute paths of the files written in this run. */
  written: string[];
  /** Absolute paths of the files that were already there and were left alone. */
  unchanged: string[];
  /** Songs that got no file, with the reason. */
  skipped: SkippedSong[];
}

interface ManifestEntry {
  size: number;
  key: string;
}

type Manifest = Record<string, ManifestEntry>;

/** What a file's bytes depend on: when any of it changes, the file is written again. */
function songKey(song: PlannedSong): string {
  return JSON.stringify([ENCODING_VERSION, song.format, song.seconds, song.frequency, song.title, song.artist]);
}

async function loadManifest(path: string): Promise<Manifest> {
  try {
    const parsed: unknown = JSON.parse(await readFile(path, 'utf8'));
    const files = (parsed as { files?: unknown } | null)?.files;
    if (!files || typeof files !== 'object') return {};
    const out: Manifest = {};
    for (const [name, entry] of Object.entries(files as Record<string, unknown>)) {
      const e = entry as Partial<ManifestEntry> | null;
      if (e && typeof e.size === 'number' && typeof e.key === 'string') out[name] = { size: e.size, key: e.key };
    }
    return out;
  } catch {
    // No record yet, or an unreadable one: every file is checked as if new.
    return {};
  }
}

async function saveManifest(path: string, manifest: Manifest): Promise<void> {
  const sorted = Object.fromEntries(Object.entries(manifest).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
  const partial = `${path}.partial-${process.pid}`;
  await writeFile(partial, `${JSON.stringify({ files: sorted }, null, 1)}\n`, 'utf8');
  await rename(partial, path);
}

async function sizeOf(path: string): Promise<number | null> {
  try {
    const s = await stat(path);
    return s.isFile() ? s.size : null;
  } catch {
    return null;
  }
}

/** Runs `work` on every item, at most `limit` at a time. */
async function inParallel<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await work(items[next++]);
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

export async function generateSampleMusic({ catalogue, out, jobs, maxSeconds = DEFAULT_MAX_SECONDS }: SampleMusicOptions): Promise<SampleMusicResult> {
  if (!Number.isFinite(maxSeconds) || maxSeconds < 1) throw new Error(`duración máxima inválida: ${maxSeconds}`);
  const limit = jobs ?? availableParallelism();
  if (!Number.isSafeInteger(limit) || limit < 1) throw new Error(`cantidad de procesos inválida: ${jobs}`);

  const root = resolve(out);
  const { songs, skipped } = planSongs(await readCatalogueSongs(catalogue), { maxSeconds: Math.floor(maxSeconds) });
  await mkdir(root, { recursive: true });
  const manifestPath = join(root, MANIFEST_NAME);
  const before = await loadManifest(manifestPath);
  const after: Manifest = {};

  const unchanged: string[] = [];
  const pending: Array<{ song: PlannedSong; target: string; key: string }> = [];
  for (const song of songs) {
    const target = join(root, song.relativePath);
    // The planned path never climbs; checked again here because a file outside the root must never be written.
    const below = relative(root, target);
    if (below === '' || below === '..' || below.startsWith(`..${sep}`) || isAbsolute(below)) {
      skipped.push({ id: song.id, ubicacion: song.ubicacion, reason: 'ubicación fuera de la carpeta raíz' });
      continue;
    }
    const key = songKey(song);
    const known = before[song.relativePath];
    const size = await sizeOf(target);
    if (known && known.key === key && size === known.size) {
      unchanged.push(target);
      after[song.relativePath] = known;
    } else {
      pending.push({ song, target, key });
    }
  }

  // The slowest files first, so that the last ones to finish are short and the processes end together.
  const cost = ({ song }: { song: PlannedSong }) => song.seconds * (song.format === 'm4a' ? 2.5 : 1);
  pending.sort((a, b) => cost(b) - cost(a));

  const written: string[] = [];
  const failures: string[] = [];
  await inParallel(pending, limit, async ({ song, target, key }) => {
    // Written beside the target and moved into place, so that an interrupted run never leaves a
    // short file under the song's name.
    const partial = `${target}.partial-${process.pid}`;
    try {
      await mkdir(dirname(target), { recursive: true });
      await encodeSong(song, partial);
      const size = (await stat(partial)).size;
      await rename(partial, target);
      after[song.relativePath] = { size, key };
      written.push(target);
    } catch (error) {
      await rm(partial, { force: true }).catch(() => {});
      failures.push(`${song.ubicacion}: ${(error as Error).message}`);
    }
  });

  // The record is rewritten only when something changed, so a run with nothing to do writes nothing.
  if (JSON.stringify(Object.entries(after).sort()) !== JSON.stringify(Object.entries(before).sort())) {
    await saveManifest(manifestPath, after);
  }
  if (failures.length > 0) {
    throw new Error(`no se pudieron escribir ${failures.length} archivos:\n${failures.join('\n')}`);
  }
  written.sort();
  return { root, written, unchanged, skipped };
}

interface CliOptions {
  catalogue: string;
  out: string;
  jobs?: number;
  maxSeconds?: number;
}

const usage = 'uso: generate.ts --catalogue RUTA --out CARPETA [--jobs N] [--max-seconds N]';

export function parseArgs(argv: readonly string[]): CliOptions {
  const flags = readFlags(argv, ['catalogue', 'out', 'jobs', 'max-seconds'], usage);
  const positive = (flag: string, value: string | undefined) => {
    if (value === undefined) return undefined;
    if (!/^\d+$/.test(value) || Number(value) < 1 || !Number.isSafeInteger(Number(value))) {
      throw new Error(`valor inválido para ${flag}: ${value}\n${usage}`);
    }
    return Number(value);
  };
  if (!flags.catalogue) throw new Error(`falta --catalogue\n${usage}`);
  if (!flags.out) throw new Error(`falta --out\n${usage}`);
  const options: CliOptions = { catalogue: flags.catalogue, out: flags.out };
  const jobs = positive('--jobs', flags.jobs);
  const maxSeconds = positive('--max-seconds', flags['max-seconds']);
  if (jobs !== undefined) options.jobs = jobs;
  if (maxSeconds !== undefined) options.maxSeconds = maxSeconds;
  return options;
}

async function main() {
  let options: CliOptions;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    console.error(`[samplemusic] ${(error as Error).message}`);
    process.exitCode = 2;
    return;
  }
  try {
    const started = Date.now();
    const { root, written, unchanged, skipped } = await generateSampleMusic(options);
    for (const s of skipped) console.warn(`[samplemusic] tema ${s.id} omitido (${s.reason}): ${s.ubicacion ?? ''}`);
    console.log(
      `[samplemusic] ${written.length} archivos escritos, ${unchanged.length} ya estaban, ` +
        `${skipped.length} temas omitidos en ${((Date.now() - started) / 1000).toFixed(1)} s -> ${root}`,
    );
  } catch (error) {
    console.error(`[samplemusic] no se pudo generar la música de ejemplo: ${(error as Error).message}`);
    process.exitCode = 1;
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  void main();
}
