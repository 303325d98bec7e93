// The playback engine, scenario by scenario, with every volume write logged. The files are real
// (read through the headless host from a temporary folder); the audio is a fake and the clock is
// fake: a unit test has no speaker, and the fades run for tens of seconds.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { MusicItem } from '../music/types';
import type { Transport } from '../platform/transport';
import { startHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';

vi.mock('howler', async () => ({ Howl: (await import('./testing/fakeAudio')).FakeHowl, Howler: {} }));

// Captured before any test fakes the clock: waiting for the host's answers takes real time.
const realSetTimeout = globalThis.setTimeout;
const STOP_FADE_MS = 1_500;

let host: HeadlessHost;
let musicDir: string;
// While set, answers to file reads are kept back until released, in the order they came.
let holdReads = false;
let heldReads: Array<() => void> = [];
// The path of every file read, in order.
let reads: string[] = [];
// The path of every song whose source the player asked the host for (media_source), in order.
let sourcesAsked: string[] = [];
// What media_source answers per path, when a test says (a file:// URL, or a failure); otherwise
// null, as for a folder the user did not pick.
let mediaAnswers = new Map<string, { url: string } | { error: string }>();

const gatedPost: Transport = (channel, payload) => {
  // The song's source is answered at once, as the host answers for a folder the user did not pick
  // (the test's folder is none), so that the fake clock never runs on past a real round trip.
  if (channel === 'invoke' && (payload as { cmd?: unknown } | null)?.cmd === 'media_source') {
    const path = String((payload as { args?: { path?: unknown } }).args?.path);
    sourcesAsked.push(path);
    const told = mediaAnswers.get(path);
    if (told && 'error' in told) return Promise.reject(told.error);
    return Promise.resolve({ url: told?.url ?? null, size: 0 });
  }
  const answer = host.post(channel, payload);
  const op = (payload as { op?: unknown } | null)?.op;
  if (channel === 'fs' && op === 'read_file') reads.push(String((payload as { path?: unknown }).path));
  if (!holdReads || channel !== 'fs' || op !== 'read_file') return answer;
  return new Promise((resolve, reject) => {
    heldReads.push(() => answer.then(resolve, reject));
  });
};

beforeAll(async () => {
  host = await startHeadlessHost();
  musicDir = join(host.dataDir, 'musica');
  mkdirSync(join(musicDir, 'P3'), { recursive: true });
  for (const name of ['a', 'b', 'c', 'rango', 'lento']) {
    writeFileSync(join(musicDir, `${name}.mp3`), Buffer.from(`ID3 ${name}`));
  }
  writeFileSync(join(musicDir, 'P3', 'tema.m4a'), Buffer.from('ftyp m4a'));
});

afterAll(async () => {
  await host.stop();
});

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
  holdReads = false;
  heldReads = [];
  reads = [];
  sourcesAsked = [];
  mediaAnswers = new Map();
});

async function freshEngine() {
  vi.resetModules();
  const audio = await import('./testing/fakeAudio');
  audio.resetWorld();
  const transport = await import('../platform/transport');
  transport.setTransport(gatedPost);
  transport.resetHostConfig();
  const { usePlayerStore } = await import('./playerStore');
  // The engine's parts: the loads, the fades, the repeats.
  const engine = {
    ...(await import('./playerService')),
    ...(await import('./playerFades')),
    ...(await import('./playerRepeats')),
  };
  const controls = await import('./playerControls');
  const { startPlay } = await import('./playStart');
  const { useSettingsStore } = await import('../settings/SettingsStore');
  const paths = await import('../music/musicPaths');
  const { Store } = await import('../platform/store');
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => audio.createObjectUrl(blob as Blob));
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => audio.revokeObjectUrl(url));
  audio.world.isMuted = () => usePlayerStore.getState().isMuted;
  const machine = await import('./engineState');
  audio.world.madeAhead = () => {
    const m = machine.engineNow();
    return m.ahead !== null && m.ahead.audio === m.audios;
  };
  engine.initPlayerService();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });

  const player = () => usePlayerStore.getState();
  const world = audio.world;
  const last = () => world.audios[world.audios.length - 1];

  const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

  /**
   * Waits (in real time) until `check` holds: the host answers on its own clock. Meanwhile the
   * fake clock moves on by a millisecond at a time, so that the audio's events come through: they
   * arrive on 0 ms timers, which the fake clock runs a millisecond later when they are set from
   * another timer.
   */
  async function until(check: () => boolean, what: string): Promise<void> {
    for (let i = 0; i < 2000; i++) {
      if (check()) return;
      await new Promise((done) => realSetTimeout(done, 2));
      await vi.advanceTimersByTimeAsync(1);
    }
    throw new Error(`nunca pasó: ${what}`);
  }

  /** Waits until the newest load's audio plays; answers it. */
  async function untilPlaying(count: number) {
    await until(
      () => world.audios.length === count && last().playing() && player().currentStatus === 'playing',
      `audio ${count} sonando`,
    );
    return last();
  }

  /** Asks for a song and waits until it plays (through the stop fade of one that plays). */
  async function play(item: MusicItem) {
    const count = world.audios.length + 1;
    const fading = world.audios.length > 0 && last().playing();
    player().requestPlay(item);
    if (fading) await advance(STOP_FADE_MS);
    return untilPlaying(count);
  }

  /** The writes to one audio since a moment. */
  const writesOf = (index: number, since = 0) =>
    world.writes.filter((w) => w.audio === index && w.at >= since);

  /** What the bar's slider shows (0 to 1): what a movement holds it at, else the player's volume. */
  const shown = () => (player().isMuted ? 0 : (engine.useEngineFlags.getState().shownVolume ?? player().appVolume));

  return { usePlayerStore, player, engine, controls, startPlay, useSettingsStore, paths, Store, world, last, until, untilPlaying, play, advance, writesOf, shown };
}

type Engine = Awaited<ReturnType<typeof freshEngine>>;

/** The bytes an audio plays, from its Blob URL. */
const blobText = (e: Engine, audio: { options: { src?: string | string[] } }) => {
  const src = [audio.options.src].flat()[0];
  const made = e.world.urls.created.find((u) => u.url === src);
  if (!made) throw new Error(`sin Blob para ${String(src)}`);
  return made.blob.text();
};

const song = (name: string, fields: Partial<MusicItem> = {}): MusicItem =>
  ({
    id: -1,
    nombre: name,
    ejercicio: `ejercicio ${name}`,
    interprete: 'intérprete',
    duracion: '05:00',
    ubicacion: '',
    source: 'personal',
    ruta_personal: join(musicDir, `${name}.mp3`),
    ...fields,
  }) as MusicItem;

const range = (name: string, start: string, end: string, fields: Partial<MusicItem> = {}) =>
  song(name, { opttotal: 0, posicioninicial: start, posicionfinal: end, ...fields });

/** Records every value a field of the player state takes. */
function track<K extends keyof ReturnType<Engine['player']>>(e: Engine, key: K) {
  const seen: Array<ReturnType<Engine['player']>[K]> = [];
  // Each value the field takes, once: a write made by a subscriber while the store tells its
  // subscribers of another is told of twice.
  let last = e.player()[key];
  e.usePlayerStore.subscribe((s) => {
    if (s[key] !== last) seen.push(s[key]);
    last = s[key];
  });
  return seen;
}

describe('a range of a song', () => {
  it('fades out over the last 20 s of a range 60 to 120 of a 300 s song and silences its end', async () => {
    const e = await freshEngine();
    const audio = await e.play(range('rango', '01:00', '02:00'));
    const t0 = Date.now();

    expect(audio.options).toMatchObject({ html5: true, format: ['mp3'], volume: 0.7 });
    expect(audio.position()).toBeCloseTo(60, 2);
    expect(e.player()).toMatchObject({
      parcialEnabled: true,
      parcialStart: 60,
      parcialEnd: 120,
      originalDuration: 300,
      currentDuration: 60,
      currentProgress: 0,
      appVolume: 0.7,
      hasPlayedOnce: true,
    });

    await e.advance(30_000);
    expect(e.player().currentProgress).toBeCloseTo(30, 2);
    expect(e.writesOf(0)).toEqual([]);

    // The watch at 100 s starts the fade; its first step comes 100 ms later.
    await e.advance(10_100);
    const first = e.writesOf(0);
    expect(first).toHaveLength(1);
    expect(first[0].at - t0).toBe(40_100);
    expect(first[0].volume).toBeCloseTo(0.7 - 0.68 / 200, 10);

    await e.advance(19_900);
    const phase1 = e.writesOf(0);
    expect(phase1).toHaveLength(200);
    expect(phase1[199].at - t0).toBe(60_000);
    expect(phase1[199].volume).toBeCloseTo(0.02, 10);
    // The fade moves the audio only: the slider keeps the user's volume.
    expect(audio.volume()).toBeCloseTo(0.02, 10);
    expect(e.player().appVolume).toBe(0.7);
    expect(e.player().currentStatus).toBe('playing');

    await e.advance(2_000);
    const all = e.writesOf(0);
    const phase2 = all.slice(200);
    expect(phase2.length).toBeGreaterThanOrEqual(39);
    expect(phase2.every((w, i) => i === 0 || w.at - phase2[i - 1].at === 50)).toBe(true);
    expect(all.every((w, i) => i === 0 || w.volume <= all[i - 1].volume)).toBe(true);
    expect(all[all.length - 1].volume).toBeLessThanOrEqual(0.0005 + 1e-12);

    // 122 s: the range is over; the rest of the file is not heard.
    expect(audio.playing()).toBe(false);
    expect(e.player()).toMatchObject({ currentStatus: null, currentProgress: 0 });
    await e.advance(10_000);
    expect(e.writesOf(0)).toHaveLength(all.length);
    expect(audio.playing()).toBe(false);

    // The next song plays at the user's volume.
    const next = await e.play(song('b'));
    expect(next.startVolume).toBe(0.7);
    expect(e.player().appVolume).toBe(0.7);
    expect(audio.unloaded).toBe(true);
  });

  it('ends a range that ends with the song at that second, without a fade', async () => {
    const e = await freshEngine();
    e.world.nextLength = 300.4;
    const audio = await e.play(range('rango', '04:00', '05:00'));
    await e.advance(59_500);
    expect(audio.playing()).toBe(true);
    expect(e.player().currentProgress).toBeCloseTo(59.5, 2);
    await e.advance(500);
    expect(audio.playing()).toBe(false);
    expect(e.player().currentStatus).toBe(null);
    expect(e.writesOf(0)).toEqual([]);
  });

  it('starts the fade of a range shorter than 20 s at once and ends 2 s after its end', async () => {
    const e = await freshEngine();
    const audio = await e.play(range('rango', '01:00', '01:10'));
    await e.advance(500);
    expect(e.writesOf(0)).toEqual([]);
    await e.advance(100);
    expect(e.writesOf(0)).toHaveLength(1);
    // 12 s: the range end plus 2, at whatever volume the fade reached.
    await e.advance(11_400);
    expect(audio.playing()).toBe(false);
    expect(e.player().currentStatus).toBe(null);
    const writes = e.writesOf(0);
    expect(writes[writes.length - 1].volume).toBeGreaterThan(0.3);
  });
});

describe('repeats', () => {
  it('plays a song with two repeats and a 5 s pause three times, counting 5 to 1', async () => {
    const e = await freshEngine();
    e.world.nextLength = 10;
    const remaining = track(e, 'repeatPauseRemaining');
    const item = song('a', { duracion: '00:10', repite: 2, pausa: 5 });
    const first = await e.play(item);
    expect(e.player()).toMatchObject({ repeatCountRemaining: 2, repeatPauseSeconds: 5 });

    for (let pass = 1; pass <= 2; pass++) {
      await e.advance(10_000);
      expect(e.player()).toMatchObject({
        currentStatus: 'playing',
        repeatCountRemaining: 2 - pass,
        repeatPauseRemaining: 5,
      });
      await e.advance(4_000);
      expect(e.world.audios).toHaveLength(pass);
      await e.advance(1_000);
      const replay = await e.untilPlaying(pass + 1);
      expect(replay.position()).toBeCloseTo(0, 2);
    }
    await e.advance(10_000);
    expect(e.player()).toMatchObject({ currentStatus: null, repeatCountRemaining: 0, repeatPauseRemaining: 0 });
    await e.advance(30_000);
    expect(e.world.audios).toHaveLength(3);
    expect(remaining).toEqual([5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1, 0]);
    expect(first.unloaded).toBe(true);
  });

  it('stops the repeats when Stop is pressed during the pause', async () => {
    const e = await freshEngine();
    e.world.nextLength = 10;
    await e.play(song('a', { duracion: '00:10', repite: 2, pausa: 5 }));
    await e.advance(12_000);
    expect(e.player().repeatPauseRemaining).toBe(3);
    await e.controls.stopPlayer();
    expect(e.player().currentStatus).toBe(null);
    await e.advance(1_000);
    expect(e.player().repeatPauseRemaining).toBe(0);
    await e.advance(30_000);
    expect(e.world.audios).toHaveLength(1);
    expect(e.player().currentStatus).toBe(null);
  });

  it('silences a range during the pause; the pause button then cancels the repeat at the next second', async () => {
    const e = await freshEngine();
    const item = range('rango', '01:00', '02:00', { repite: 1, pausa: 3 });
    const audio = await e.play(item);
    await e.advance(62_000);
    // The range is over: silent, yet still "playing" so that the countdown runs.
    expect(audio.playing()).toBe(false);
    expect(e.player()).toMatchObject({ currentStatus: 'playing', repeatPauseRemaining: 3 });
    await e.advance(1_000);
    expect(e.player().repeatPauseRemaining).toBe(2);

    // The button shows "Pausar": it pauses, and does not play the song under the countdown.
    const calls = audio.playCalls;
    e.controls.togglePlay();
    expect(e.player().currentStatus).toBe('paused');
    await e.advance(1_000);
    expect(e.player().repeatPauseRemaining).toBe(0);
    expect(e.engine.isRepeatPauseActive()).toBe(false);
    await e.advance(10_000);
    expect(audio.playCalls).toBe(calls);
    expect(e.world.audios).toHaveLength(1);

    // Played again, the range plays once more from its start, at the user's volume.
    e.controls.togglePlay();
    await e.advance(10);
    expect(e.player().currentStatus).toBe('playing');
    expect(audio.position()).toBeCloseTo(60, 1);
    expect(audio.volume()).toBe(0.7);
  });

  it.each([
    ['another song requested during the first play', 'other'],
    ['the same song played again after Stop during the pause', 'again'],
  ] as const)('starts every new play from its own repeats: %s', async (_label, how) => {
    const e = await freshEngine();
    e.world.nextLength = 10;
    const withRepeats = song('a', { duracion: '00:10', repite: 2, pausa: 5 });
    await e.play(withRepeats);
    if (how === 'other') {
      await e.advance(3_000);
      await e.play(song('b', { duracion: '00:10' }));
      expect(e.player()).toMatchObject({ repeatCountRemaining: 0, repeatPauseSeconds: 0 });
      await e.advance(20_000);
      expect(e.player().currentStatus).toBe(null);
      await e.advance(30_000);
      expect(e.world.audios).toHaveLength(2);
    } else {
      await e.advance(12_000);
      await e.controls.stopPlayer();
      await e.advance(1_000);
      await e.play(withRepeats);
      expect(e.player()).toMatchObject({ repeatCountRemaining: 2, repeatPauseSeconds: 5 });
    }
  });

  it.each([
    ['Stop', 'stop'],
    ['another song', 'other'],
  ] as const)('acts on no end reached during the stop fade after %s', async (_label, how) => {
    const e = await freshEngine();
    e.world.nextLength = 10;
    const queue = [song('a', { duracion: '00:10', repite: 1 }), song('b'), song('c')];
    e.player().toggleRepeat();
    await e.play(queue[0]);
    e.player().setQueue(queue);
    await e.advance(9_000);
    if (how === 'stop') void e.controls.stopPlayer();
    else e.player().requestPlay(queue[2]);
    // The song ends by itself 1 s into the fade.
    await e.advance(1_500);
    if (how === 'stop') {
      await new Promise((done) => realSetTimeout(done, 30));
      await e.advance(20_000);
      expect(e.world.audios).toHaveLength(1);
      expect(e.player().currentStatus).toBe(null);
    } else {
      await e.untilPlaying(2);
      await new Promise((done) => realSetTimeout(done, 30));
      expect(e.world.audios).toHaveLength(2);
      expect(e.player()).toMatchObject({ currentIndex: 0, repeatCountRemaining: 0 });
      expect(e.player().currentItem?.nombre).toBe('c');
    }
  });

  it('goes on to the next song of the queue in continuous play', async () => {
    const e = await freshEngine();
    e.world.nextLength = 10;
    const queue = [song('a', { duracion: '00:10' }), song('b', { duracion: '00:10' })];
    e.player().toggleRepeat();
    await e.play(queue[1]);
    e.player().setQueue(queue);
    e.player().setCurrentIndex(1);
    await e.advance(10_000);
    await e.untilPlaying(2);
    expect(e.player().currentIndex).toBe(0);
    expect(e.player().currentItem).toBe(queue[0]);
  });
});

describe('one audio at a time', () => {
  it('fades the first song out when a second is asked for 0.5 s later, and keeps one audio and one URL', async () => {
    const e = await freshEngine();
    const statuses = track(e, 'currentStatus');
    const a = await e.play(song('a'));
    await e.advance(500);
    const fadeStart = Date.now();
    e.player().requestPlay(song('b'));

    await e.advance(1_450);
    expect(a.unloaded).toBe(false);
    const fade = e.writesOf(0, fadeStart);
    expect(fade).toHaveLength(29);
    fade.forEach((w, k) => {
      expect(w.at - fadeStart).toBe(50 * (k + 1));
      expect(w.volume).toBeCloseTo(0.7 * (1 - (k + 1) / 30), 10);
    });
    // The stop fade leaves the player's volume alone.
    expect(e.player().appVolume).toBe(0.7);

    await e.advance(50);
    expect(a.unloaded).toBe(true);
    const b = await e.untilPlaying(2);
    expect(b.startVolume).toBe(0.7);
    expect(e.world.maxLiveAudios).toBe(1);
    expect(e.world.urls.maxLive).toBe(1);
    expect([...e.world.urls.live]).toEqual([b.options.src?.[0]]);
    // A change of song: the released audio's stop, the load, the new audio's play.
    expect(statuses.slice(-3)).toEqual(['stopped', 'loading', 'playing']);
  });

  it('ends idle after Stop, also once the released audio has reported its stop', async () => {
    const e = await freshEngine();
    await e.play(song('a'));
    await e.advance(2_000);
    const statuses = track(e, 'currentStatus');
    const stopped = e.controls.stopPlayer();
    await e.advance(STOP_FADE_MS);
    await stopped;
    await e.advance(100);
    expect(e.player()).toMatchObject({ currentStatus: null, currentProgress: 0 });
    expect(statuses).toEqual([null]);
    expect(e.world.audios[0].unloaded).toBe(true);
  });

  it('lets only the last of three requests play when they come during one stop fade', async () => {
    const e = await freshEngine();
    await e.play(song('a'));
    e.player().requestPlay(song('b'));
    await e.advance(500);
    e.player().requestPlay(song('c'));
    await e.advance(1_000);
    const c = await e.untilPlaying(2);
    // Give any load left behind the time to show itself, on both clocks.
    for (let i = 0; i < 3; i++) {
      await e.advance(2_000);
      await new Promise((done) => realSetTimeout(done, 30));
    }
    expect(e.world.audios).toHaveLength(2);
    expect(e.world.urls.created).toHaveLength(2);
    expect(await blobText(e, e.last())).toBe('ID3 c');
    expect(c.options.src).toEqual([e.world.urls.created[1].url]);
    expect(c.unloaded).toBe(false);
    expect(e.player().currentItem?.nombre).toBe('c');
    expect(e.world.maxLiveAudios).toBe(1);
    expect(e.world.urls.maxLive).toBe(1);
  });

  it('drops an earlier load still reading its file when a later one is asked for', async () => {
    const e = await freshEngine();
    holdReads = true;
    e.player().requestPlay(song('a'));
    await e.until(() => heldReads.length === 1, 'lectura de a');
    await e.advance(500);
    e.player().requestPlay(song('b'));
    await e.until(() => heldReads.length === 2, 'lectura de b');
    heldReads[0]();
    heldReads[1]();
    const b = await e.untilPlaying(1);
    await new Promise((done) => realSetTimeout(done, 30));
    expect(e.player().currentItem?.nombre).toBe('b');
    expect(e.world.urls.created).toHaveLength(1);
    expect(await e.world.urls.created[0].blob.text()).toBe('ID3 b');
    expect(b.options.src).toEqual([e.world.urls.created[0].url]);
  });
});

describe('slow start', () => {
  it('rises in steps of 100 ms, holds during a pause and goes on where it stopped', async () => {
    const e = await freshEngine();
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: 0.6 });
    const audio = await e.play(range('lento', '01:00', '02:00', { inicio_lento: 1, inicio_segundos: 3 }));
    const t0 = Date.now();
    expect(audio.startVolume).toBe(0);

    await e.advance(1_000);
    let writes = e.writesOf(0);
    expect(writes.map((w) => w.at - t0)).toEqual(Array.from({ length: 10 }, (_, k) => 100 * (k + 1)));
    writes.forEach((w, k) => expect(w.volume).toBeCloseTo(0.02 * (k + 1), 10));
    expect(audio.volume()).toBeCloseTo(0.2, 10);
    expect(e.player().appVolume).toBe(0.6);

    e.controls.togglePlay();
    await e.advance(0);
    expect(e.player().currentStatus).toBe('paused');
    const heldAt = audio.position();
    await e.advance(2_000);
    expect(e.writesOf(0)).toHaveLength(10);

    e.controls.togglePlay();
    await e.advance(0);
    expect(e.player().currentStatus).toBe('playing');
    expect(audio.position()).toBe(heldAt);
    await e.advance(2_000);
    writes = e.writesOf(0);
    expect(writes).toHaveLength(30);
    writes.forEach((w, k) => expect(w.volume).toBeCloseTo(0.02 * (k + 1), 10));
    expect(audio.volume()).toBeCloseTo(0.6, 10);
    expect(e.player().appVolume).toBe(0.6);
    await e.advance(1_000);
    expect(e.writesOf(0)).toHaveLength(30);
  });

  it('a fade of 0 seconds plays at once at the full volume', async () => {
    const e = await freshEngine();
    const audio = await e.play(song('lento', { inicio_lento: 1, inicio_segundos: 0 }));
    expect(audio.startVolume).toBe(0.7);
    await e.advance(5_000);
    expect(e.writesOf(0)).toEqual([]);
  });

  it('fades a song given way to during its slow start from what is heard', async () => {
    const e = await freshEngine();
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: 0.6 });
    await e.play(song('lento', { inicio_lento: 1, inicio_segundos: 3 }));
    await e.advance(500);
    const before = Date.now();
    e.player().requestPlay(song('b'));
    await e.advance(1_500);
    const after = e.writesOf(0, before);
    expect(Math.max(...after.map((w) => w.volume))).toBeLessThanOrEqual(0.1 + 1e-9);
    const b = await e.untilPlaying(2);
    // The next song plays at the volume the slow start was heading for.
    expect(b.startVolume).toBe(0.6);
  });
});

describe('manual fade-out', () => {
  it('lowers the audio over 18 s, stops it and leaves the slider at the user\'s volume', async () => {
    const e = await freshEngine();
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: 0.5 });
    const audio = await e.play(song('a'));
    const t0 = Date.now();
    e.engine.startManualFadeOut();
    expect(e.engine.useEngineFlags.getState().manualFadeOutActive).toBe(true);
    await e.advance(100);
    expect(audio.volume()).toBeCloseTo(0.5 - 0.5 / 180, 10);
    expect(e.player().appVolume).toBe(0.5);
    await e.advance(17_800);
    expect(audio.playing()).toBe(true);
    await e.advance(100);
    expect(audio.playing()).toBe(false);
    expect(audio.unloaded).toBe(false);
    expect(audio.position()).toBe(0);
    // Still idle once the audio has reported the stop the fade-out made.
    await e.advance(50);
    expect(e.player()).toMatchObject({ currentStatus: null, currentProgress: 0, appVolume: 0.5 });
    expect(e.engine.isManualFadeOutActive()).toBe(false);
    const fade = e.writesOf(0, t0);
    // 180 steps down while it plays, then, stopped, back to the user's volume.
    expect(fade).toHaveLength(181);
    const down = fade.slice(0, 180);
    expect(down.every((w, i) => w.playing && (i === 0 || w.volume < down[i - 1].volume))).toBe(true);
    expect(fade[180]).toMatchObject({ volume: 0.5, playing: false });
    // Played again, it plays at the user's volume.
    e.controls.togglePlay();
    await e.advance(10);
    expect(audio.playing()).toBe(true);
    expect(audio.volume()).toBe(0.5);
  });

  it('fades from where the user moved the volume', async () => {
    const e = await freshEngine();
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: 0.5 });
    const audio = await e.play(song('a'));
    e.engine.startManualFadeOut();
    await e.advance(5_000);
    expect(e.shown()).toBeCloseTo(0.5 - (50 * 0.5) / 180, 10);
    e.controls.setVolumeFromSlider(20);
    expect(audio.volume()).toBe(0.2);
    expect(e.shown()).toBe(0.2);
    await e.advance(100);
    expect(e.shown()).toBeCloseTo(0.2 - 0.5 / 180, 10);
    await e.advance(7_000);
    expect(audio.playing()).toBe(true);
    await e.advance(200);
    expect(audio.playing()).toBe(false);
    // Over, the fade-out gives back the volume it began at.
    expect(e.player().appVolume).toBe(0.5);
    expect(e.shown()).toBe(0.5);
  });

  it.each([
    ['another song is asked for', 'other'],
    ['"Siguiente" is pressed', 'next'],
    ['"Stop" is pressed', 'stop'],
  ] as const)('never raises the volume of the song fading out when %s; the next song gets it back', async (_label, how) => {
    const e = await freshEngine();
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: 0.5 });
    const queue = [song('a'), song('b')];
    const audio = await e.play(queue[0]);
    e.player().setQueue(queue);
    e.engine.startManualFadeOut();
    await e.advance(9_000);
    const heard = audio.volume();
    expect(heard).toBeLessThan(0.3);
    const asked = Date.now();
    const stopped = how === 'stop' ? e.controls.stopPlayer() : null;
    if (how === 'next') e.player().playNext();
    if (how === 'other') e.player().requestPlay(song('c'));
    await e.advance(STOP_FADE_MS);
    await stopped;
    expect(audio.unloaded).toBe(true);
    const old = e.writesOf(0);
    expect(old.every((w, i) => i === 0 || w.volume <= old[i - 1].volume)).toBe(true);
    // The stop fade starts from the level heard.
    expect(e.writesOf(0, asked + 1)[0].volume).toBeCloseTo(heard * (1 - 1 / 30), 10);
    expect(e.engine.isManualFadeOutActive()).toBe(false);
    if (how === 'stop') {
      await e.advance(100);
      expect(e.world.audios).toHaveLength(1);
      expect(e.player()).toMatchObject({ currentStatus: null, appVolume: 0.5 });
    } else {
      const next = await e.untilPlaying(2);
      expect(next.startVolume).toBe(0.5);
      expect(e.player().appVolume).toBe(0.5);
    }
  });

  it('is cancelled by the play button, which gives the volume back', async () => {
    const e = await freshEngine();
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: 0.5 });
    const audio = await e.play(song('a'));
    e.engine.startManualFadeOut();
    await e.advance(5_000);
    const count = e.writesOf(0).length;
    e.controls.togglePlay();
    expect(e.player().appVolume).toBe(0.5);
    expect(audio.playing()).toBe(true);
    expect(e.engine.isManualFadeOutActive()).toBe(false);
    await e.advance(20_000);
    expect(e.writesOf(0)).toHaveLength(count + 1);
    expect(audio.playing()).toBe(true);
  });
});

describe('mute wins', () => {
  const noAudibleWriteWhileMuted = (e: Engine) =>
    expect(e.world.writes.filter((w) => w.muted && w.volume > 0)).toEqual([]);

  it('keeps the first play silent and puts the default volume where unmuting finds it', async () => {
    const e = await freshEngine();
    e.usePlayerStore.setState({ isMuted: true, appVolume: 0, previousVolume: 0.8 });
    const audio = await e.play(song('a'));
    expect(audio.startVolume).toBe(0);
    expect(e.player()).toMatchObject({ appVolume: 0, previousVolume: 0.7, hasPlayedOnce: true });
    e.player().toggleMute();
    expect(audio.volume()).toBe(0.7);
  });

  it('runs a slow start silently while muted and goes on audibly after unmuting', async () => {
    const e = await freshEngine();
    e.usePlayerStore.setState({ hasPlayedOnce: true, isMuted: true, appVolume: 0, previousVolume: 0.6 });
    const audio = await e.play(song('lento', { inicio_lento: 1, inicio_segundos: 3 }));
    expect(audio.startVolume).toBe(0);
    await e.advance(1_000);
    noAudibleWriteWhileMuted(e);
    expect(e.player().previousVolume).toBe(0.6);
    e.player().toggleMute();
    expect(audio.volume()).toBeCloseTo(0.2, 10);
    await e.advance(2_000);
    expect(audio.volume()).toBeCloseTo(0.6, 10);
  });

  it('keeps an end fade and the volume it gives back silent while muted', async () => {
    const e = await freshEngine();
    const audio = await e.play(range('rango', '01:00', '02:00'));
    await e.advance(45_000);
    e.player().toggleMute();
    expect(audio.volume()).toBe(0);
    await e.advance(20_000);
    noAudibleWriteWhileMuted(e);
    const next = await e.play(song('b'));
    expect(next.startVolume).toBe(0);
    noAudibleWriteWhileMuted(e);
    expect(e.player()).toMatchObject({ appVolume: 0, previousVolume: 0.7, isMuted: true });
  });

  it('runs a manual fade-out silently while muted and leaves the mute on', async () => {
    const e = await freshEngine();
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: 0.5 });
    const audio = await e.play(song('a'));
    e.engine.startManualFadeOut();
    await e.advance(2_000);
    e.player().toggleMute();
    await e.advance(20_000);
    expect(audio.playing()).toBe(false);
    noAudibleWriteWhileMuted(e);
    expect(e.player()).toMatchObject({ appVolume: 0, isMuted: true, previousVolume: 0.5 });
  });
});

describe('what a load sets up', () => {
  it('plays a catalogue song from the music root with its type and format', async () => {
    const e = await freshEngine();
    await e.paths.setMusicBasePath(musicDir);
    e.world.nextLength = 187.5;
    const audio = await e.play(song('tema', { source: undefined, ruta_personal: undefined, ubicacion: 'P3\\tema.m4a' }));
    expect(audio.options).toMatchObject({ html5: true, format: ['m4a'] });
    expect(e.world.urls.created.map((u) => u.type)).toEqual(['audio/mp4']);
    await e.advance(0);
    // A whole song takes the audio's own length once it has loaded.
    expect(e.player().currentDuration).toBe(187.5);
  });

  it('plays a song the host gives a file URL for from that URL, reading nothing into the page; one it cannot open not at all', async () => {
    const e = await freshEngine();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const path = join(musicDir, 'a.mp3');
    mediaAnswers.set(path, { url: `file://${path}` });
    const audio = await e.play(song('a'));
    expect(audio.options).toMatchObject({ src: [`file://${path}`], html5: true, preload: 'metadata', format: ['mp3'] });
    expect(reads).toEqual([]);
    expect(e.world.urls.created).toEqual([]);

    // Unreadable: the host's own text, and the player idle.
    mediaAnswers.set(join(musicDir, 'b.mp3'), { error: 'Permission denied (os error 13)' });
    e.player().requestPlay(song('b'));
    await e.advance(STOP_FADE_MS);
    await e.until(() => e.player().currentStatus === null, 'estado inactivo');
    expect(errors).toHaveBeenCalledWith('[playerService] Error en loadAndPlay:', 'Permission denied (os error 13)');
    expect(reads).toEqual([]);
    expect(e.world.audios).toHaveLength(1);
  });

  it('plays an MP3 from a copy without its tags, and an M4A as it is, leaving both files alone', async () => {
    const e = await freshEngine();
    // An ID3v2.3 tag of 4 bytes, two bytes of audio, an ID3v1 tag.
    const tagged = Buffer.concat([
      Buffer.from([0x49, 0x44, 0x33, 3, 0, 0, 0, 0, 0, 4]),
      Buffer.from('TIT2'),
      Buffer.from([0xff, 0xfb]),
      Buffer.concat([Buffer.from('TAG'), Buffer.alloc(125, 0x20)]),
    ]);
    const path = join(musicDir, 'etiquetas.mp3');
    writeFileSync(path, tagged);
    await e.play(song('etiquetas'));
    expect([...new Uint8Array(await e.world.urls.created[0].blob.arrayBuffer())]).toEqual([0xff, 0xfb]);
    expect(e.world.urls.created[0].type).toBe('audio/mpeg');
    expect(readFileSync(path).equals(tagged)).toBe(true);

    await e.paths.setMusicBasePath(musicDir);
    await e.play(song('tema', { source: undefined, ruta_personal: undefined, ubicacion: 'P3\\tema.m4a' }));
    expect(await blobText(e, e.last())).toBe('ftyp m4a');
  });

  it('plays a song whose media reports a length of 0 to its real end, keeping its own length', async () => {
    const e = await freshEngine();
    e.world.nextLength = 12;
    e.world.nextReportedLength = 0;
    const statuses = track(e, 'currentStatus');
    const audio = await e.play(song('a', { duracion: '00:12' }));
    await e.advance(0);
    expect(audio.duration()).toBe(0);
    expect(e.player().currentDuration).toBe(12);
    await e.advance(11_000);
    expect(audio.playing()).toBe(true);
    expect(e.player().currentStatus).toBe('playing');
    await e.advance(1_100);
    expect(e.player()).toMatchObject({ currentStatus: null, currentProgress: 0 });
    expect(statuses).toEqual(['loading', 'playing', null]);
  });

  it.each([
    ['an empty end', { opttotal: 0, posicioninicial: '01:00', posicionfinal: '' }],
    ['an end not after the start', { opttotal: 0, posicioninicial: '02:00', posicionfinal: '01:00' }],
    ['an unreadable end', { opttotal: 0, posicioninicial: '01:00', posicionfinal: 'ab:cd' }],
    ['a whole song', { opttotal: 1, posicioninicial: '01:00', posicionfinal: '02:00' }],
  ] as const)('plays the whole song for a range with %s', async (_label, fields) => {
    const e = await freshEngine();
    const audio = await e.play(song('a', fields));
    expect(audio.position()).toBeCloseTo(0, 2);
    expect(e.player().parcialEnabled).toBe(false);
    expect(e.world.urls.created.map((u) => u.type)).toEqual(['audio/mpeg']);
  });

  it('counts an unreadable length as none until the audio tells its own', async () => {
    const e = await freshEngine();
    e.world.nextLength = 42;
    const durations = track(e, 'currentDuration');
    await e.play(song('a', { duracion: 'ab:cd' }));
    await e.advance(0);
    expect(durations[0]).toBeNaN();
    expect(e.player().currentDuration).toBe(42);
  });

  it.each([
    ['a personal song without a path', () => song('a', { ruta_personal: '' }), null],
    ['a catalogue song without a music root', () => song('a', { source: undefined, ubicacion: 'P3\\tema.m4a' }), null],
    ['a file that cannot be read', () => song('falta'), '[playerService] Error en loadAndPlay:'],
    ['a location that leads out of the root', () => song('a', { source: undefined, ubicacion: '..\\..\\x.mp3' }), '[playerService] Error en loadAndPlay:'],
    ['an audio that fails to load', () => song('a'), '[playerService] Error cargando audio:'],
  ] as const)('goes idle for %s', async (label, make, logged) => {
    const e = await freshEngine();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const settings = await e.Store.load('config.json');
    if (label.includes('without a music root')) await settings.delete('musicBasePath');
    else await e.paths.setMusicBasePath(musicDir);
    // Every try fails.
    if (label.includes('fails to load')) e.world.failLoads = Array.from({ length: e.engine.LOAD_ATTEMPTS }, (_, k) => `fallo ${k + 1}`);
    const statuses = track(e, 'currentStatus');
    e.player().requestPlay(make());
    await e.until(() => statuses.length >= 2 && statuses[statuses.length - 1] === null, 'estado inactivo');
    await e.advance(0);
    expect(e.player().currentStatus).toBe(null);
    if (logged === null) expect(errors).not.toHaveBeenCalled();
    else expect(errors.mock.calls.map((c) => c[0])).toContain(logged);
  });

  it.each([
    ['once', 1],
    ['twice', 2],
    // A negative count: that many tries fewer than the player makes.
    ['on every try but the last', -1],
  ] as const)('tries a load again that fails %s, and plays the song from a fresh audio', async (_label, count) => {
    const e = await freshEngine();
    const failures = count < 0 ? e.engine.LOAD_ATTEMPTS + count : count;
    const warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    e.world.failLoads = Array.from({ length: failures }, () => 'fuente no admitida');
    const partial = song('a', { opttotal: 0, posicioninicial: '00:30', posicionfinal: '01:30', repite: 1, pausa: 5 });
    e.player().requestPlay(partial);
    const audio = await e.untilPlaying(failures + 1);
    // The range and the repeats are those of the one play that was asked for.
    expect(audio.position()).toBeCloseTo(30, 2);
    expect(e.player().repeatCountRemaining).toBe(1);
    expect(e.world.audios.slice(0, failures).every((a) => a.failed && a.unloaded)).toBe(true);
    expect(e.world.urls.live.size).toBe(1);
    expect(e.world.maxLiveAudios).toBe(1);
    expect(warnings).toHaveBeenCalledTimes(failures);
    expect(errors).not.toHaveBeenCalled();
  });

  it('takes the settings volume for the first play only', async () => {
    const e = await freshEngine();
    e.useSettingsStore.setState({ defaultVolume: 0.5 });
    const a = await e.play(song('a'));
    expect(a.startVolume).toBe(0.5);
    expect(e.player().appVolume).toBe(0.5);
    e.player().setAppVolume(0.4);
    expect(a.volume()).toBe(0.4);
    const b = await e.play(song('b'));
    expect(b.startVolume).toBe(0.4);
  });
});

describe('every control does what it says, whatever it interrupts', () => {
  const USER = 0.8;
  // A catalogue song (read from the music root) that the rows delete.
  const DELETED_ID = 77;
  const deletable = () =>
    song('c', { id: DELETED_ID, source: undefined, ruta_personal: undefined, ubicacion: 'c.mp3' });
  /** The loudest level an audio was heard at (writes to a stopped audio are not heard). */
  const heardPeak = (e: Engine, index: number) =>
    Math.max(...e.writesOf(index).filter((w) => w.playing).map((w) => w.volume));
  const settle = async (e: Engine, ms = 3_000) => {
    await new Promise((done) => realSetTimeout(done, 30));
    await e.advance(ms);
  };
  const queueOf = async (e: Engine, items: MusicItem[], index = 0) => {
    e.player().requestPlay(items[index]);
    e.player().setQueue(items);
    e.player().setCurrentIndex(index);
  };

  type Row = {
    name: string;
    run: (e: Engine) => Promise<void>;
    statuses: Array<string | null>;
    /** The slider's moves the row makes itself (none unless given). */
    volumes?: number[];
    /** A seek in the row raises the level again on purpose (to the level its position calls for). */
    rises?: boolean;
  };
  /** A screen's play of `item` from `list`, whose file check answers when `answer` is called. */
  const screenPlay = (e: Engine, item: MusicItem, list: MusicItem[]) => {
    let answer: (ok: boolean) => void = () => undefined;
    const started = e.startPlay({
      item,
      check: () => new Promise<boolean>((resolve) => (answer = resolve)),
      queue: () => ({ list, index: list.indexOf(item) }),
    });
    return { started, answer: (ok = true) => answer(ok) };
  };
  const heardAfter = (e: Engine, index: number, since: number) =>
    e.writesOf(index, since).filter((w) => w.playing).map((w) => w.volume);
  const falling = (levels: number[]) => levels.every((v, i) => i === 0 || v <= levels[i - 1] + 1e-12);
  const rows: Row[] = [
    {
      name: 'Stop while the song loads',
      statuses: ['loading', null],
      run: async (e) => {
        holdReads = true;
        e.player().requestPlay(song('a'));
        await e.until(() => heldReads.length === 1, 'lectura de a');
        await e.controls.stopPlayer();
        heldReads.forEach((release) => release());
        await settle(e);
        expect(e.world.audios).toHaveLength(0);
        expect(e.player().currentProgress).toBe(0);
      },
    },
    {
      name: 'another play while the song loads',
      statuses: ['loading', 'playing'],
      run: async (e) => {
        holdReads = true;
        e.player().requestPlay(song('a'));
        await e.until(() => heldReads.length === 1, 'lectura de a');
        e.player().requestPlay(song('b'));
        await e.until(() => heldReads.length === 2, 'lectura de b');
        heldReads.forEach((release) => release());
        await e.untilPlaying(1);
        await settle(e);
        expect(e.world.audios).toHaveLength(1);
        expect(await e.world.urls.created[0].blob.text()).toBe('ID3 b');
      },
    },
    {
      name: '"Siguiente" while the song loads',
      statuses: ['loading', 'playing'],
      run: async (e) => {
        holdReads = true;
        const items = [song('a'), song('b')];
        await queueOf(e, items);
        await e.until(() => heldReads.length === 1, 'lectura de a');
        e.controls.playNextFromBar();
        await e.until(() => heldReads.length === 2, 'lectura de b');
        heldReads.forEach((release) => release());
        await e.untilPlaying(1);
        await settle(e);
        expect(e.world.audios).toHaveLength(1);
        expect(await e.world.urls.created[0].blob.text()).toBe('ID3 b');
        expect(e.player().currentIndex).toBe(1);
      },
    },
    {
      name: '"Siguiente" at the end of the queue while the last song loads',
      statuses: ['loading', 'playing', 'stopped', 'loading', null],
      run: async (e) => {
        const items = [song('a'), song('b')];
        await queueOf(e, items);
        const a = await e.untilPlaying(1);
        holdReads = true;
        e.controls.playNextFromBar();
        await e.advance(STOP_FADE_MS);
        await e.until(() => heldReads.length === 1, 'lectura de b');
        e.controls.playNextFromBar();
        heldReads.forEach((release) => release());
        await settle(e);
        expect(e.world.audios).toHaveLength(1);
        expect(a.unloaded).toBe(true);
        expect(e.player().currentProgress).toBe(0);
      },
    },
    {
      name: '"Fade out" during a slow start',
      statuses: ['loading', 'playing', null],
      run: async (e) => {
        const audio = await e.play(song('lento', { inicio_lento: 1, inicio_segundos: 30 }));
        await e.advance(2_000);
        e.engine.startManualFadeOut();
        await e.advance(20_000);
        expect(audio.playing()).toBe(false);
        expect(heardPeak(e, 0)).toBeCloseTo((USER * 20) / 300, 10);
        expect(e.engine.isManualFadeOutActive()).toBe(false);
      },
    },
    {
      name: 'Stop during a slow start',
      statuses: ['loading', 'playing', null],
      run: async (e) => {
        const audio = await e.play(song('lento', { inicio_lento: 1, inicio_segundos: 30 }));
        await e.advance(2_000);
        const stopped = e.controls.stopPlayer();
        await e.advance(STOP_FADE_MS);
        await stopped;
        await settle(e);
        expect(audio.unloaded).toBe(true);
        expect(heardPeak(e, 0)).toBeCloseTo((USER * 20) / 300, 10);
      },
    },
    {
      name: 'a range shorter than the end fade, with a slow start',
      statuses: ['loading', 'playing', null],
      run: async (e) => {
        const audio = await e.play(range('lento', '00:00', '00:15', { inicio_lento: 1, inicio_segundos: 10 }));
        await e.advance(18_000);
        expect(audio.playing()).toBe(false);
        // The end fade takes over the slow start at the first look at the position (its fifth step)
        // and goes down from there, for the 17 s the range and its 2 s after last; the slider keeps
        // the level it reached until the next load.
        const heard = e.writesOf(0).filter((w) => w.playing);
        const top = heard.findIndex((w) => w.volume === Math.max(...heard.map((h) => h.volume)));
        expect(heard[top].volume).toBeCloseTo((USER * 5) / 100, 10);
        expect(heard.slice(top).every((w, i, down) => i === 0 || w.volume < down[i - 1].volume)).toBe(true);
        expect(heard[heard.length - 1].volume).toBeCloseTo((USER * 5) / 100 - (165 * ((USER * 5) / 100 - 0.02)) / 200, 2);
        expect(e.shown()).toBe(heard[heard.length - 1].volume);
      },
    },
    {
      name: 'a range with a slow start and "Fade out"',
      statuses: ['loading', 'playing', null],
      run: async (e) => {
        const audio = await e.play(range('lento', '01:00', '02:00', { inicio_lento: 1, inicio_segundos: 10 }));
        await e.advance(3_000);
        e.engine.startManualFadeOut();
        await e.advance(20_000);
        expect(audio.playing()).toBe(false);
        expect(heardPeak(e, 0)).toBeCloseTo(USER * 0.3, 10);
      },
    },
    {
      name: 'a deleted song in the queue',
      statuses: ['loading', 'playing', 'stopped', 'loading', 'playing'],
      run: async (e) => {
        const items = [song('a'), deletable(), song('b')];
        await queueOf(e, items);
        const a = await e.untilPlaying(1);
        expect(e.controls.forgetDeletedSong(DELETED_ID)).toBe(false);
        expect(e.player().queue).toEqual([items[0], items[2]]);
        expect(a.playing()).toBe(true);
        e.controls.playNextFromBar();
        await e.advance(STOP_FADE_MS);
        await e.untilPlaying(2);
        expect(e.player()).toMatchObject({ currentIndex: 1, currentItem: items[2] });
      },
    },
    {
      name: 'the deleted song while it loads',
      statuses: ['loading', 'playing', 'stopped', 'loading', null, 'loading', 'playing'],
      run: async (e) => {
        const items = [song('a'), deletable(), song('b')];
        await queueOf(e, items);
        await e.untilPlaying(1);
        holdReads = true;
        e.controls.playNextFromBar();
        await e.advance(STOP_FADE_MS);
        await e.until(() => heldReads.length === 1, 'lectura de c');
        expect(e.controls.forgetDeletedSong(DELETED_ID)).toBe(true);
        heldReads.forEach((release) => release());
        holdReads = false;
        await settle(e);
        expect(e.world.audios).toHaveLength(1);
        expect(e.player()).toMatchObject({ currentItem: null, queue: [items[0], items[2]], currentIndex: 0 });
        // "Siguiente" goes on with the song that followed the deleted one.
        e.controls.playNextFromBar();
        await e.untilPlaying(2);
        expect(e.player().currentItem).toBe(items[2]);
      },
    },
    {
      name: 'pause during the countdown before a repeat',
      statuses: ['loading', 'playing', 'paused'],
      run: async (e) => {
        e.world.nextLength = 10;
        await e.play(song('a', { duracion: '00:10', repite: 1, pausa: 5 }));
        await e.advance(11_000);
        expect(e.player().repeatPauseRemaining).toBe(4);
        e.controls.togglePlay();
        await e.advance(1_000);
        expect(e.player().repeatPauseRemaining).toBe(0);
        await e.advance(10_000);
        expect(e.world.audios).toHaveLength(1);
        e.world.nextLength = 300;
      },
    },
    {
      name: 'sessions screen: Stop while the file is checked; then an older click answering last loses',
      statuses: ['loading', 'playing'],
      run: async (e) => {
        const items = [song('a'), song('b')];
        const first = screenPlay(e, items[0], items);
        await e.controls.stopPlayer();
        first.answer();
        expect(await first.started).toBe(false);
        await settle(e);
        expect(e.world.audios).toHaveLength(0);
        // A, then B; B's check answers first: B plays and A never replaces it.
        const a = screenPlay(e, items[0], items);
        const b = screenPlay(e, items[1], items);
        b.answer();
        await b.started;
        a.answer();
        expect(await a.started).toBe(false);
        await e.untilPlaying(1);
        await settle(e);
        expect(e.world.audios).toHaveLength(1);
        expect(e.player().currentItem).toBe(items[1]);
      },
    },
    {
      name: '"Fade out" in a range with a repeat, before its end fade: the fade-out ends the play',
      statuses: ['loading', 'playing', null],
      run: async (e) => {
        const audio = await e.play(range('rango', '01:00', '02:00', { repite: 1 }));
        await e.advance(35_000);
        const from = Date.now();
        e.engine.startManualFadeOut();
        await e.advance(30_000);
        expect(falling(heardAfter(e, 0, from))).toBe(true);
        expect(audio.playing()).toBe(false);
        expect(e.world.audios).toHaveLength(1);
        expect(e.player()).toMatchObject({ currentStatus: null, repeatCountRemaining: 0 });
      },
    },
    {
      name: '"Fade out" when the range ends during it: no repeat',
      statuses: ['loading', 'playing', null],
      run: async (e) => {
        const audio = await e.play(range('rango', '01:00', '01:30', { repite: 1, pausa: 2 }));
        await e.advance(20_000);
        e.engine.startManualFadeOut();
        await e.advance(30_000);
        expect(audio.playing()).toBe(false);
        expect(e.world.audios).toHaveLength(1);
        expect(e.player()).toMatchObject({ currentStatus: null, repeatPauseRemaining: 0 });
      },
    },
    {
      name: '"Fade out" when a whole song ends during it: no next song in continuous play',
      statuses: ['loading', 'playing', null],
      run: async (e) => {
        e.world.nextLength = 30;
        e.player().toggleRepeat();
        const items = [song('a', { duracion: '00:30' }), song('c')];
        await queueOf(e, items);
        await e.untilPlaying(1);
        e.world.nextLength = 300;
        await e.advance(20_000);
        e.engine.startManualFadeOut();
        await e.advance(15_000);
        await settle(e);
        expect(e.world.audios).toHaveLength(1);
        expect(e.player()).toMatchObject({ currentStatus: null, currentIndex: 0 });
        e.player().toggleRepeat();
      },
    },
    {
      name: '"20s" during the end fade: the level the new position calls for',
      statuses: ['loading', 'playing', null],
      rises: true,
      run: async (e) => {
        const audio = await e.play(range('rango', '01:00', '02:00'));
        await e.advance(45_000);
        expect(audio.volume()).toBeLessThan(USER * 0.8);
        e.controls.jumpToTwenty();
        await e.advance(3_000);
        expect(audio.position()).toBeCloseTo(83, 0);
        expect(audio.volume()).toBeCloseTo(USER, 10);
        // The fade comes again over the range's last 20 s, and the range ends faded.
        await e.advance(30_000);
        expect(audio.volume()).toBeLessThan(USER * 0.5);
        await e.advance(20_000);
        expect(e.player().currentStatus).toBe(null);
        const heard = e.writesOf(0).filter((w) => w.playing);
        expect(heard[heard.length - 1].volume).toBeLessThan(0.001);
      },
    },
    {
      name: 'pause and play during the end fade: it goes on, follows the slider and ends faded',
      statuses: ['loading', 'playing', 'paused', 'playing', null],
      run: async (e) => {
        const audio = await e.play(range('rango', '01:00', '02:00'));
        await e.advance(45_000);
        e.controls.togglePlay();
        await e.advance(2_000);
        const paused = audio.volume();
        e.controls.togglePlay();
        await e.advance(1_000);
        expect(audio.volume()).toBeLessThan(paused);
        e.controls.setVolumeFromSlider(30);
        expect(audio.volume()).toBe(0.3);
        expect(e.shown()).toBe(0.3);
        await e.advance(1_000);
        expect(e.shown()).toBeLessThan(0.3);
        expect(e.shown()).toBe(audio.volume());
        await e.advance(19_000);
        expect(e.player().currentStatus).toBe(null);
        const heard = e.writesOf(0).filter((w) => w.playing);
        expect(heard[heard.length - 1].volume).toBeLessThan(0.001);
        // Faded fully: the slider reads 0 until the next load gives the user's volume back.
        expect(e.shown()).toBe(0);
        e.controls.setVolumeFromSlider(80);
      },
    },
    {
      name: 'the slider lowered during the end fade: the level follows at once',
      statuses: ['loading', 'playing', null],
      run: async (e) => {
        const audio = await e.play(range('rango', '00:00', '01:00'));
        await e.advance(41_000);
        e.controls.setVolumeFromSlider(20);
        expect(audio.volume()).toBeLessThanOrEqual(0.2);
        expect(e.shown()).toBe(audio.volume());
        await e.advance(1_000);
        expect(audio.volume()).toBeLessThanOrEqual(0.2);
        await e.advance(10_000);
        expect(audio.volume()).toBeLessThan(0.2 * 0.5);
        await e.advance(11_000);
        expect(audio.playing()).toBe(false);
        e.controls.setVolumeFromSlider(80);
        e.usePlayerStore.setState({ appVolume: USER });
      },
    },
    {
      name: '"Pausar" during the stop fade after "Siguiente": the next song waits paused',
      statuses: ['loading', 'playing', 'stopped', 'loading', 'paused', 'playing'],
      run: async (e) => {
        const items = [song('a'), song('c')];
        await queueOf(e, items);
        const a = await e.untilPlaying(1);
        e.controls.playNextFromBar();
        await e.advance(500);
        e.controls.togglePlay();
        expect(a.unloaded).toBe(true);
        await e.until(() => e.world.audios.length === 2 && e.player().currentStatus === 'paused', 'c en pausa');
        await e.advance(5_000);
        const c = e.last();
        expect(c.playing()).toBe(false);
        expect(c.playCalls).toBe(0);
        e.controls.togglePlay();
        await e.advance(10);
        expect(c.playing()).toBe(true);
        expect(c.volume()).toBe(USER);
      },
    },
    {
      name: 'pause, "Fade out", then play in a range: again from the range start',
      statuses: ['loading', 'playing', 'paused', null, 'playing'],
      run: async (e) => {
        const audio = await e.play(range('rango', '01:00', '02:00'));
        await e.advance(2_000);
        e.controls.togglePlay();
        await e.advance(10);
        e.engine.startManualFadeOut();
        await e.advance(20_000);
        e.controls.togglePlay();
        await e.advance(10);
        expect(audio.playing()).toBe(true);
        expect(audio.starts[audio.starts.length - 1]).toBe(60);
        expect(audio.volume()).toBe(USER);
      },
    },
    {
      name: '"Fade out" as a slow start begins: the song does not rise',
      statuses: ['loading', 'playing', null],
      run: async (e) => {
        const audio = await e.play(song('lento', { inicio_lento: 1, inicio_segundos: 30 }));
        e.engine.startManualFadeOut();
        await e.advance(20_000);
        expect(audio.playing()).toBe(false);
        expect(Math.max(0, ...e.writesOf(0).filter((w) => w.playing).map((w) => w.volume))).toBeLessThan(0.01);
      },
    },
    {
      name: 'a range starts at its start: nothing before it sounds',
      statuses: ['loading', 'playing'],
      run: async (e) => {
        const audio = await e.play(range('rango', '01:00', '02:00'));
        expect(audio.starts).toEqual([60]);
      },
    },
    {
      name: 'a play clicked during the stop fade after Stop, with a read ahead in flight, plays',
      statuses: ['loading', 'playing', null, 'loading', 'playing'],
      run: async (e) => {
        const items = [song('a'), song('b'), song('c')];
        await queueOf(e, items);
        await e.untilPlaying(1);
        holdReads = true;
        await e.advance(2_500);
        await e.until(() => heldReads.length === 1, 'lectura adelantada de b');
        const stopped = e.controls.stopPlayer();
        await e.advance(1_600);
        await stopped;
        const click = screenPlay(e, items[2], items);
        click.answer();
        expect(await click.started).toBe(true);
        heldReads.forEach((release) => release());
        holdReads = false;
        await e.untilPlaying(2);
        expect(e.player().currentItem).toBe(items[2]);
      },
    },
    {
      name: 'a play clicked during the stop fade of Stop, with a read ahead in flight, plays',
      statuses: ['loading', 'playing', 'stopped', 'loading', 'playing'],
      run: async (e) => {
        const items = [song('a'), song('b'), song('c')];
        await queueOf(e, items);
        await e.untilPlaying(1);
        holdReads = true;
        await e.advance(2_500);
        await e.until(() => heldReads.length === 1, 'lectura adelantada de b');
        const stopped = e.controls.stopPlayer();
        await e.advance(500);
        const click = screenPlay(e, items[2], items);
        click.answer();
        expect(await click.started).toBe(true);
        await e.advance(1_000);
        await stopped;
        await e.until(() => heldReads.length === 2, 'lectura de c');
        heldReads.forEach((release) => release());
        holdReads = false;
        await e.untilPlaying(2);
        expect(e.player().currentItem).toBe(items[2]);
        expect(await blobText(e, e.last())).toBe('ID3 c');
      },
    },
    {
      name: 'a play clicked while continuous play moves on by itself still plays',
      statuses: ['loading', 'playing', 'loading', 'playing', 'stopped', 'loading', 'playing'],
      run: async (e) => {
        e.world.nextLength = 10;
        e.player().toggleRepeat();
        const items = [song('a', { duracion: '00:10' }), song('b'), song('c')];
        await queueOf(e, items);
        await e.untilPlaying(1);
        e.world.nextLength = 300;
        await e.advance(9_500);
        const click = screenPlay(e, items[2], items);
        // The song ends and continuous play asks for the next one while the click's check runs.
        await e.advance(600);
        await e.untilPlaying(2);
        click.answer();
        expect(await click.started).toBe(true);
        await e.advance(STOP_FADE_MS);
        await e.untilPlaying(3);
        expect(e.player().currentItem).toBe(items[2]);
        e.player().toggleRepeat();
      },
    },
  ];

  it.each(rows)('$name', async (row) => {
    const e = await freshEngine();
    await e.paths.setMusicBasePath(musicDir);
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: USER });
    const statuses = track(e, 'currentStatus');
    const volumes = track(e, 'appVolume');
    await row.run(e);
    expect(statuses).toEqual(row.statuses);

    // No level above the user's volume; no level rises once a fade has begun to lower it.
    expect(e.world.writes.filter((w) => w.volume > USER + 1e-9)).toEqual([]);
    for (const audio of row.rises ? [] : e.world.audios) {
      const heard = e.writesOf(audio.index).filter((w) => w.playing);
      const firstFall = heard.findIndex((w, i) => i > 0 && w.volume < heard[i - 1].volume);
      if (firstFall < 0) continue;
      const after = heard.slice(firstFall);
      expect(after.every((w, i) => i === 0 || w.volume <= after[i - 1].volume), `audio ${audio.index}`).toBe(true);
    }
    // No fade moved the user's volume: the slider follows a fade through the engine's flags, the
    // player's volume stays what the user chose.
    expect(volumes.slice(0, row.volumes?.length ?? 0)).toEqual(row.volumes ?? []);
    expect(volumes.slice(row.volumes?.length ?? 0).every((v) => v === USER)).toBe(true);

    // The next song starts at the user's volume and stays there.
    holdReads = false;
    const next = await e.play(song('b'));
    expect(next.startVolume).toBe(USER);
    await e.advance(1_000);
    expect(e.writesOf(next.index)).toEqual([]);
    expect(e.player().appVolume).toBe(USER);
  });
});

describe('the level, the slider, the restart and the errors, one case each', () => {
  const USER = 0.8;
  const fresh = async () => {
    const e = await freshEngine();
    await e.paths.setMusicBasePath(musicDir);
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: USER });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    return e;
  };
  const heardFrom = (e: Engine, index: number, since: number) => e.writesOf(index, since).filter((w) => w.playing);
  const neverRises = (levels: number[]) => levels.every((v, i) => i === 0 || v <= levels[i - 1] + 1e-12);

  it.each([15, 25])('a slow start of %i s in a range 01:00 to 01:30 hands over to the end fade and the range ends silent', async (seconds) => {
    const e = await fresh();
    const audio = await e.play(range('lento', '01:00', '01:30', { inicio_lento: 1, inicio_segundos: seconds }));
    await e.advance(10_600);
    const heard = audio.volume();
    expect(heard).toBeLessThan(USER);
    const since = Date.now();
    await e.advance(22_000);
    const down = heardFrom(e, 0, since).map((w) => w.volume);
    expect(down.every((v) => v <= heard + 1e-12) && neverRises(down)).toBe(true);
    expect(audio.playing()).toBe(false);
    expect(audio.stops.at(-1)?.volume ?? audio.volume()).toBe(0);
    expect(e.player()).toMatchObject({ currentStatus: null, appVolume: USER });
    expect(e.shown()).toBe(0);
    // The next load gives the user's volume back.
    const next = await e.play(song('b'));
    expect(next.startVolume).toBe(USER);
    expect(e.shown()).toBe(USER);
  });

  it('a seek into the last 20 s during a slow start: the end fade from the level heard, to silence', async () => {
    const e = await fresh();
    const audio = await e.play(range('lento', '01:00', '02:00', { inicio_lento: 1, inicio_segundos: 25 }));
    await e.advance(3_000);
    const heard = audio.volume();
    e.controls.seekToFraction(0.75);
    const since = Date.now();
    await e.advance(18_000);
    const down = heardFrom(e, 0, since).map((w) => w.volume);
    expect(down.every((v) => v <= heard + 1e-12) && neverRises(down)).toBe(true);
    expect(down.at(-1)).toBe(0);
    expect(e.player().currentStatus).toBe(null);
  });

  it('"Fade out" at 01:38 cancelled at 01:50 in a range 01:00 to 02:00: the end fade from the level heard, silent at the end', async () => {
    const e = await fresh();
    const audio = await e.play(range('rango', '01:00', '02:00'));
    await e.advance(38_000);
    e.engine.startManualFadeOut();
    await e.advance(12_000);
    const heard = audio.volume();
    expect(e.shown()).toBe(heard);
    e.controls.togglePlay();
    expect(e.engine.isManualFadeOutActive()).toBe(false);
    const since = Date.now();
    await e.advance(13_000);
    const down = heardFrom(e, 0, since).map((w) => w.volume);
    expect(down.every((v) => v <= heard + 1e-12) && neverRises(down)).toBe(true);
    expect(down.at(-1)).toBe(0);
    expect(e.player()).toMatchObject({ currentStatus: null, appVolume: USER });
  });

  it('the slider shows the slow start rising and "Fade out" falling, then the volume again', async () => {
    const e = await fresh();
    const audio = await e.play(song('lento', { inicio_lento: 1, inicio_segundos: 10 }));
    await e.advance(5_000);
    expect(e.shown()).toBeCloseTo(USER / 2, 10);
    expect(e.shown()).toBe(audio.volume());
    expect(e.player().appVolume).toBe(USER);
    await e.advance(5_100);
    expect(e.shown()).toBe(USER);
    e.engine.startManualFadeOut();
    await e.advance(9_000);
    expect(e.shown()).toBeCloseTo(USER / 2, 10);
    expect(e.shown()).toBe(audio.volume());
    await e.advance(10_000);
    expect(audio.playing()).toBe(false);
    expect(e.shown()).toBe(USER);
    expect(e.player().appVolume).toBe(USER);
  });

  it('a seek after the end of a whole song, then "Reproducir": it plays from where the seek put it', async () => {
    const e = await fresh();
    e.world.nextLength = 60;
    const audio = await e.play(song('a', { duracion: '01:00' }));
    await e.advance(61_000);
    expect(e.player().currentStatus).toBe(null);
    e.controls.seekToFraction(0.5);
    e.controls.togglePlay();
    await e.until(() => audio.playing() && e.player().currentStatus === 'playing', 'suena otra vez');
    expect(audio.starts.at(-1)).toBeCloseTo(30, 3);
  });

  it('the level a volume change sets while the audio starts is the one it plays at', async () => {
    const e = await fresh();
    e.world.nextLoadMs = 300;
    e.player().requestPlay(song('a'));
    await e.until(() => e.world.audios.length === 1, 'audio hecho');
    for (const value of [70, 50, 70, 80]) e.controls.setVolumeFromSlider(value);
    e.player().toggleMute();
    e.player().toggleMute();
    e.controls.setVolumeFromSlider(60);
    const audio = await e.untilPlaying(1);
    await e.advance(100);
    expect(audio.volume()).toBe(0.6);
    expect(e.shown()).toBe(0.6);
  });

  it('a media error in the middle of the song: idle, never played again from the top', async () => {
    const e = await fresh();
    const audio = await e.play(song('a'));
    await e.advance(30_000);
    audio.failNow('error de medio');
    await e.advance(100);
    expect(e.player().currentStatus).toBe(null);
    expect(audio.unloaded).toBe(true);
    await e.advance(5_000);
    expect(e.world.audios).toHaveLength(1);
    expect(e.world.writes.filter((w) => w.volume > 0 && w.at > Date.now() - 5_000)).toEqual([]);
  });

  it('a play the media refuses is tried again from a fresh audio; refused every time, the player is idle', async () => {
    const e = await fresh();
    e.world.nextPlayRejects = 1;
    e.player().requestPlay(song('a'));
    const second = await e.untilPlaying(2);
    expect(second.startVolume).toBe(USER);
    const statuses = track(e, 'currentStatus');
    // Another song, whose every try is refused.
    let tries = 0;
    e.world.onCreate = () => {
      tries += 1;
      e.world.nextPlayRejects = 1;
    };
    e.world.nextPlayRejects = 1;
    e.player().requestPlay(song('b'));
    await e.advance(STOP_FADE_MS);
    await e.until(() => e.player().currentStatus === null, 'inactivo');
    await e.advance(1_000);
    expect(tries).toBe(e.engine.LOAD_ATTEMPTS);
    expect(e.world.audios.some((a) => a.playing())).toBe(false);
    expect(statuses.at(-1)).toBe(null);
  });

  it('a seek while the audio starts: it plays, and from there', async () => {
    const e = await fresh();
    e.world.nextLoadMs = 200;
    e.player().requestPlay(song('a'));
    await e.until(() => e.world.audios.length === 1, 'audio hecho');
    e.controls.seekToFraction(0.5);
    const audio = await e.untilPlaying(1);
    await e.advance(1_000);
    expect(e.player().currentStatus).toBe('playing');
    expect(audio.position()).toBeGreaterThan(150);
    expect(audio.position()).toBeLessThan(152);
  });

  it('"Fade out" as the song starts, then the media refuses that play: nothing starts again', async () => {
    const e = await fresh();
    e.world.nextPlayRejects = 1;
    e.world.nextLoadMs = 100;
    e.player().requestPlay(song('a'));
    await e.until(() => e.world.audios.length === 1, 'audio hecho');
    e.engine.startManualFadeOut();
    await e.advance(2_000);
    expect(e.world.audios).toHaveLength(1);
    expect(e.player().currentStatus).toBe(null);
    expect(e.world.audios.some((a) => a.playing())).toBe(false);
  });

  it('continuous play after a range that faded whole: the next song and its slider at the user\'s volume', async () => {
    const e = await fresh();
    const items = [range('rango', '00:00', '00:30'), song('b')];
    e.player().toggleRepeat();
    e.player().requestPlay(items[0]);
    e.player().setQueue(items);
    e.player().setCurrentIndex(0);
    await e.untilPlaying(1);
    await e.advance(32_600);
    const next = await e.untilPlaying(2);
    expect(next.startVolume).toBe(USER);
    expect(e.shown()).toBe(USER);
    await e.advance(1_000);
    expect(next.volume()).toBe(USER);
  });

  it('a play request asks for the song\'s file before it returns, whatever the screens draw next', async () => {
    const e = await fresh();
    // The host is asked for the song's source (it opens the file) before the request returns.
    e.player().requestPlay(song('a'));
    expect(sourcesAsked).toEqual([join(musicDir, 'a.mp3')]);
    await e.until(() => reads.length === 1, 'lectura de a');
    e.player().requestPlay(song('tema', { source: undefined, ruta_personal: undefined, ubicacion: 'P3\\tema.m4a' }));
    await e.advance(STOP_FADE_MS);
    expect(sourcesAsked).toEqual([join(musicDir, 'a.mp3'), join(musicDir, 'P3', 'tema.m4a')]);
    // Outside the granted folders both are read into the page.
    await e.until(() => reads.length === 2, 'lectura de tema');
    expect(reads).toEqual([join(musicDir, 'a.mp3'), join(musicDir, 'P3', 'tema.m4a')]);
    // Its answer is awaited: a read still on its way would reach the next case's audios.
    await e.until(() => e.player().currentStatus === 'playing' && e.player().currentItem?.nombre === 'tema', 'tema sonando');
  });

  it('continuous play with the next song read ahead makes its audio before the screens hear of the move', async () => {
    const e = await fresh();
    const items = [song('a', { duracion: '00:10' }), song('b')];
    e.world.nextLength = 10;
    e.player().toggleRepeat();
    e.player().requestPlay(items[0]);
    e.player().setQueue(items);
    e.player().setCurrentIndex(0);
    await e.untilPlaying(1);
    e.world.nextLength = 300;
    await e.advance(2_500);
    await e.until(() => reads.length === 2, 'lectura adelantada');
    await new Promise((done) => realSetTimeout(done, 30));
    // A screen that follows the store draws after the store's subscribers are told, once the
    // work under way is done (React renders a store's change in a microtask).
    let audiosWhenMoved = -1;
    e.usePlayerStore.subscribe((state, prev) => {
      if (state.currentIndex !== prev.currentIndex) queueMicrotask(() => (audiosWhenMoved = e.world.audios.length));
    });
    await e.advance(8_000);
    await e.untilPlaying(2);
    expect(audiosWhenMoved).toBe(2);
  });
});

describe('the next song of the queue, read ahead while a song plays', () => {
  const USER = 0.8;
  const DELETED_ID = 78;
  const readsOf = (name: string) => reads.filter((path) => path.endsWith(`${name}.mp3`)).length;
  const startQueue = async (e: Engine, items: MusicItem[]) => {
    e.player().requestPlay(items[0]);
    e.player().setQueue(items);
    e.player().setCurrentIndex(0);
    return e.untilPlaying(1);
  };
  /** Lets the song play on until the next one was read ahead (after its first 2 s). */
  const untilReadAhead = async (e: Engine, name: string, count = 1) => {
    await e.advance(1_900);
    await new Promise((done) => realSetTimeout(done, 30));
    expect(readsOf(name)).toBe(count - 1);
    await e.advance(600);
    await e.until(() => readsOf(name) === count, `lectura adelantada de ${name}`);
    await new Promise((done) => realSetTimeout(done, 30));
  };
  const fresh = async () => {
    const e = await freshEngine();
    await e.paths.setMusicBasePath(musicDir);
    e.usePlayerStore.setState({ hasPlayedOnce: true, appVolume: USER });
    return e;
  };

  // The same move, with the next song read ahead before it or read when its load asks for it: the
  // player shows the same, and the song plays the same bytes at the same volume.
  it.each([
    ['"Siguiente", read ahead', 'next', true],
    ['"Siguiente", read on demand', 'next', false],
    ['continuous play, read ahead', 'continuous', true],
    ['continuous play, read on demand', 'continuous', false],
  ] as const)('%s', async (_label, move, ahead) => {
    const e = await fresh();
    const statuses = track(e, 'currentStatus');
    const volumes = track(e, 'appVolume');
    const items = [song('a', { duracion: '00:10' }), song('b', { duracion: '00:10' }), song('c')];
    if (move === 'continuous') {
      e.player().toggleRepeat();
      // A song that ends within its first 2 s is not read past.
      e.world.nextLength = ahead ? 10 : 1.8;
    }
    await startQueue(e, items);
    e.world.nextLength = 300;
    if (ahead) await untilReadAhead(e, 'b');
    const readBeforeMove = readsOf('b');
    if (move === 'next') {
      e.controls.playNextFromBar();
      await e.advance(STOP_FADE_MS);
    } else {
      await e.advance(ahead ? 7_500 : 0);
    }
    const b = await e.untilPlaying(2);
    // Read ahead, the next song plays from the audio made for it while the song before it played,
    // paused and silent until then: at most two elements at any moment.
    expect(b.ahead).toBe(ahead);
    expect(e.world.waiting.filter((a) => !a.unloaded)).toEqual([]);
    expect(e.world.maxLiveElements).toBeLessThanOrEqual(2);
    expect(readBeforeMove).toBe(ahead ? 1 : 0);
    expect(readsOf('b')).toBe(1);
    expect(await blobText(e, e.last())).toBe('ID3 b');
    expect(b.startVolume).toBe(USER);
    // "Siguiente" releases a song that plays; continuous play follows one that ended.
    expect(statuses).toEqual(
      move === 'next' ? ['loading', 'playing', 'stopped', 'loading', 'playing'] : ['loading', 'playing', 'loading', 'playing'],
    );
    expect(volumes).toEqual([]);
    expect(e.player()).toMatchObject({ currentIndex: 1, currentItem: items[1], currentProgress: 0 });
    await e.advance(1_000);
    // Nothing after its start (an audio made ahead is given its volume as its load takes it).
    expect(e.writesOf(b.index, b.startTimes[0] + 1)).toEqual([]);

    // Then, and only then, the song after it: one song ahead at a time.
    await e.until(() => readsOf('c') === 1, 'lectura adelantada de c');
    await e.advance(30_000);
    await new Promise((done) => realSetTimeout(done, 30));
    expect(reads.map((path) => path.slice(musicDir.length + 1))).toEqual(['a.mp3', 'b.mp3', 'c.mp3']);
  });

  type Row = { name: string; run: (e: Engine) => Promise<void> };
  const rows: Row[] = [
    {
      name: 'Stop lets it go: "Siguiente" then reads the song again',
      run: async (e) => {
        await startQueue(e, [song('a'), song('b')]);
        await untilReadAhead(e, 'b');
        const stopped = e.controls.stopPlayer();
        await e.advance(STOP_FADE_MS);
        await stopped;
        e.controls.playNextFromBar();
        await e.untilPlaying(2);
        expect(readsOf('b')).toBe(2);
        expect(e.player().currentStatus).toBe('playing');
      },
    },
    {
      name: 'a new queue lets it go: the song is read again, from the file as it is now',
      run: async (e) => {
        const path = join(musicDir, 'cambia.mp3');
        writeFileSync(path, 'ID3 antes');
        const items = [song('a'), song('cambia')];
        await startQueue(e, items);
        await untilReadAhead(e, 'cambia');
        writeFileSync(path, 'ID3 después');
        const waiting = e.world.waiting[0];
        expect(waiting.unloaded).toBe(false);
        expect(waiting.volume()).toBe(0);
        expect(waiting.playing()).toBe(false);
        e.player().setQueue([...items]);
        expect(waiting.unloaded).toBe(true);
        await e.until(() => readsOf('cambia') === 2, 'segunda lectura');
        e.controls.playNextFromBar();
        await e.advance(STOP_FADE_MS);
        await e.untilPlaying(2);
        expect(readsOf('cambia')).toBe(2);
        expect(await blobText(e, e.last())).toBe('ID3 después');
      },
    },
    {
      name: 'a jump to another entry lets it go',
      run: async (e) => {
        const path = join(musicDir, 'salto.mp3');
        writeFileSync(path, 'ID3 antes');
        const items = [song('a'), song('salto'), song('b')];
        await startQueue(e, items);
        await untilReadAhead(e, 'salto');
        // The screen moves the position to the last entry, and later back to the first.
        e.player().setCurrentIndex(2);
        e.player().setCurrentIndex(0);
        writeFileSync(path, 'ID3 después');
        await e.until(() => readsOf('salto') === 2, 'segunda lectura');
        e.controls.playNextFromBar();
        await e.advance(STOP_FADE_MS);
        await e.untilPlaying(2);
        expect(await blobText(e, e.last())).toBe('ID3 después');
      },
    },
    {
      name: 'the song read ahead is deleted: the one after it is read ahead and plays',
      run: async (e) => {
        const items = [
          song('a'),
          song('c', { id: DELETED_ID, source: undefined, ruta_personal: undefined, ubicacion: 'c.mp3' }),
          song('b'),
        ];
        await startQueue(e, items);
        await untilReadAhead(e, 'c');
        expect(e.controls.forgetDeletedSong(DELETED_ID)).toBe(false);
        await e.until(() => readsOf('b') === 1, 'lectura adelantada de b');
        e.controls.playNextFromBar();
        await e.advance(STOP_FADE_MS);
        await e.untilPlaying(2);
        expect(readsOf('b')).toBe(1);
        expect(readsOf('c')).toBe(1);
        expect(await blobText(e, e.last())).toBe('ID3 b');
      },
    },
    {
      name: 'a read in flight when the queue changes is dropped when it ends',
      run: async (e) => {
        await startQueue(e, [song('a'), song('b')]);
        holdReads = true;
        await e.advance(2_500);
        await e.until(() => heldReads.length === 1, 'lectura adelantada de b');
        e.player().setQueue([song('a'), song('c')]);
        await e.until(() => heldReads.length === 2, 'lectura adelantada de c');
        // The read of the new next song ends first, the dropped one after it: that one keeps nothing.
        heldReads[1]();
        await new Promise((done) => realSetTimeout(done, 30));
        heldReads[0]();
        await new Promise((done) => realSetTimeout(done, 30));
        holdReads = false;
        e.controls.playNextFromBar();
        await e.advance(STOP_FADE_MS);
        await e.untilPlaying(2);
        expect(readsOf('c')).toBe(1);
        expect(await blobText(e, e.last())).toBe('ID3 c');
      },
    },
    {
      name: '"Siguiente" during the read ahead takes its bytes when the read ends',
      run: async (e) => {
        await startQueue(e, [song('a'), song('b')]);
        holdReads = true;
        await e.advance(2_500);
        await e.until(() => heldReads.length === 1, 'lectura adelantada de b');
        e.controls.playNextFromBar();
        await e.advance(STOP_FADE_MS);
        await new Promise((done) => realSetTimeout(done, 30));
        expect(e.player().currentStatus).toBe('loading');
        heldReads[0]();
        holdReads = false;
        await e.untilPlaying(2);
        expect(readsOf('b')).toBe(1);
        expect(await blobText(e, e.last())).toBe('ID3 b');
      },
    },
    {
      name: 'a file that cannot be read ahead says nothing; its load reads it and reports it',
      run: async (e) => {
        const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
        await startQueue(e, [song('a'), song('falta')]);
        await untilReadAhead(e, 'falta');
        await e.advance(5_000);
        expect(readsOf('falta')).toBe(1);
        expect(errors).not.toHaveBeenCalled();
        expect(e.player().currentStatus).toBe('playing');
        e.controls.playNextFromBar();
        await e.advance(STOP_FADE_MS);
        await e.until(() => e.player().currentStatus === null, 'estado inactivo');
        expect(readsOf('falta')).toBe(2);
        expect(errors.mock.calls.map((c) => c[0])).toContain('[playerService] Error en loadAndPlay:');
      },
    },
  ];

  it.each(rows)('$name', async (row) => {
    const e = await fresh();
    const volumes = track(e, 'appVolume');
    await row.run(e);
    // A read ahead moves nothing the player shows.
    expect(volumes).toEqual([]);
  });
});
