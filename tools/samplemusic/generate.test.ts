import { execFile, execFileSync } from 'node:child_process';
import { mkdtemp, open, readdir, readFile, rm, stat, truncate } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { generateSampleMusic, MANIFEST_NAME, parseArgs } from './generate';

const run = promisify(execFile);

// A tiny catalogue in the downloaded format: one MP3 in a deep folder, one M4A, and one song whose
// location climbs out of the music root.
const fixtureSql = `
CREATE TABLE kir_interpretes (id INTEGER PRIMARY KEY, nombre TEXT);
CREATE TABLE kir_temas (id INTEGER PRIMARY KEY, nombre TEXT, duracion TEXT, ubicacion TEXT, numeracioncarpeta INTEGER,
  info_archivo TEXT, id_idioma INTEGER, id_interprete INTEGER, id_procedencia INTEGER, id_linea1 INTEGER,
  id_linea2 INTEGER, filtroduplicados INTEGER);
INSERT INTO kir_interpretes VALUES (1, 'Ana Núñez'), (2, 'Los de O''Higgins');
INSERT INTO kir_temas VALUES
  (1, 'Canción de prueba', '00:07', 'P12\\M01\\03.mp3', 3, NULL, 1, 1, 12, 1, NULL, 0),
  (2, 'Río lento', '00:09', 'P7\\Los de O''Higgins - Río lento.m4a', 1, NULL, 1, 2, 7, 1, NULL, 0),
  (3, 'Fuga', '00:05', 'P7\\..\\..\\fuera.mp3', 2, NULL, 1, 1, 7, 1, NULL, 0);
`;

interface Probe {
  format: { format_name: string; duration: string; tags?: Record<string, string> };
  streams: Array<{ codec_name: string; channels: number }>;
}

async function probe(file: string): Promise<Probe> {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-show_entries', 'format=format_name,duration:format_tags=title,artist:stream=codec_name,channels', '-of', 'json', file]);
  return JSON.parse(stdout) as Probe;
}

/** The loudest sample of a file, in dB below full scale, as ffmpeg measures it. */
async function peakDb(file: string): Promise<number> {
  const { stderr } = await run('ffmpeg', ['-nostdin', '-hide_banner', '-i', file, '-af', 'volumedetect', '-f', 'null', '-']);
  return Number(/max_volume: (-?[\d.]+) dB/.exec(stderr)?.[1]);
}

async function firstBytes(file: string, count: number): Promise<Buffer> {
  const handle = await open(file, 'r');
  try {
    const buffer = Buffer.alloc(count);
    await handle.read(buffer, 0, count, 0);
    return buffer;
  } finally {
    await handle.close();
  }
}

/** Every file below a folder, as paths relative to it. */
async function listFiles(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries
    .filter((e) => e.isFile())
    .map((e) => relative(folder, join(e.parentPath ?? e.path, e.name)))
    .sort();
}

let dir: string;
let catalogue: string;
let root: string;

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), 'kir-samplemusic-'));
  catalogue = join(dir, 'catalogo.db');
  execFileSync('sqlite3', ['-bail', catalogue], { input: fixtureSql });
  // The root sits two levels down, so that the climbing location would land inside the temporary folder.
  root = join(dir, 'a', 'musica');
});

afterAll(async () => {
  await rm(dir, { recursive: true, force: true });
});

describe('generateSampleMusic', () => {
  const mp3 = () => join(root, 'P12', 'M01', '03.mp3');
  const m4a = () => join(root, 'P7', "Los de O'Higgins - Río lento.m4a");

  it('writes a tagged MP3 and M4A at each location and skips the one that leaves the root', async () => {
    const result = await generateSampleMusic({ catalogue, out: root, jobs: 2 });

    expect(result.root).toBe(resolve(root));
    expect(result.written).toEqual([mp3(), m4a()].sort());
    expect(result.unchanged).toEqual([]);
    expect(result.skipped).toEqual([{ id: 3, ubicacion: 'P7\\..\\..\\fuera.mp3', reason: "ubicación con '..', fuera de la carpeta raíz" }]);
    // Nothing else anywhere in the temporary folder: no song outside the root, no partial file left.
    expect(await listFiles(dir)).toEqual(['a/musica/.kir-samplemusic.json', "a/musica/P12/M01/03.mp3", "a/musica/P7/Los de O'Higgins - Río lento.m4a", 'catalogo.db'].sort());

    expect((await firstBytes(mp3(), 3)).toString('latin1')).toBe('ID3');
    expect((await firstBytes(m4a(), 8)).subarray(4).toString('latin1')).toBe('ftyp');

    const cases = [
      { file: mp3(), format: 'mp3', codec: 'mp3', seconds: 7, title: 'Canción de prueba', artist: 'Ana Núñez' },
      { file: m4a(), format: 'mov,mp4,m4a,3gp,3g2,mj2', codec: 'aac', seconds: 9, title: 'Río lento', artist: "Los de O'Higgins" },
    ];
    for (const c of cases) {
      const info = await probe(c.file);
      expect(info.format.format_name, c.file).toBe(c.format);
      expect(info.streams.map((s) => [s.codec_name, s.channels])).toEqual([[c.codec, 1]]);
      expect(Math.abs(Number(info.format.duration) - c.seconds)).toBeLessThan(0.2);
      expect(info.format.tags).toMatchObject({ title: c.title, artist: c.artist });
      // Quiet, but clearly there.
      const peak = await peakDb(c.file);
      expect(peak).toBeLessThan(-15);
      expect(peak).toBeGreaterThan(-30);
      // Low bit rate: about 6 kB a second.
      expect((await stat(c.file)).size).toBeLessThan(c.seconds * 8000 + 16_000);
    }
  });

  it('writes nothing the second time, and only what changed after that', async () => {
    const times = async () => Promise.all([mp3(), m4a(), join(root, MANIFEST_NAME)].map(async (f) => (await stat(f)).mtimeMs));
    const before = await times();
    const manifest = await readFile(join(root, MANIFEST_NAME), 'utf8');

    const again = await generateSampleMusic({ catalogue, out: root });
    expect(again.written).toEqual([]);
    expect(again.unchanged.sort()).toEqual([mp3(), m4a()].sort());
    expect(await times()).toEqual(before);
    expect(await readFile(join(root, MANIFEST_NAME), 'utf8')).toBe(manifest);

    // A file of the wrong size is written again; so is a song whose duration changed.
    await truncate(mp3(), 1000);
    execFileSync('sqlite3', [catalogue, "UPDATE kir_temas SET duracion = '00:04' WHERE id = 2"]);
    const mended = await generateSampleMusic({ catalogue, out: root });
    expect(mended.written).toEqual([mp3(), m4a()].sort());
    expect(Math.abs(Number((await probe(m4a())).format.duration) - 4)).toBeLessThan(0.2);
    expect((await firstBytes(mp3(), 3)).toString('latin1')).toBe('ID3');

    // The command itself, with nothing left to do.
    const { stdout } = await run('npx', ['tsx', 'tools/samplemusic/generate.ts', '--catalogue', catalogue, '--out', root], { cwd: resolve(__dirname, '../..') });
    expect(stdout).toMatch(/\[samplemusic\] 0 archivos escritos, 2 ya estaban, 1 temas omitidos/);
  });

  it('fails, writing nothing, for a catalogue that cannot be read', async () => {
    const out = join(dir, 'nada');
    await expect(generateSampleMusic({ catalogue: join(dir, 'no-existe.db'), out })).rejects.toThrow(/no se puede leer el catálogo/);
    await expect(stat(out)).rejects.toThrow();
  });
});

describe('parseArgs', () => {
  it.each([
    [['--catalogue', 'c.db', '--out', 'm'], { catalogue: 'c.db', out: 'm' }],
    [['--catalogue=c.db', '--out=m', '--jobs', '3', '--max-seconds=30'], { catalogue: 'c.db', out: 'm', jobs: 3, maxSeconds: 30 }],
  ])('%j', (argv, expected) => {
    expect(parseArgs(argv)).toEqual(expected);
  });

  it.each([
    [['--out', 'm'], /falta --catalogue/],
    [['--catalogue', 'c.db'], /falta --out/],
    [['--catalogue', 'c.db', '--out', 'm', '--jobs', '0'], /valor inválido para --jobs/],
    [['--catalogue', 'c.db', '--out'], /falta el valor de --out/],
    [['--catalogue', 'c.db', '--out', 'm', '--size', 'small'], /opción desconocida: --size/],
  ])('%j is refused', (argv, message) => {
    expect(() => parseArgs(argv)).toThrow(message);
  });
});
