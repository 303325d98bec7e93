// The floor of a play in the program's own web view: from setting an audio element's source to its
// "playing" event, for a song of about 10 MB (MP3 and M4A), read where it lies (file://, the
// address media_source answers) against a Blob URL of the same bytes already in the page's memory.
// The element as the player makes it: a new one each time, "metadata" preload, play() on
// "canplay". Also what making the Blob URL costs, and the host's media_source answer. Runs
// alternate between the two sources, after a warm-up of each.
//   npx tsx bench/media_floor.bench.ts
import { mkdirSync, mkdtempSync, readFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { grantPickedFolder } from '../tools/devsetup';
import { encodeSong } from '../tools/samplemusic/encode';
import { median } from './benchReadme';
import { startApp } from './appBench';

const runs = Number(process.env.BENCH_RUNS ?? 7);
/** 48 kbit/s mono (the sample music's rate): about 10 MB in this many seconds. */
const SONG_SECONDS = 1700;

const profileDir = mkdtempSync(join(tmpdir(), 'kir-bench-'));
const music = join(profileDir, 'musica');
mkdirSync(music, { recursive: true });
const songs = [
  { format: 'mp3' as const, path: join(music, 'larga.mp3'), type: 'audio/mpeg' },
  { format: 'm4a' as const, path: join(music, 'larga.m4a'), type: 'audio/mp4' },
];
for (const song of songs) {
  await encodeSong({ id: 0, ubicacion: '', relativePath: '', format: song.format, seconds: SONG_SECONDS, frequency: 440, title: 'Larga', artist: 'Banco' }, song.path);
}
grantPickedFolder(join(profileDir, 'data', 'org.kirtavelin.desktop'), music);

const app = await startApp({ profileDir });
const { browser } = app;
await browser.$('#root').waitForExist({ timeout: 30000 });
await browser.setTimeout({ script: 60000 });

/** The page's time from setting `src` to "playing" with a new element; the element let go after. */
const floor = (url: string) =>
  browser.executeAsync((src: string, done: (ms: number) => void) => {
    const audio = new Audio();
    audio.preload = 'metadata';
    audio.volume = 0.01;
    let start = 0;
    audio.addEventListener('canplay', () => void audio.play(), { once: true });
    audio.addEventListener(
      'playing',
      () => {
        const ms = performance.now() - start;
        audio.pause();
        audio.removeAttribute('src');
        audio.load();
        done(ms);
      },
      { once: true },
    );
    audio.addEventListener('error', () => done(-1), { once: true });
    start = performance.now();
    audio.src = src;
  }, url);

/** The host's media_source answer for the song, timed in the page. */
const hostAnswer = (path: string) =>
  browser.executeAsync((p: string, done: (r: { ms: number; url: string | null }) => void) => {
    const start = performance.now();
    void window.kirHost!.post('invoke', { cmd: 'media_source', args: { path: p } }).then((answer) => {
      done({ ms: performance.now() - start, url: (answer as { url: string | null }).url });
    });
  }, path);

/** Keeps the song's bytes in the page, then times making a Blob URL of them. */
async function blobOf(path: string, type: string): Promise<{ url: string; ms: number }> {
  await browser.execute((data: string) => {
    const text = atob(data);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    (window as unknown as { benchBytes: Uint8Array }).benchBytes = bytes;
  }, readFileSync(path).toString('base64'));
  return browser.execute((t: string) => {
    const start = performance.now();
    const url = URL.createObjectURL(new Blob([(window as unknown as { benchBytes: Uint8Array<ArrayBuffer> }).benchBytes], { type: t }));
    return { url, ms: performance.now() - start };
  }, type);
}

const show = (values: number[]) => `${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`;
for (const song of songs) {
  const mb = (statSync(song.path).size / 1e6).toFixed(1);
  const file: number[] = [];
  const blob: number[] = [];
  const made: number[] = [];
  const answered: number[] = [];
  for (let run = 0; run <= runs; run++) {
    const host = await hostAnswer(song.path);
    if (!host.url) throw new Error(`media_source no dio dirección para ${song.path}`);
    const madeBlob = await blobOf(song.path, song.type);
    // Alternating which goes first, so that neither always meets a warmer backend.
    const order = run % 2 === 0 ? ['file', 'blob'] : ['blob', 'file'];
    for (const which of order) {
      const ms = await floor(which === 'file' ? host.url : madeBlob.url);
      if (ms < 0) throw new Error(`${which} no sonó`);
      if (run === 0) continue; // the warm-up
      (which === 'file' ? file : blob).push(ms);
    }
    await browser.execute((u: string) => URL.revokeObjectURL(u), madeBlob.url);
    if (run > 0) {
      made.push(madeBlob.ms);
      answered.push(host.ms);
    }
  }
  console.log(
    `${song.format.toUpperCase()} ${mb} MB, ${runs} runs: file:// ${show(file)}; Blob ${show(blob)} (+ ${show(made)} to make the Blob URL); ` +
      `media_source answer ${show(answered)}; ratio file/Blob ${(median(file) / median(blob)).toFixed(2)}`,
  );
}
await app.stop();
