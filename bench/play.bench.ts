// Play request to sound in the real program for a song of about 10 MB: from the click on a row's
// play button in the music list to the audio's "playing" event and to its first "timeupdate"
// past 0, on the large sample catalogue under Xvfb through WebKitWebDriver. Then the next song of
// the queue (the list played from), a 10 MB song too: from the click on the player bar's
// "Siguiente" while a song plays, and from the end of a short song in continuous play, to the new
// audio's "playing" event. Each run plays another row, whose song file is a copy of one generated
// 10 MB MP3 of the sample music (a steady tone, as tools/samplemusic writes them). Along the way the page notes when the host's channel was
// called and answered, when bulk bodies were fetched and read or taken, when the Blob URL was made and when
// the audio element was told to play, loaded its metadata and could play: where the time goes.
// With KIR_BASE_APP (another build of the program, the one before a change), that build runs
// beside this one on a copy of the same profile, and every measure alternates between the two,
// run by run, in the same minutes.
//   KIR_BASE_APP=/path/to/build/kir-tavelin-desktop npx tsx bench/play.bench.ts [--write]
import { execFileSync } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, statSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { encodeSong } from '../tools/samplemusic/encode';
import { locationPath } from '../tools/samplemusic/songs';
import { median, writeReadmeSection } from './benchReadme';
import { browserPid, largeCatalogueProfile, loadNote, startApp, waitForWholeList, writeTableRow, type RunningApp } from './appBench';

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
const baseBinary = process.env.KIR_BASE_APP;

/** One program under measure: this build, or the build before (its own copy of the profile). */
interface Side {
  name: 'programa' | 'antes';
  app: RunningApp;
  readBytes: () => number;
}

async function startSide(name: Side['name'], profileDir: string, binary?: string): Promise<Side> {
  const app = await startApp({ profileDir, ...(binary ? { binary } : {}) });
  await waitForWholeList(app);
  await instrument(app.browser);
  // The program's process: what it reads from files shows in its read count.
  const pid = browserPid(app);
  const readBytes = () => Number(/^rchar: (\d+)$/m.exec(readFileSync(`/proc/${pid}/io`, 'utf8'))?.[1] ?? NaN);
  return { name, app, readBytes };
}

// The profile as the build before gets it: a copy made before either program ran (the music
// root, outside the copy, is the same folder).
const baseProfileDir = baseBinary ? mkdtempSync(join(tmpdir(), 'kir-bench-antes-')) : null;
if (baseProfileDir) cpSync(profile.profileDir, baseProfileDir, { recursive: true });
const sides: Side[] = [await startSide('programa', profile.profileDir)];
if (baseBinary && baseProfileDir) sides.push(await startSide('antes', baseProfileDir, baseBinary));

// Rows of different songs, each song's file the 10 MB copy.
const links = await sides[0].app.browser.execute(() =>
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

/** Notes, in the page, the moments along the way (performance.now()). */
async function instrument(browser: RunningApp['browser']): Promise<void> {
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
    const song = () => /^(blob|file):/.test(audio.currentSrc);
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
      } else if (!/^(blob|file):/.test(value) && /^(blob|file):/.test(this.currentSrc)) {
        // The audio library gives a released element a silent source of its own.
        mark('audio liberado');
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
}

interface PlayRun {
  /** Bytes the program read from files meanwhile (the song's, read on demand). */
  readMb?: number;
  playing: number;
  timeupdate: number;
  marks: Array<[string, number]>;
}

/** The sides in the order of run `i`: each goes first every other run. */
const inTurn = (i: number) => (i % 2 === 0 ? sides : [...sides].reverse());

const clickBar = (side: Side, title: string) =>
  side.app.browser.execute(
    (name: string) => (document.querySelector(`[data-testid="player-bar"] button[title="${name}"]`) as HTMLButtonElement | null)?.click(),
    title,
  );

const playedBy = new Map<Side['name'], PlayRun[]>(sides.map((side) => [side.name, []]));
for (let i = 0; i <= runs; i++) {
  for (const side of inTurn(i)) {
    const { browser } = side.app;
    // Stop what played before with the player's Stop, as a user would, and let its fade end; the
    // next run plays another row.
    await clickBar(side, 'Stop');
    await browser.pause(1500);
    const readBefore = side.readBytes();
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
    run.readMb = (side.readBytes() - readBefore) / 1e6;
    // The first play warms the page's code paths: not counted.
    if (i > 0) playedBy.get(side.name)!.push(run);
  }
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

/** Plays a row (its queue is the list) and waits for its audio's "playing". */
const playRow = (side: Side, link: number) =>
  side.app.browser.executeAsync((link: number, done: (ok: boolean) => void) => {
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
const nextSong = (side: Side, press: boolean) =>
  side.app.browser.executeAsync((press: boolean, done: (r: Omit<NextRun, 'readMb'>) => void) => {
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
      const released = since.find(([n]) => n === 'Blob URL liberada' || n === 'audio liberado')?.[1];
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

// "Siguiente" 5 s into a song: time enough for the next one to have been made ready (from 2 s on).
// In continuous play the short song is waited for as long before its end is.
const PLAY_FOR_MS = 5000;
const nextBy = new Map<string, NextRun[]>();
for (const measure of ['siguiente', 'continua'] as const) {
  if (measure === 'continua') {
    for (const pair of pairs) copyFileSync(shortSong, pair.firstFile);
    for (const side of sides) await clickBar(side, 'Reproducción continua');
  }
  for (let i = 0; i <= runs; i++) {
    for (const side of inTurn(i)) {
      await clickBar(side, 'Stop');
      await side.app.browser.pause(1500);
      if (!(await playRow(side, pairs[i % pairs.length].first))) throw new Error('la primera canción no sonó');
      await side.app.browser.pause(PLAY_FOR_MS);
      const before = side.readBytes();
      const run = await nextSong(side, measure === 'siguiente');
      const readMb = (side.readBytes() - before) / 1e6;
      const key = `${side.name} ${measure}`;
      if (!nextBy.has(key)) nextBy.set(key, []);
      if (i > 0) nextBy.get(key)!.push({ ...run, readMb });
    }
  }
}
for (const side of sides) {
  await clickBar(side, 'Reproducción continua');
  await clickBar(side, 'Stop');
  await side.app.stop();
}
const loadAfter = loadNote();

const ms = (v: number) => (Number.isFinite(v) ? `${v.toFixed(0)} ms` : '-');
const spread = (values: number[]) => (values.length ? `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}` : '-');
/** The runs whose audio played within 20 s (a silent run counts apart, not in the medians). */
const soundedOf = (name: Side['name']) => (playedBy.get(name) ?? []).filter((r) => r.playing >= 0 && r.timeupdate >= 0);
const medianOr = (values: number[]) => (values.length ? median(values) : NaN);
const nextOf = (name: Side['name'], measure: 'siguiente' | 'continua') => (nextBy.get(`${name} ${measure}`) ?? []).filter((r) => r.playing >= 0);
const figures = (name: Side['name']) => ({
  playing: medianOr(soundedOf(name).map((r) => r.playing)),
  timeupdate: medianOr(soundedOf(name).map((r) => r.timeupdate)),
  siguiente: medianOr(nextOf(name, 'siguiente').map((r) => r.playing)),
  afterFade: medianOr(nextOf(name, 'siguiente').filter((r) => r.afterFade >= 0).map((r) => r.afterFade)),
  continua: medianOr(nextOf(name, 'continua').map((r) => r.playing)),
  spreads: {
    playing: spread(soundedOf(name).map((r) => r.playing)),
    siguiente: spread(nextOf(name, 'siguiente').map((r) => r.playing)),
    afterFade: spread(nextOf(name, 'siguiente').filter((r) => r.afterFade >= 0).map((r) => r.afterFade)),
    continua: spread(nextOf(name, 'continua').map((r) => r.playing)),
  },
  silent: (playedBy.get(name)?.length ?? 0) - soundedOf(name).length,
});
const now = figures('programa');
const before = sides.length > 1 ? figures('antes') : null;
const ratio = (a: number, b: number | undefined) => (b !== undefined && Number.isFinite(a) && Number.isFinite(b) && b > 0 ? (a / b).toFixed(2) : '-');
const row = (label: string, key: 'playing' | 'timeupdate' | 'siguiente' | 'afterFade' | 'continua', aim: string) => {
  const spreadOf = (f: ReturnType<typeof figures>) => (key in f.spreads ? ` (${f.spreads[key as keyof typeof f.spreads]})` : '');
  return `| ${label} | ${ms(now[key])}${spreadOf(now)} | ${before ? `${ms(before[key])}${spreadOf(before)}` : '-'} | ${ratio(now[key], before?.[key])} | ${aim} |`;
};
const stepsOf = (list: PlayRun[]) => {
  const stepAt = (run: PlayRun, name: string) => run.marks.find(([m]) => m === name)?.[1] ?? NaN;
  return [...new Set(list.flatMap((r) => r.marks.map(([n]) => n)))]
    .map((name) => ({ name, at: median(list.map((r) => stepAt(r, name)).filter((v) => !Number.isNaN(v))) }))
    .sort((a, b) => a.at - b.at);
};
const section = [
  '## Play request to sound in the program',
  '',
  `The real program under Xvfb (WebKitWebDriver), large sample catalogue, whole list shown; a song of`,
  `${songMb.toFixed(1)} MB (a generated MP3 of the sample music, 48 kbit/s mono, ${SONG_SECONDS} s), its file in the`,
  'page cache. From the click on a row\'s play button to the audio element\'s "playing" event and to',
  'its first "timeupdate" past 0. Each run plays another row (a copy of the same file); medians of',
  `${runs} runs after one warm-up play, with the fastest and slowest in brackets` +
    (before ? ', this build and the build before this change run side by side on copies of one profile, alternating run by run (each goes first every other run)' : '') +
    (now.silent ? `; in ${now.silent} of ${runs} runs the audio was not playing 20 s after the click, and those runs are left out of the two first medians.` : '.'),
  '',
  '| measure | this build | build before | ratio | aim |',
  '|---|---|---|---|---|',
  row('click to "playing"', 'playing', 'under 150 ms'),
  row('click to the first "timeupdate" past 0', 'timeupdate', '-'),
  row('next song of the queue, "Siguiente" 5 s into a song: click to "playing"', 'siguiente', '-'),
  row('"Siguiente": the end of the stop fade (the song that gives way released) to "playing"', 'afterFade', '-'),
  row(`next song of the queue, continuous play after a ${SHORT_SECONDS} s song: its "ended" to "playing"`, 'continua', 'under 100 ms'),
  '',
  'The next song of the queue is a 10 MB song too, the row after the one played in the list. After',
  '"Siguiente" the song that plays fades out for 1.5 s (the stop fade of a change of song) before the',
  'next one plays: the row after it measures from the end of that fade.',
  '',
  'Where the time goes: the first moment of each step after the click (medians, ms).',
  '',
  `| step | this build |${before ? ' build before |' : ''}`,
  `|---|---|${before ? '---|' : ''}`,
  ...(() => {
    const mine = stepsOf(soundedOf('programa'));
    const theirs = before ? stepsOf(soundedOf('antes')) : [];
    const names = [...new Set([...mine, ...theirs].map((s) => s.name))];
    const at = (list: Array<{ name: string; at: number }>, name: string) => {
      const found = list.find((s) => s.name === name);
      return found && Number.isFinite(found.at) ? found.at.toFixed(0) : '-';
    };
    const order = (name: string) => Math.min(...[mine, theirs].map((l) => l.find((s) => s.name === name)?.at ?? Infinity));
    return names.sort((a, b) => order(a) - order(b)).map((name) => `| ${name} | ${at(mine, name)} |${before ? ` ${at(theirs, name)} |` : ''}`);
  })(),
  '',
  `Load average (1 / 5 / 15 min) ${loadBefore} before, ${loadAfter} after, on ${availableParallelism()} cores.`,
  'To reproduce (builds nothing: run the test command or `scripts/build.sh` first, and build the',
  'program before the change in a worktree of its own for `KIR_BASE_APP`; `BENCH_RUNS` sets the',
  'runs):',
  '',
  '```sh',
  'KIR_BASE_APP=../before/build/kir-tavelin-desktop npx tsx bench/play.bench.ts          # prints the numbers',
  'KIR_BASE_APP=../before/build/kir-tavelin-desktop npx tsx bench/play.bench.ts --write  # and puts them here',
  '```',
  '',
].join('\n');
console.log(section);
for (const side of sides) {
  const list = playedBy.get(side.name) ?? [];
  console.log(side.name, JSON.stringify(list.map((r) => r.marks.map(([n, t]) => `${n}:${t.toFixed(0)}`).join(' ')), null, 1));
  console.log(side.name, 'playing', list.map((r) => r.playing.toFixed(0)).join(' '), '| MB leídos', list.map((r) => (r.readMb ?? NaN).toFixed(1)).join(' '));
  for (const measure of ['siguiente', 'continua'] as const) {
    const runsOf = nextBy.get(`${side.name} ${measure}`) ?? [];
    console.log(side.name, measure, runsOf.map((r) => `${r.playing.toFixed(0)} (${r.readMb.toFixed(1)} MB leídos)`).join(' '));
    console.log(JSON.stringify(runsOf.map((r) => r.marks.map(([n, t]) => `${n}:${t.toFixed(0)}`).join(' ')), null, 1));
  }
}
if (process.argv.includes('--write')) {
  writeReadmeSection('## Play request to sound in the program', section);
  writeTableRow('play request', {
    command: '`npx tsx bench/play.bench.ts`',
    thisRun: `${ms(now.playing)} to "playing"${before ? ` (${ratio(now.playing, before.playing)}x the build before, ${ms(before.playing)})` : ''} (load ${loadAfter})`,
  });
  writeTableRow('next song of a queue', {
    command: '`npx tsx bench/play.bench.ts`',
    thisRun:
      `continuous play ${ms(now.continua)}${before ? ` (${ratio(now.continua, before.continua)}x, before ${ms(before.continua)})` : ''}; ` +
      `"Siguiente" ${ms(now.siguiente)}, of which the stop fade 1.5 s (load ${loadAfter})`,
  });
}
