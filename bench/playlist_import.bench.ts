// The iTunes playlist import end to end through the headless host: the library reader, every file
// check and every database write, on a generated library of 5,000 tracks and 200 playlists whose
// 5,000 small files are on disk, into the migrated small sample catalogue. Side by side in one
// run with the same work done by a Python script (plistlib, os.path.exists, sqlite3 with one
// transaction per playlist) on a copy of the same database.
// Run: npx tsx bench/playlist_import.bench.ts [--write]
// Each run starts from a fresh copy of the database, copied before the clock starts.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { closeDb, getDb } from '../ui/db';
import { importItunesPlaylists } from '../ui/personal/playlists/itunesImport';
import type { ItunesPlaylist } from '../ui/personal/playlists/types';
import { itunesLibraryXml, nativeMusicFolder, type LibraryPlaylist, type LibraryTrack } from '../ui/personal/playlists/testSupport';
import { writeTestSong } from '../ui/personal/testSupport';
import { invoke } from '../ui/platform/invoke';
import { attachSessionsHost } from '../ui/sessions/data/testSupport';
import { median, writeReadmeSection } from './benchReadme';

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const TRACKS = 5000;
const PLAYLISTS = 200;
const PER_PLAYLIST = 50;

/** 5,000 copies of one short MP3, and a library naming each of them, 200 playlists of 50. */
async function fixtures(music: string): Promise<string> {
  const template = join(music, 'template.mp3');
  await writeTestSong(template, { seconds: 1 });
  const tracks: LibraryTrack[] = [];
  for (let i = 1; i <= TRACKS; i++) {
    const folder = join(music, `Intérprete ${i % 50}`);
    if (i <= 50) mkdirSync(folder, { recursive: true });
    const path = join(folder, `Tema número ${i}.mp3`);
    copyFileSync(template, path);
    const day = new Date(Date.UTC(2010, 0, 1) + i * 36e5 * 7).toISOString().replace(/\.\d{3}Z$/, 'Z');
    tracks.push({ id: i, name: `Tema ${i}`, artist: `Intérprete ${i % 50}`, totalTimeMs: 180_000 + i, path, dateAdded: day });
  }
  // Each track in one playlist of its own block, and every playlist with 25 more spread over the library.
  let seed = 7;
  const random = () => (seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) / 2 ** 31;
  const playlists: LibraryPlaylist[] = [{ name: 'Biblioteca', master: true, trackIds: tracks.map((t) => t.id) }];
  const block = TRACKS / PLAYLISTS;
  for (let p = 0; p < PLAYLISTS; p++) {
    const ids = Array.from({ length: block }, (_, k) => p * block + k + 1);
    while (ids.length < PER_PLAYLIST) ids.push(1 + Math.floor(random() * TRACKS));
    playlists.push({ name: `Lista ${p + 1}`, trackIds: ids });
  }
  const xml = join(music, 'Biblioteca.xml');
  writeFileSync(xml, itunesLibraryXml(tracks, playlists));
  return xml;
}

const PYTHON_PEER = `
import os, plistlib, sqlite3, sys, time, uuid
from urllib.parse import unquote
t = time.perf_counter()
library = plistlib.load(open(sys.argv[1], 'rb'))
tracks = {v['Track ID']: v for v in library['Tracks'].values()}
db = sqlite3.connect(sys.argv[2], isolation_level=None)
db.execute('PRAGMA foreign_keys=ON')
cur = db.cursor()
cur.execute("INSERT INTO personal_collections (nombre, ruta_carpeta, fecha_importacion, uuid) VALUES ('iTunes', '::itunes::', '2026', ?)", (str(uuid.uuid4()),))
collection = cur.lastrowid
items, exists = {}, {}
for playlist in library['Playlists']:
    if playlist.get('Master'): continue
    entries = [tracks[i['Track ID']] for i in playlist.get('Playlist Items', [])]
    cur.execute('BEGIN')
    rows = []
    for track in entries:
        path = unquote(track['Location'][len('file://'):])
        if path not in exists: exists[path] = os.path.exists(path)
        if not exists[path]: continue
        if path not in items:
            found = cur.execute('SELECT MIN(id) FROM personal_items WHERE ruta_archivo = ?', (path,)).fetchone()[0]
            if found is None:
                cur.execute("INSERT INTO personal_items (collection_id, nombre, artista, duracion, duracion_segundos, ruta_archivo, tipo, created_at, uuid) VALUES (?, ?, ?, ?, ?, ?, 'mp3', '2026', ?)",
                            (collection, os.path.splitext(os.path.basename(path))[0], track.get('Artist'), '03:00', round(track['Total Time'] / 1000), path, str(uuid.uuid4())))
                found = cur.lastrowid
            items[path] = found
        rows.append((items[path], track))
    sid = cur.execute('SELECT COALESCE(MAX(id), 0) + 1 FROM kir_clases').fetchone()[0]
    cur.execute("INSERT INTO kir_clases (id, nombre, fechaclase, id_tipoclase, id_tematica, comentario, papelera, backup, sincro, id_origen, sdoc, es_itunes) VALUES (?, ?, '2020-01-01 00:00:00', 0, 0, '', 0, 0, 0, 0, 0, 1)", (sid, playlist['Name']))
    for orden, (item, track) in enumerate(rows, 1):
        cur.execute("INSERT INTO personal_temasclases (id_clase, id_personal_item, orden, nombre, artista, duracion, ruta_archivo, alias_ejercicio) VALUES (?, ?, ?, ?, ?, '03:00', ?, 'iTunes')",
                    (sid, item, orden, track['Name'], track.get('Artist'), track['Location']))
    cur.execute('COMMIT')
print((time.perf_counter() - t) * 1000)
`;

function pythonPeer(xml: string, db: string): number {
  const result = spawnSync('python3', ['-c', PYTHON_PEER, xml, db], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`python3 falló: ${result.stderr}`);
  return Number(result.stdout.trim());
}

async function main(): Promise<void> {
  const music = nativeMusicFolder('kir-bench-import-');
  const env = await attachSessionsHost();
  const ours: number[] = [];
  const peer: number[] = [];
  let summary = { playlistsOK: 0, temasOK: 0, temasNoEncontrados: 0 };
  let sessions = 0;
  try {
    const xml = await fixtures(music);
    const peerDb = join(tmpdir(), `kir-bench-import-peer-${process.pid}.db`);
    for (let i = 0; i <= RUNS; i++) {
      await env.reset();
      const start = performance.now();
      const playlists = await invoke<ItunesPlaylist[]>('parse_itunes_library', { path: xml });
      summary = await importItunesPlaylists(xml, playlists, null);
      const elapsed = performance.now() - start;
      const rows = await (await getDb()).select<{ n: number }>('SELECT COUNT(*) AS n FROM personal_temasclases');
      sessions = summary.playlistsOK;
      if (summary.temasOK !== PLAYLISTS * PER_PLAYLIST || rows[0].n !== summary.temasOK) {
        throw new Error(`importación incompleta: ${JSON.stringify(summary)}, ${rows[0].n} filas`);
      }
      await closeDb();
      copyFileSync(join(env.counted.host.dataDir, '..', 'sample-catalogue.db'), peerDb);
      const theirs = pythonPeer(xml, peerDb);
      rmSync(peerDb, { force: true });
      if (i === 0) continue; // warm-up
      ours.push(elapsed);
      peer.push(theirs);
    }
  } finally {
    await env.release();
    rmSync(music, { recursive: true, force: true });
  }
  const result = {
    machine: `${availableParallelism()} cores shared, load average ${loadavg()[0].toFixed(1)} at the end`,
    runs: RUNS,
    summary,
    sessions,
    oursMs: Math.round(median(ours)),
    peerMs: Math.round(median(peer)),
    node: process.version,
    python: spawnSync('python3', ['--version'], { encoding: 'utf8' }).stdout.trim(),
  };
  console.log(JSON.stringify(result, null, 2));
  if (process.argv.includes('--write')) writeReadme(result);
}

const HEADING = '## iTunes playlist import';

function writeReadme(r: {
  machine: string;
  runs: number;
  summary: { playlistsOK: number; temasOK: number };
  oursMs: number;
  peerMs: number;
  node: string;
  python: string;
}): void {
  const section = [
    HEADING,
    '',
    'The iTunes import end to end through the headless host, from the call of `parse_itunes_library` to',
    "`importItunesPlaylists`' summary: the reader, one file check per track and every database write",
    `(5,000 new songs, ${r.summary.playlistsOK} sessions, ${r.summary.temasOK.toLocaleString('en')} session rows, the totals and the copy of the library`,
    'file). The library has 5,000 tracks (all their files on disk, 5,000 copies of one short MP3) and',
    '200 playlists of 50 tracks; the database is the migrated small sample catalogue, a fresh copy before',
    'each run. The peer is a Python script doing the same work (plistlib, os.path.exists, sqlite3 with one',
    `transaction per playlist), timed inside Python. Ours commits once per batch of about 1,000 rows (some`,
    `fifteen commits here): each commit waits for the disk, which costs more than its statements. Medians of ${r.runs}`,
    'alternating runs after one warm-up run.',
    '',
    '| side | median |',
    '|---|---|',
    `| ours (reader, file checks, writes) | ${r.oursMs} ms |`,
    `| Python peer | ${r.peerMs} ms |`,
    `| ratio ours / peer | ${(r.oursMs / r.peerMs).toFixed(2)} |`,
    '',
    'Aim: under 3 s.',
    '',
    `Measured with Node ${r.node}, ${r.python}, on ${r.machine}. To reproduce (build the headless host first;`,
    '`BENCH_RUNS` sets the number of runs; the files are written under the home folder or /home, where the',
    'library reader keeps paths as they are):',
    '',
    '```sh',
    'npx tsx bench/playlist_import.bench.ts          # prints the numbers',
    'npx tsx bench/playlist_import.bench.ts --write  # and puts them here',
    '```',
    '',
  ].join('\n');
  writeReadmeSection(HEADING, section);
}

await main();
