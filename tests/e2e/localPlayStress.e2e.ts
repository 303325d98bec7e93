// Hundreds of loads, seeks, pauses and releases of songs played from their files, done as the
// player does them (howler.js in HTML5 mode, a new audio for every load, "metadata" preload, play
// once loaded, the older audio let go), over the odd files that made the page stop when played from
// an in-memory copy. After every step the page's own thread must answer within a bound: the page
// never stops. A seeded random order of steps, with short random waits so that the media backend's
// own work meets the page's calls at many moments.
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { grantPickedFolder } from '../../tools/devsetup';
import { postInPage, startApp, type RunningApp } from './harness';
import { writeOddSongs, type OddSong } from './oddSongs';

type Browser = RunningApp['browser'];

const STEPS = 400;
// KIR_STRESS_SEED runs another order.
const SEED = Number(process.env.KIR_STRESS_SEED) || 52;
/** How long the page's thread may take to answer after a step before it counts as stopped. */
const ANSWER_BOUND_MS = 10_000;

/** A small seeded generator (mulberry32), so that a failing order can be run again. */
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

type Step = { what: 'load'; song: number } | { what: 'seek'; at: number } | { what: 'pause' } | { what: 'play' } | { what: 'release' };

/** What the page reports of its audio: the events seen so far and the live element's state. */
interface Report {
  loads: number;
  played: number;
  loadErrors: number;
  live: { time: number; paused: boolean } | null;
}

/** Installs in the page a holder of one audio, as the player's own holds it. */
function installPlayer(browser: Browser): Promise<void> {
  return browser.execute(() => {
    type HowlLike = { unload(): void; play(): number; pause(): void; seek(at?: number): number; duration(): number; _sounds: Array<{ _node: HTMLAudioElement }> };
    const HowlClass = (window as unknown as { Howl: new (options: Record<string, unknown>) => HowlLike }).Howl;
    const report = { loads: 0, played: 0, loadErrors: 0 };
    let howl: HowlLike | null = null;
    const release = () => {
      const old = howl;
      howl = null;
      old?.unload();
    };
    (window as unknown as { stressPlayer: unknown }).stressPlayer = {
      load(url: string, format: string) {
        release();
        report.loads++;
        const audio: HowlLike = new HowlClass({
          src: [url],
          html5: true,
          preload: 'metadata',
          format: [format],
          sprite: { __default: [0, Infinity] },
          onload: () => {
            if (howl === audio) audio.play();
          },
          onplay: () => report.played++,
          onloaderror: () => report.loadErrors++,
        });
        howl = audio;
      },
      seek(at: number) {
        const length = howl?.duration() ?? 0;
        if (howl && length > 0) howl.seek(at * length);
      },
      pause: () => howl?.pause(),
      play: () => howl?.play(),
      release,
      report(): Report {
        const node = howl?._sounds[0]?._node;
        return { ...report, live: node ? { time: node.currentTime, paused: node.paused } : null };
      },
    };
  });
}

/** The page's answer to a trivial script, or a rejection once the bound has passed. */
async function pageAnswers(browser: Browser, context: string): Promise<number> {
  const asked = Date.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const bound = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(new Error(`la página no respondió en ${ANSWER_BOUND_MS} ms tras ${context}`)), ANSWER_BOUND_MS);
  });
  try {
    await Promise.race([browser.execute(() => 1), bound]);
  } finally {
    clearTimeout(timer);
  }
  return Date.now() - asked;
}

describe('songs played from their files', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it(`never stops the page over ${STEPS} loads, seeks, pauses and releases of odd files (seed ${SEED})`, async () => {
    const profileDir = mkdtempSync(join(tmpdir(), 'kir-e2e-'));
    const music = join(profileDir, 'musica');
    mkdirSync(music, { recursive: true });
    const songs: OddSong[] = await writeOddSongs(music);
    grantPickedFolder(join(profileDir, 'data', 'org.kirtavelin.desktop'), music);
    app = await startApp({ profileDir });
    const { browser } = app;
    await browser.$('#root').waitForExist({ timeout: 30000 });
    await installPlayer(browser);

    // The host names each song to the web view, as a play asks for it.
    const urls: string[] = [];
    for (const song of songs) {
      const answer = await postInPage(browser, 'invoke', { cmd: 'media_source', args: { path: song.path } });
      const url = (answer.ok as { url?: unknown } | undefined)?.url;
      expect(typeof url, song.kind).toBe('string');
      urls.push(url as string);
    }
    const format = (song: OddSong) => (song.path.endsWith('.m4a') ? 'm4a' : 'mp3');
    const call = (step: Step) =>
      browser.execute(
        (s: Step, url: string, f: string) => {
          const player = (window as unknown as { stressPlayer: Record<string, (...a: unknown[]) => void> }).stressPlayer;
          if (s.what === 'load') player.load(url, f);
          else if (s.what === 'seek') player.seek(s.at);
          else player[s.what]();
        },
        step,
        step.what === 'load' ? urls[step.song] : '',
        step.what === 'load' ? format(songs[step.song]) : '',
      );

    const next = random(SEED);
    const answerTimes: number[] = [];
    const perKind = new Map<string, number>();
    let current = -1;
    for (let k = 0; k < STEPS; k++) {
      const roll = next();
      const step: Step =
        roll < 0.35
          ? { what: 'load', song: Math.floor(next() * songs.length) }
          : roll < 0.6
            ? { what: 'seek', at: next() }
            : roll < 0.75
              ? { what: 'pause' }
              : roll < 0.9
                ? { what: 'play' }
                : { what: 'release' };
      if (step.what === 'load') current = step.song;
      const about = `el paso ${k} (${step.what}) con ${current >= 0 ? songs[current].kind : 'ninguna canción'}`;
      await Promise.race([call(step), pageAnswers(browser, about)]);
      // The backend's work and the page's next call meet at random moments.
      await new Promise((r) => setTimeout(r, Math.floor(next() * 120)));
      answerTimes.push(await pageAnswers(browser, about));
      if (current >= 0) perKind.set(songs[current].kind, (perKind.get(songs[current].kind) ?? 0) + 1);
    }
    const report = (await browser.execute(() => (window as unknown as { stressPlayer: { report(): Report } }).stressPlayer.report())) as Report;
    answerTimes.sort((a, b) => a - b);
    console.log(
      `[stress] ${STEPS} pasos: ${report.loads} cargas, ${report.played} reproducciones, ${report.loadErrors} cargas fallidas; ` +
        `respuesta de la página: mediana ${answerTimes[answerTimes.length >> 1]} ms, máxima ${answerTimes.at(-1)} ms; ` +
        `pasos por clase: ${[...perKind].map(([kind, n]) => `${kind} ${n}`).join(', ')}`,
    );
    expect(report.loadErrors).toBe(0);
    expect(report.played).toBeGreaterThan(0);

    // Afterwards every kind still plays, and its time moves.
    for (const [index, song] of songs.entries()) {
      await call({ what: 'load', song: index });
      await browser.waitUntil(
        async () => {
          const live = ((await browser.execute(() => (window as unknown as { stressPlayer: { report(): Report } }).stressPlayer.report())) as Report).live;
          return live !== null && !live.paused && live.time > 0.3;
        },
        { timeout: 15000, timeoutMsg: `${song.kind} no sonó tras la serie` },
      );
    }
    await call({ what: 'release' });
    await pageAnswers(browser, 'el final');
  }, 240_000);
});
