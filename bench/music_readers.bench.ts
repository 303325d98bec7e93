// The music readers through the headless host, side by side with their peers in one run.
// Run: npx tsx bench/music_readers.bench.ts [--write]
//
//  - scan_music_folder over 1,000 generated tagged files (half MP3, half M4A), against
//    `exiftool -json -fast` on the same folder and against reading the first 64 KB of each file
//    (Node, one file after another);
//  - parse_itunes_library on a generated 50,000-track library, XML and binary, against Python's
//    plistlib loading the same file (timed inside Python, so its start is not counted).
// Our side is the whole call: request, command (for the scan, the tag reader's process started
// and handed every song), the JSON answer back and parsed. Medians of alternating runs after one
// warm-up run; the files are cached in the page cache on both sides.
import { spawn, spawnSync } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, openSync, readdirSync, readSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { invoke } from '../ui/platform/invoke';
import { headlessBinary, releaseHeadlessHost, attachHeadlessHost } from '../ui/platform/testing/headlessHost';
import { encodeSong } from '../tools/samplemusic/encode';
import { median, writeReadmeSection } from './benchReadme';

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const FILES = 1000;
const TRACKS = 50_000;
const cacheRoot = join(import.meta.dirname, '..', 'build', 'bench-music-readers');

function run(command: string, args: string[]): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve() : reject(new Error(`${command} falló: ${stderr}`))));
  });
}

/** 1,000 tagged files of 30 s: two encoded tones, copied with their own tags by ffmpeg. */
async function musicFolder(): Promise<string> {
  const folder = join(cacheRoot, 'music');
  if (existsSync(join(folder, '.complete'))) return folder;
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const base = { id: 0, ubicacion: '', relativePath: '', seconds: 30, frequency: 440, title: null, artist: null };
  const templates = { mp3: join(cacheRoot, 'template.mp3'), m4a: join(cacheRoot, 'template.m4a') };
  await encodeSong({ ...base, format: 'mp3' }, templates.mp3);
  await encodeSong({ ...base, format: 'm4a' }, templates.m4a);
  const jobs = Array.from({ length: FILES }, (_, i) => i);
  const worker = async () => {
    for (let i = jobs.shift(); i !== undefined; i = jobs.shift()) {
      const format = i % 2 === 0 ? 'mp3' : 'm4a';
      const out = join(folder, `tema ${String(i).padStart(4, '0')}.${format}`);
      await run('ffmpeg', [
        '-nostdin', '-hide_banner', '-loglevel', 'error', '-y', '-i', templates[format], '-c', 'copy',
        '-metadata', `title=Tema de prueba número ${i}`, '-metadata', `artist=Intérprete ${i % 37}`,
        '-metadata', `album=Álbum ${i % 11}`, '-metadata', `genre=Género ${i % 5}`,
        ...(format === 'mp3' ? ['-id3v2_version', '3', '-f', 'mp3'] : ['-f', 'ipod']), out,
      ]);
    }
  };
  await Promise.all(Array.from({ length: 4 }, worker));
  writeFileSync(join(folder, '.complete'), '');
  return folder;
}

/** A 50,000-track library with 100 playlists of 500 tracks, written by plistlib as XML and binary. */
function itunesLibraries(): { xml: string; binary: string } {
  const xml = join(cacheRoot, 'library.xml');
  const binary = join(cacheRoot, 'library.plist');
  if (existsSync(xml) && existsSync(binary)) return { xml, binary };
  mkdirSync(cacheRoot, { recursive: true });
  const script = `
import plistlib, sys, datetime, random
random.seed(1)
tracks = {}
for i in range(1, ${TRACKS} + 1):
    tracks[str(i)] = {
        'Track ID': i, 'Name': 'Tema %d' % i, 'Artist': 'Intérprete %d' % (i % 400),
        'Album': 'Álbum %d' % (i % 900), 'Genre': 'Pop', 'Kind': 'MPEG audio file',
        'Size': 4000000 + i, 'Total Time': 180000 + i, 'Track Number': i % 20,
        'Year': 1990 + i % 30, 'Bit Rate': 192, 'Sample Rate': 44100, 'Play Count': i % 9,
        'Date Added': datetime.datetime(2010, 1, 1) + datetime.timedelta(minutes=i * 7),
        'Persistent ID': '%016X' % (i * 7919), 'Track Type': 'File',
        'Location': 'file://localhost/C:/Users/ana/Music/Interprete%%20%d/Tema%%20%d.mp3' % (i % 400, i),
    }
playlists = [{'Name': 'Biblioteca', 'Master': True, 'Playlist ID': 1,
              'Playlist Items': [{'Track ID': i} for i in range(1, ${TRACKS} + 1)]}]
for p in range(100):
    ids = random.sample(range(1, ${TRACKS} + 1), 500)
    playlists.append({'Name': 'Lista %d' % p, 'Playlist ID': p + 2,
                      'Playlist Items': [{'Track ID': i} for i in ids]})
library = {'Major Version': 1, 'Minor Version': 1, 'Tracks': tracks, 'Playlists': playlists}
with open(sys.argv[1], 'wb') as f: plistlib.dump(library, f)
with open(sys.argv[2], 'wb') as f: plistlib.dump(library, f, fmt=plistlib.FMT_BINARY)
`;
  const result = spawnSync('python3', ['-c', script, `${xml}.tmp`, `${binary}.tmp`], { stdio: 'inherit' });
  if (result.status !== 0) throw new Error('python3 no generó la biblioteca');
  renameSync(`${xml}.tmp`, xml);
  renameSync(`${binary}.tmp`, binary);
  return { xml, binary };
}

async function timed(work: () => Promise<unknown> | unknown): Promise<number> {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

function exiftool(folder: string): void {
  const result = spawnSync('exiftool', ['-json', '-fast', '-q', folder], { stdio: ['ignore', 'ignore', 'pipe'], maxBuffer: 1 << 28 });
  if (result.status !== 0) throw new Error(`exiftool falló: ${result.stderr}`);
}

function readHeads(folder: string): void {
  const buffer = Buffer.alloc(64 * 1024);
  for (const name of readdirSync(folder)) {
    if (!/\.(mp3|m4a)$/i.test(name)) continue;
    const fd = openSync(join(folder, name), 'r');
    try {
      readSync(fd, buffer, 0, buffer.length, 0);
    } finally {
      closeSync(fd);
    }
  }
}

/** plistlib's own time to load the file, in ms, measured inside Python. */
function plistlibLoad(file: string): number {
  const script = 'import plistlib,sys,time\nt=time.perf_counter()\nplistlib.load(open(sys.argv[1],"rb"))\nprint((time.perf_counter()-t)*1000)';
  const result = spawnSync('python3', ['-c', script, file], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`plistlib falló: ${result.stderr}`);
  return Number(result.stdout.trim());
}

interface Row {
  name: string;
  ours: number[];
  peers: Record<string, number[]>;
}

async function main(): Promise<void> {
  const folder = await musicFolder();
  const libraries = itunesLibraries();
  const host = await attachHeadlessHost({ dataDir: join(tmpdir(), `kir-readers-bench-${process.pid}`) });
  const rows: Row[] = [];
  try {
    const scan: Row = { name: 'scan_music_folder, 1,000 files', ours: [], peers: { 'exiftool -json -fast': [], 'first 64 KB of each file': [] } };
    for (let i = 0; i <= RUNS; i++) {
      const ours = await timed(async () => {
        const records = await invoke<unknown[]>('scan_music_folder', { path: folder });
        if (records.length !== FILES) throw new Error(`se esperaban ${FILES} archivos, hubo ${records.length}`);
      });
      const tool = await timed(() => exiftool(folder));
      const heads = await timed(() => readHeads(folder));
      if (i === 0) continue; // warm-up
      scan.ours.push(ours);
      scan.peers['exiftool -json -fast'].push(tool);
      scan.peers['first 64 KB of each file'].push(heads);
    }
    rows.push(scan);

    for (const [form, file] of [['XML', libraries.xml], ['binary', libraries.binary]] as const) {
      const row: Row = { name: `parse_itunes_library, ${TRACKS.toLocaleString('en')} tracks, ${form} (${(statSync(file).size / 1e6).toFixed(0)} MB)`, ours: [], peers: { 'plistlib.load': [] } };
      for (let i = 0; i <= RUNS; i++) {
        const ours = await timed(async () => {
          const playlists = await invoke<unknown[]>('parse_itunes_library', { path: file });
          if (playlists.length !== 100) throw new Error(`se esperaban 100 listas, hubo ${playlists.length}`);
        });
        const peer = plistlibLoad(file);
        if (i === 0) continue;
        row.ours.push(ours);
        row.peers['plistlib.load'].push(peer);
      }
      rows.push(row);
    }
  } finally {
    await releaseHeadlessHost(host);
    rmSync(join(tmpdir(), `kir-readers-bench-${process.pid}`), { recursive: true, force: true });
  }

  const result = {
    machine: `${availableParallelism()} cores shared, load average ${loadavg()[0].toFixed(1)} at the end`,
    runs: RUNS,
    rows: rows.map((r) => ({
      name: r.name,
      oursMs: +median(r.ours).toFixed(1),
      peers: Object.entries(r.peers).map(([name, values]) => ({
        name,
        ms: +median(values).toFixed(1),
        ratio: +(median(values) / median(r.ours)).toFixed(2),
      })),
    })),
    headless: headlessBinary(),
    node: process.version,
    exiftool: spawnSync('exiftool', ['-ver'], { encoding: 'utf8' }).stdout.trim(),
    python: spawnSync('python3', ['--version'], { encoding: 'utf8' }).stdout.trim(),
  };
  console.log(JSON.stringify(result, null, 2));
  if (process.argv.includes('--write')) writeReadme(result);
}

const HEADING = '## Music file readers';

function writeReadme(r: {
  machine: string;
  runs: number;
  rows: Array<{ name: string; oursMs: number; peers: Array<{ name: string; ms: number; ratio: number }> }>;
  node: string;
  exiftool: string;
  python: string;
}): void {
  const section = [
    HEADING,
    '',
    'The readers through the headless host, from the call to the parsed answer, against their peers on',
    'the same files in the same run. The folder holds 1,000 generated files of 30 s (half MP3 with ID3v2,',
    'half M4A), each with its own title, artist, album and genre; the scan\'s time includes starting the',
    'tag reader process and handing it every song. The library has 50,000 tracks and 100',
    'playlists of 500 tracks besides the master list, written by plistlib in both forms; plistlib is timed',
    `inside Python (its start not counted). Medians of ${r.runs} alternating runs after one warm-up run, files in`,
    'the page cache. The ratio is the peer\'s time over ours (above 1: we are faster).',
    '',
    '| measure | ours | peer | peer time | ratio |',
    '|---|---|---|---|---|',
    ...r.rows.flatMap((row) => row.peers.map((p) => `| ${row.name} | ${row.oursMs} ms | ${p.name} | ${p.ms} ms | ${p.ratio} |`)),
    '',
    'Aims: the scan 20x faster than exiftool and within 10x of the 64 KB reads (ratio 0.1 or more); the',
    'library parse 4x faster than plistlib.',
    '',
    `Measured with Node ${r.node}, exiftool ${r.exiftool}, ${r.python}, on ${r.machine}.`,
    'To reproduce (the fixtures are generated once into build/bench-music-readers; `BENCH_RUNS` sets the runs):',
    '',
    '```sh',
    'npx tsx bench/music_readers.bench.ts          # prints the numbers',
    'npx tsx bench/music_readers.bench.ts --write  # and puts them here',
    '```',
    '',
  ].join('\n');
  writeReadmeSection(HEADING, section);
}

await main();
