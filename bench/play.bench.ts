// Play request to sound in the real program for a song of about 10 MB: from the click on a row's
// play button in the music list to the audio's "playing" event and to its first "timeupdate"
// past 0, on the large sample catalogue under Xvfb through WebKitWebDriver. Each run plays another
// row, whose song file is a copy of one generated 10 MB MP3 of the sample music (a steady tone,
// as tools/samplemusic writes them). Along the way the page notes when the host's channel was
// called and answered, when bulk bodies were fetched and read or taken, when the Blob URL was made and when
// the audio element was told to play, loaded its metadata and could play: where the time goes.
//   npx tsx bench/play.bench.ts [--write]
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { encodeSong } from '../tools/samplemusic/encode';
import { locationPath } from '../tools/samplemusic/songs';
import { median, writeReadmeSection } from './benchReadme';
import { largeCatalogueProfile, loadNote, startApp, waitForWholeList, writeTableRow } from './appBench';

const runs = Number(process.env.BENCH_RUNS ?? 7);
/** 48 kbit/s mono (the sample music's rate): about 10 MB in this many seconds. */
const SONG_SECONDS = 1700;

const profile = await largeCatalogueProfile();
const song = join(profile.profileDir, 'cancion-larga.mp3');
await encodeSong(
  { id: 0, ubicacion: '', relativePath: '', format: 'mp3', seconds: SONG_SECONDS, frequency: 440, title: 'Canción larga', artist: 'Banco de pruebas' },
  song,
);
const songMb = statSync(song).size / 1e6;
const loadBefore = loadNote();

const app = await startApp({ profileDir: profile.profileDir });
const { browser } = app;
await waitForWholeList(app);

// Rows of different songs, each song's file the 10 MB copy.
const links = await browser.execute(() =>
  [...document.querySelectorAll('[data-testid="music-row"]')].map((r) => Number((r as HTMLElement).dataset.link)),
);
const db = join(profile.dataDir, 'app.db');
const chosen: number[] = [];
const seen = new Set<string>();
for (const link of links) {
  if (chosen.length > runs) break;
  const ubicacion = execFileSync(
    'sqlite3',
    [db, `SELECT t.ubicacion FROM kir_temasejercicios_esp l JOIN kir_temas t ON t.id = l.id_tema WHERE l.id = ${link}`],
    { encoding: 'utf8' },
  ).trim();
  const place = locationPath(ubicacion);
  if (!('path' in place) || place.format !== 'mp3' || seen.has(place.path)) continue;
  seen.add(place.path);
  const file = join(profile.musicRoot, place.path);
  mkdirSync(dirname(file), { recursive: true });
  copyFileSync(song, file);
  chosen.push(link);
}
if (chosen.length < runs + 1) throw new Error(`solo ${chosen.length} filas con canciones MP3 distintas a la vista`);

// Notes, in the page, the moments along the way (performance.now()).
await browser.execute(() => {
  const w = window as unknown as { benchMarks: Array<[string, number]>; fetch: typeof fetch };
  w.benchMarks = [];
  const mark = (name: string) => w.benchMarks.push([name, performance.now()]);
  const host = window.kirHost as unknown as { post: (c: string, p: unknown) => Promise<unknown> } | undefined;
  if (host) {
    const post = host.post.bind(host);
    try {
      host.post = (c: string, p: unknown) => {
        mark(`canal ${c} ${(p as { path?: string } | null)?.path !== undefined ? '(archivo)' : ''}`.trim());
        return post(c, p)
          .finally(() => mark(`respuesta ${c}`))
          .then((answer) => {
            // A large answer mapped into the page is taken by the transport: its moment is noted.
            type Bulk = { kind: string; fetch: () => Promise<Response>; take?: () => ArrayBuffer | null };
            const key = Symbol.for('kir.bulk');
            const bulk = (answer as Record<symbol, Bulk | undefined> | null)?.[key];
            if (!bulk?.take) return answer;
            const take = bulk.take;
            return {
              [key]: {
                ...bulk,
                take: () => {
                  const buffer = take();
                  mark(`cuerpo tomado (${((buffer?.byteLength ?? 0) / 1e6).toFixed(1)} MB)`);
                  return buffer;
                },
              },
            };
          });
      };
    } catch {
      // A channel that cannot be wrapped: its moments are not noted.
    }
  }
  const fetchOf = w.fetch.bind(window);
  w.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    mark('fetch de un cuerpo');
    return fetchOf(input, init).then((r) => (mark('fetch respondido'), r));
  };
  const arrayBuffer = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = function (this: Response) {
    return arrayBuffer.call(this).then((b) => (mark(`cuerpo leído (${(b.byteLength / 1e6).toFixed(1)} MB)`), b));
  };
  const createObjectURL = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (o: Blob | MediaSource) => (mark('Blob URL'), createObjectURL(o));
  // Only the song's own events count: an audio let go of is given a silent source of the audio
  // library's, whose loading fires the same events.
  const watch = (audio: HTMLMediaElement) => {
    const song = () => audio.currentSrc.startsWith('blob:');
    for (const name of ['loadstart', 'loadedmetadata', 'canplay', 'playing', 'error']) {
      audio.addEventListener(name, () => song() && mark(name));
    }
    audio.addEventListener('timeupdate', () => {
      if (song() && audio.currentTime > 0) mark('timeupdate');
    });
  };
  // Watched from the moment a source is set on it (the audio library sets one on each of its
  // elements before it loads).
  const source = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src')!;
  const watched = new WeakSet<HTMLMediaElement>();
  Object.defineProperty(HTMLMediaElement.prototype, 'src', {
    ...source,
    set(this: HTMLMediaElement, value: string) {
      if (!watched.has(this)) {
        watched.add(this);
        watch(this);
      }
      source.set!.call(this, value);
    },
  });
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
    mark('play() del audio');
    return play.call(this);
  };
});

interface PlayRun {
  playing: number;
  timeupdate: number;
  marks: Array<[string, number]>;
}

const played: PlayRun[] = [];
for (let i = 0; i <= runs; i++) {
  // Stop what played before with the player's Stop, as a user would, and let its fade end; the
  // next run plays another row.
  await browser.execute(() => (document.querySelector('[data-testid="player-bar"] button[title="Stop"]') as HTMLButtonElement | null)?.click());
  await browser.pause(1500);
  const run = await browser.executeAsync((link: number, done: (r: PlayRun) => void) => {
    const w = window as unknown as { benchMarks: Array<[string, number]> };
    w.benchMarks.length = 0;
    const button = document.querySelector(`[data-testid="music-row"][data-link="${link}"] [data-testid="music-play"]`) as HTMLButtonElement;
    const start = performance.now();
    button.click();
    const at = (name: string) => w.benchMarks.find(([n]) => n === name)?.[1];
    const check = () => {
      const playing = at('playing');
      const update = at('timeupdate');
      if ((playing !== undefined && update !== undefined) || performance.now() - start > 20000) {
        done({
          playing: playing === undefined ? -1 : playing - start,
          timeupdate: update === undefined ? -1 : update - start,
          // The first moment of each name, from the click.
          marks: w.benchMarks
            .filter(([n], index) => w.benchMarks.findIndex(([m]) => m === n) === index)
            .map(([n, t]) => [n, t - start] as [string, number]),
        });
      } else setTimeout(check, 5);
    };
    check();
  }, chosen[i]);
  // The first play warms the page's code paths: not counted.
  if (i > 0) played.push(run);
}
await app.stop();
const loadAfter = loadNote();

const ms = (v: number) => `${v.toFixed(0)} ms`;
// A run whose audio never played within 20 s counts apart, not in the medians.
const sounded = played.filter((r) => r.playing >= 0 && r.timeupdate >= 0);
const silent = played.length - sounded.length;
const playing = sounded.length ? median(sounded.map((r) => r.playing)) : NaN;
const timeupdate = sounded.length ? median(sounded.map((r) => r.timeupdate)) : NaN;
const stepAt = (run: PlayRun, name: string) => run.marks.find(([m]) => m === name)?.[1] ?? NaN;
const steps = [...new Set(played.flatMap((r) => r.marks.map(([n]) => n)))]
  .map((name) => ({ name, at: median(played.map((r) => stepAt(r, name)).filter((v) => !Number.isNaN(v))) }))
  .sort((a, b) => a.at - b.at);
const section = [
  '## Play request to sound in the program',
  '',
  `The real program under Xvfb (WebKitWebDriver), large sample catalogue, whole list shown; a song of`,
  `${songMb.toFixed(1)} MB (a generated MP3 of the sample music, 48 kbit/s mono, ${SONG_SECONDS} s), its file in the`,
  'page cache. From the click on a row\'s play button to the audio element\'s "playing" event and to',
  'its first "timeupdate" past 0. Each run plays another row (a copy of the same file); medians of',
  `${runs} runs after one warm-up play` +
    (silent ? `; in ${silent} of ${runs} runs the audio was not playing 20 s after the click, and those runs are left out of the two first medians.` : '.'),
  '',
  '| measure | median | aim |',
  '|---|---|---|',
  `| click to "playing" | ${ms(playing)} | under 150 ms |`,
  `| click to the first "timeupdate" past 0 | ${ms(timeupdate)} | - |`,
  '',
  'Where the time goes: the first moment of each step after the click (medians, ms).',
  '',
  '| step | after the click |',
  '|---|---|',
  ...steps.map((step) => `| ${step.name} | ${step.at.toFixed(0)} |`),
  '',
  `Load average (1 / 5 / 15 min) ${loadBefore} before, ${loadAfter} after, on 8 cores.`,
  'To reproduce (builds nothing: run the test command or `scripts/build.sh` first; `BENCH_RUNS` sets',
  'the runs):',
  '',
  '```sh',
  'npx tsx bench/play.bench.ts          # prints the numbers',
  'npx tsx bench/play.bench.ts --write  # and puts them here',
  '```',
  '',
].join('\n');
console.log(section);
console.log(JSON.stringify(played.map((r) => r.marks.map(([n, t]) => `${n}:${t.toFixed(0)}`).join(' ')), null, 1));
console.log('playing', played.map((r) => r.playing.toFixed(0)).join(' '), '| timeupdate', played.map((r) => r.timeupdate.toFixed(0)).join(' '));
if (process.argv.includes('--write')) {
  writeReadmeSection('## Play request to sound in the program', section);
  writeTableRow('play request', {
    command: '`npx tsx bench/play.bench.ts`',
    thisRun: `${ms(playing)} to "playing"${silent ? ` (${silent} of ${runs} did not play)` : ''} (load ${loadAfter})`,
  });
}
