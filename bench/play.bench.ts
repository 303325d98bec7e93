// Play request to sound in the real program for a song of about 10 MB: from the click on a row's
// play button in the music list to the audio's "playing" event and to its first "timeupdate"
// past 0, on the large sample catalogue under Xvfb through WebKitWebDriver. Then the next song of
// the queue (the list played from), a 10 MB song too: from the click on the player bar's
// "Siguiente" while a song plays, and from the end of a short song in continuous play, to the new
// audio's "playing" event. Each run plays another row, whose song file is a copy of one generated
// 10 MB MP3 of the sample music (a steady tone, as tools/samplemusic writes them). Along the way the page notes when the host's channel was
// called and answered, when bulk bodies were fetched and read or taken, when the Blob URL was made and when
// the audio element was told to play, loaded its metadata and could play: where the time goes.
//   npx tsx bench/play.bench.ts [--write]
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { encodeSong } from '../tools/samplemusic/encode';
import { locationPath } from '../tools/samplemusic/songs';
import { median, writeReadmeSection } from './benchReadme';
import { browserPid, largeCatalogueProfile, loadNote, startApp, waitForWholeList, writeTableRow } from './appBench';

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
/** Where the song of a row's link lies under the music root. */
const placeOf = (link: number) =>
  locationPath(
    execFileSync(
      'sqlite3',
      [db, `SELECT t.ubicacion FROM kir_temasejercicios_esp l JOIN kir_temas t ON t.id = l.id_tema WHERE l.id = ${link}`],
      { encoding: 'utf8' },
    ).trim(),
  );
const chosen: number[] = [];
const seen = new Set<string>();
for (const link of links) {
  if (chosen.length > runs) break;
  const place = placeOf(link);
  if (!('path' in place) || place.format !== 'mp3' || seen.has(place.path)) continue;
  seen.add(place.path);
  const file = join(profile.musicRoot, place.path);
  mkdirSync(dirname(file), { recursive: true });
  copyFileSync(song, file);
  chosen.push(link);
}
if (chosen.length < runs + 1) throw new Error(`solo ${chosen.length} filas con canciones MP3 distintas a la vista`);

// For the queue: a row and the row after it in the list (the queue's next entry), each an MP3 of
// its own, neither played above. The first's file is the 10 MB copy for "Siguiente" and a short
// song for continuous play; the second's is always the 10 MB copy.
// The queue starts at the first row of the song played: a song on an earlier row too is left out.
const places = links.map(placeOf);
const pairs: Array<{ first: number; firstFile: string }> = [];
for (let k = 0; k + 1 < links.length && pairs.length <= runs; k++) {
  const [first, second] = [places[k], places[k + 1]];
  if (!('path' in first) || !('path' in second) || first.format !== 'mp3' || second.format !== 'mp3') continue;
  if (seen.has(first.path) || seen.has(second.path) || first.path === second.path) continue;
  if (places.slice(0, k).some((place) => 'path' in place && place.path === first.path)) continue;
  seen.add(first.path);
  seen.add(second.path);
  for (const place of [first.path, second.path]) {
    const file = join(profile.musicRoot, place);
    mkdirSync(dirname(file), { recursive: true });
    copyFileSync(song, file);
  }
  pairs.push({ first: links[k], firstFile: join(profile.musicRoot, first.path) });
  k += 1;
}
if (pairs.length === 0) throw new Error('ningún par de filas seguidas con canciones MP3 distintas a la vista');
/** A short song for the first of each pair in continuous play: it ends soon after the next was read ahead. */
const SHORT_SECONDS = 8;
const shortSong = join(profile.profileDir, 'cancion-corta.mp3');
await encodeSong(
  { id: 0, ubicacion: '', relativePath: '', format: 'mp3', seconds: SHORT_SECONDS, frequency: 660, title: 'Canción corta', artist: 'Banco de pruebas' },
  shortSong,
);

// Notes, in the page, the moments along the way (performance.now()).
await browser.execute(() => {
  const w = window as unknown as { benchMarks: Array<[string, number]>; fetch: typeof fetch; Blob: typeof Blob };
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
  // The song's bytes copied into the Blob the audio plays from.
  const BlobOf = window.Blob;
  w.Blob = class extends BlobOf {
    constructor(parts?: BlobPart[], options?: BlobPropertyBag) {
      mark('Blob nuevo');
      super(parts, options);
      mark('Blob hecho');
    }
  };
  const createObjectURL = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (o: Blob | MediaSource) => (mark('Blob URL'), createObjectURL(o));
  // The song that gives way is let go at the end of its stop fade.
  const revokeObjectURL = URL.revokeObjectURL.bind(URL);
  URL.revokeObjectURL = (url: string) => (mark('Blob URL liberada'), revokeObjectURL(url));
  // Only the song's own events count: an audio let go of is given a silent source of the audio
  // library's, whose loading fires the same events.
  const watch = (audio: HTMLMediaElement) => {
    const song = () => audio.currentSrc.startsWith('blob:');
    for (const name of ['loadstart', 'loadedmetadata', 'canplay', 'playing', 'ended', 'error']) {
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

// The program's process: what it reads from files shows in its read count.
const programPid = browserPid(app);
const bytesRead = () => Number(/^rchar: (\d+)$/m.exec(readFileSync(`/proc/${programPid}/io`, 'utf8'))?.[1] ?? NaN);

interface PlayRun {
  /** Bytes the program read from files meanwhile (the song's, read on demand). */
  readMb?: number;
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
  const readBefore = bytesRead();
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
  run.readMb = (bytesRead() - readBefore) / 1e6;
  // The first play warms the page's code paths: not counted.
  if (i > 0) played.push(run);
}

interface NextRun {
  /** From the click on "Siguiente" (or the end of the song before) to the new audio's "playing". */
  playing: number;
  /** From the release of the song that gave way (the end of its stop fade) to "playing". */
  afterFade: number;
  /** Bytes the program read from files meanwhile: about the song's size when it read it again. */
  readMb: number;
  marks: Array<[string, number]>;
}
const clickBar = (title: string) =>
  browser.execute((name: string) => (document.querySelector(`[data-testid="player-bar"] button[title="${name}"]`) as HTMLButtonElement | null)?.click(), title);

/** Plays a row (its queue is the list) and waits for its audio's "playing". */
const playRow = (link: number) =>
  browser.executeAsync((link: number, done: (ok: boolean) => void) => {
    const w = window as unknown as { benchMarks: Array<[string, number]> };
    w.benchMarks.length = 0;
    const started = performance.now();
    (document.querySelector(`[data-testid="music-row"][data-link="${link}"] [data-testid="music-play"]`) as HTMLButtonElement).click();
    const check = () => {
      if (w.benchMarks.some(([n]) => n === 'playing')) done(true);
      else if (performance.now() - started > 20000) done(false);
      else setTimeout(check, 2);
    };
    check();
  }, link);

/**
 * With `press`, clicks "Siguiente"; without, waits for the end of the song that plays. Measures from
 * that moment to the next audio's "playing".
 */
const nextSong = (press: boolean) =>
  browser.executeAsync((press: boolean, done: (r: Omit<NextRun, 'readMb'>) => void) => {
    const w = window as unknown as { benchMarks: Array<[string, number]> };
    const started = performance.now();
    const firstPlaying = w.benchMarks.find(([n]) => n === 'playing')?.[1] ?? 0;
    let from: number | undefined;
    if (press) {
      from = performance.now();
      (document.querySelector('[data-testid="player-bar"] button[title="Siguiente"]') as HTMLButtonElement).click();
    }
    const check = () => {
      const marks = w.benchMarks;
      from ??= marks.find(([n, t]) => n === 'ended' && t > firstPlaying)?.[1];
      const next = from === undefined ? undefined : marks.find(([n, t]) => n === 'playing' && t > from!)?.[1];
      if (next === undefined && performance.now() - started < 20000) {
        setTimeout(check, 2);
        return;
      }
      const since = marks.filter(([, t]) => from !== undefined && t >= from);
      const released = since.find(([n]) => n === 'Blob URL liberada')?.[1];
      done({
        playing: next === undefined || from === undefined ? -1 : next - from,
        afterFade: next === undefined || released === undefined ? -1 : next - released,
        marks: since
          .filter(([n], index) => since.findIndex(([m]) => m === n) === index)
          .map(([n, t]) => [n, t - from!] as [string, number]),
      });
    };
    check();
  }, press);

// "Siguiente" 5 s into a song: time enough for the next one to have been read ahead (from 2 s on).
// In continuous play the short song is waited for as long before its end is.
const PLAY_FOR_MS = 5000;
const siguiente: NextRun[] = [];
const continuous: NextRun[] = [];
for (const [measure, list] of [['siguiente', siguiente], ['continua', continuous]] as const) {
  if (measure === 'continua') {
    for (const pair of pairs) copyFileSync(shortSong, pair.firstFile);
    await clickBar('Reproducción continua');
  }
  for (let i = 0; i <= runs; i++) {
    await clickBar('Stop');
    await browser.pause(1500);
    if (!(await playRow(pairs[i % pairs.length].first))) throw new Error('la primera canción no sonó');
    await browser.pause(PLAY_FOR_MS);
    const before = bytesRead();
    const run = await nextSong(measure === 'siguiente');
    const readMb = (bytesRead() - before) / 1e6;
    if (i > 0) list.push({ ...run, readMb });
  }
}
await clickBar('Reproducción continua');
await clickBar('Stop');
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
const nextRows = (label: string, list: NextRun[], fromWhat: string) => {
  const done = list.filter((r) => r.playing >= 0);
  const missed = list.length - done.length;
  const readAgain = done.filter((r) => r.readMb > songMb / 2).length;
  return [
    `| ${label}: ${fromWhat} to "playing" | ${done.length ? ms(median(done.map((r) => r.playing))) : '-'}` +
      `${missed ? ` (${missed} of ${list.length} did not play)` : ''}${readAgain ? ` (${readAgain} read the file again)` : ''} | under 100 ms |`,
  ];
};
const nextPlaying = (list: NextRun[]) => {
  const done = list.filter((r) => r.playing >= 0);
  return done.length ? median(done.map((r) => r.playing)) : NaN;
};
const afterFade = siguiente.filter((r) => r.afterFade >= 0);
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
  ...nextRows('next song of the queue, "Siguiente" 5 s into a song', siguiente, 'click'),
  `| "Siguiente": the end of the stop fade (the song that gives way released) to "playing" | ${afterFade.length ? ms(median(afterFade.map((r) => r.afterFade))) : '-'} | - |`,
  ...nextRows(`next song of the queue, continuous play after a ${SHORT_SECONDS} s song`, continuous, 'its "ended"'),
  '',
  'The next song of the queue is a 10 MB song too, the row after the one played in the list. After',
  '"Siguiente" the song that plays fades out for 1.5 s (the stop fade of a change of song) before the',
  'next one loads: the row after it measures from the end of that fade.',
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
console.log('MB leídos', played.map((r) => (r.readMb ?? NaN).toFixed(1)).join(' '));
for (const [name, list] of [['siguiente', siguiente], ['continua', continuous]] as const) {
  console.log(name, list.map((r) => `${r.playing.toFixed(0)} (${r.readMb.toFixed(1)} MB leídos)`).join(' '));
  console.log(JSON.stringify(list.map((r) => r.marks.map(([n, t]) => `${n}:${t.toFixed(0)}`).join(' ')), null, 1));
}
if (process.argv.includes('--write')) {
  writeReadmeSection('## Play request to sound in the program', section);
  writeTableRow('play request', {
    command: '`npx tsx bench/play.bench.ts`',
    thisRun: `${ms(playing)} to "playing"${silent ? ` (${silent} of ${runs} did not play)` : ''} (load ${loadAfter})`,
  });
  writeTableRow('next song of a queue', {
    command: '`npx tsx bench/play.bench.ts`',
    thisRun:
      `continuous play ${ms(nextPlaying(continuous))}; "Siguiente" ${ms(nextPlaying(siguiente))}, of which the stop fade 1.5 s` +
      ` (load ${loadAfter})`,
  });
}
