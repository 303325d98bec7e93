// The player as a whole under random sequences of what a facilitator does: plays from the music
// list (whole songs) and from a session (ranges of 5 s to 2 min, repeats with their pause, slow
// starts up to 25 s) with the screen's file check, the first play of the program, the bar's
// controls, the slider, mute, continuous play, a deleted song, files that cannot be read, media that
// load late, fail to load, refuse to play or fail in the middle of a song, and the clock moving on
// by random amounts. The songs are MP3 and M4A files of the catalogue and of the personal library,
// read through the headless host from a temporary folder; each read reaches the player when the
// step says (the test holds the host's answer until then). The audio (howler in its HTML5 mode,
// see testing/fakeAudio.ts) and the clock are fakes: a unit test has no speaker, and the sequences
// cover minutes of playing. After every step, and every quarter or half second of a wait, the
// invariants below are checked; fast-check shrinks a failing sequence and prints it with its seed.
//   FC_NUM_RUNS=1000 FC_SEED=42 npx vitest run ui/player/playerModel.test.ts
// FC_EXAMPLE='<the sequence as printed>' runs that sequence first.
//
// The invariants:
// (a) after Stop and its 1.5 s fade nothing sounds until a new play request;
// (b) what the slider shows is what is heard: an audio that plays, with nothing held back by the
//     audio library, is at the slider's value (0 while muted), except during its stop fade, which
//     never moves the slider; a move of the slider is shown where the user put it;
// (c) a movement that goes down (end fade, manual fade-out, stop fade) never raises the level
//     unless the user did something meanwhile; nor does anything raise it inside the last 20 s of
//     a range that fades out;
// (d) after a manual fade-out that ends by itself the player is idle, nothing follows it, and the
//     slider reads the user's volume again;
// (e) "playing" only while an audio plays (or a repeat is counted down, or the song before fades
//     out), "paused" only while one is paused, and an audio that plays is shown "playing" and is
//     the current song's;
// (f) at most one audio exists;
// (g) the progress stays within 0 and the length, and follows the audio's position;
// (h) a new audio starts at the user's volume (the settings' default volume on the first play),
//     or silent for its slow start or while muted;
// (i) a play asked for is never dropped: in time its song has an audio (or its file could not be
//     read), and the player is no longer "loading";
// (k) the countdown before a repeat runs from the pause's seconds down by one each second;
// (l) a song plays at most its repeats plus one times per request, and exactly that many when
//     nothing interrupted it;
// (m) where a play starts: a new audio at its range's start (or the song's); played again after
//     its end or a fade-out, at the range's start, or where a seek after that end put it, or the
//     song's start; an audio that was heard is never made again for the same request (only its
//     repeats are new audios);
// (n) the timing table: when the last 20 s of a range that fades out come, the end fade (or the
//     manual fade-out the user asked for) owns the level; a range longer than 20 s that the
//     engine ends by itself ends silent; a slow start left alone reaches the user's volume after
//     its seconds; a manual fade-out is over within 20 s;
// (p) a play request with nothing to fade out has asked for its file (or made its audio) by the
//     time the request returns: the load never waits for the screen to draw;
// (q) the next song's audio, made ahead while a song plays: at most one, silent and never playing
//     until a load takes it, at most two elements in all, and alive only while the queue leads to
//     it (let go when the queue, its position or continuous play changes so that it does not);
// (r) a load of the entry whose audio waits takes that audio: it makes no audio of its own.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { MusicItem } from '../music/types';
import { BULK, type BulkAnswer, type Transport } from '../platform/transport';
import { startHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';

vi.mock('howler', async () => ({ Howl: (await import('./testing/fakeAudio')).FakeHowl, Howler: {} }));

const NUM_RUNS = Number(process.env.FC_NUM_RUNS ?? 300);
const SEED = process.env.FC_SEED === undefined ? 20261217 : Number(process.env.FC_SEED);
const STOP_FADE_MS = 1_500;
const LOAD_ATTEMPTS = 5;
const EPS = 1e-9;
const SILENT = 0.001;
const READ_STEP_MS = 100;
const realSetTimeout = globalThis.setTimeout;

// ---- The songs -----------------------------------------------------------------------------------

/** Where each song lies: catalogue songs under the music root, personal songs anywhere. */
const SONGS = [
  { kind: 'catalogue', file: 'P1/uno.mp3', location: 'P1\\uno.mp3' },
  { kind: 'catalogue', file: 'P1/dos.m4a', location: 'P1\\dos.m4a' },
  { kind: 'personal', file: 'propias/tres.mp3' },
  { kind: 'personal', file: 'propias/cuatro.m4a' },
  // Never written: reading them fails.
  { kind: 'catalogue', file: 'P1/falta.mp3', location: 'P1\\falta.mp3', missing: true },
  { kind: 'personal', file: 'propias/falta.m4a', missing: true },
] as const;

let host: HeadlessHost;
let folder: string;

beforeAll(async () => {
  host = await startHeadlessHost();
  folder = join(host.dataDir, 'canciones');
  for (const song of SONGS) {
    mkdirSync(join(folder, song.file, '..'), { recursive: true });
    if (!('missing' in song)) writeFileSync(join(folder, song.file), song.file.endsWith('.m4a') ? 'ftyp m4a' : `ID3 ${song.file}`);
  }
});

afterAll(async () => {
  await host.stop();
});

type Schedule = {
  range: { start: number; length: number } | null;
  repite: number;
  pausa: number;
  slow: number;
};

type Song = { seconds: number; schedule: Schedule };

type PlayStep = {
  kind: 'play';
  /** From the music list (whole songs, no schedule) or from a session (with the songs' schedules). */
  from: 'music' | 'session';
  song: number;
  checkMs: number;
  checkFails: boolean;
  readMs: number;
  /** The next audio's media: how long until it can play, how many loads fail, how many plays it refuses. */
  loadMs: number;
  loadErrors: number;
  rejects: number;
};

type Step =
  | PlayStep
  /** Stop, and a play clicked during its fade or right after it (a read ahead may be in flight). */
  | { kind: 'stopThenPlay'; afterMs: number; play: PlayStep }
  | { kind: 'toggle' }
  | { kind: 'stop' }
  | { kind: 'fadeOut' }
  | { kind: 'jump20' }
  | { kind: 'seek'; fraction: number }
  | { kind: 'slider'; value: number }
  | { kind: 'mute' }
  | { kind: 'next' }
  | { kind: 'previous' }
  | { kind: 'continuous' }
  | { kind: 'delete'; song: number }
  /** The media of the audio that plays fails. */
  | { kind: 'mediaError' }
  | { kind: 'wait'; ms: number };

type RunPlan = {
  songs: Song[];
  /** The first play of the program: it takes the settings' default volume. */
  firstPlay: boolean;
  defaultVolume: number;
  volume: number;
  steps: Step[];
};

const time = (seconds: number) =>
  `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;

const songArb: fc.Arbitrary<Song> = fc.integer({ min: 60, max: 360 }).chain((seconds) =>
  fc.record({
    seconds: fc.constant(seconds),
    schedule: fc.record({
      range: fc.option(
        fc.oneof(
          { weight: 6, arbitrary: fc.record({ start: fc.integer({ min: 0, max: seconds - 5 }), length: fc.integer({ min: 5, max: 120 }) }) },
          // A range to the song's end (no end fade), and one whose end is not after its start.
          { weight: 1, arbitrary: fc.integer({ min: 5, max: 120 }).map((length) => ({ start: Math.max(0, seconds - length), length: 999 })) },
          { weight: 1, arbitrary: fc.record({ start: fc.integer({ min: 10, max: seconds - 5 }), length: fc.integer({ min: -5, max: 0 }) }) },
        ),
        { nil: null, freq: 3 },
      ),
      repite: fc.oneof({ weight: 3, arbitrary: fc.constant(0) }, { weight: 1, arbitrary: fc.integer({ min: 1, max: 2 }) }),
      pausa: fc.integer({ min: 0, max: 3 }),
      slow: fc.oneof({ weight: 2, arbitrary: fc.constant(0) }, { weight: 2, arbitrary: fc.integer({ min: 1, max: 25 }) }),
    }),
  }),
);

const playArb: fc.Arbitrary<PlayStep> = fc.record({
  kind: fc.constant('play' as const),
  from: fc.constantFrom('music' as const, 'session' as const, 'session' as const),
  song: fc.oneof({ weight: 6, arbitrary: fc.integer({ min: 0, max: 3 }) }, { weight: 1, arbitrary: fc.integer({ min: 4, max: 5 }) }),
  checkMs: fc.oneof(fc.constant(5), fc.integer({ min: 0, max: 3_000 })),
  checkFails: fc.integer({ min: 0, max: 9 }).map((n) => n === 0),
  readMs: fc.oneof(fc.constant(10), fc.integer({ min: 0, max: 3_000 })),
  loadMs: fc.oneof(fc.constant(0), fc.integer({ min: 0, max: 800 })),
  loadErrors: fc.oneof({ weight: 8, arbitrary: fc.constant(0) }, { weight: 2, arbitrary: fc.integer({ min: 1, max: 3 }) }, { weight: 1, arbitrary: fc.constant(LOAD_ATTEMPTS) }),
  rejects: fc.oneof({ weight: 8, arbitrary: fc.constant(0) }, { weight: 2, arbitrary: fc.integer({ min: 1, max: 2 }) }),
});

const stepArb: fc.Arbitrary<Step> = fc.oneof(
  { weight: 4, arbitrary: playArb },
  {
    weight: 1,
    arbitrary: fc.record({
      kind: fc.constant('stopThenPlay' as const),
      // During the 1.5 s fade, as it ends, or just after it.
      afterMs: fc.oneof(fc.integer({ min: 0, max: 1_400 }), fc.integer({ min: 1_400, max: 1_700 }), fc.integer({ min: 1_700, max: 2_500 })),
      play: playArb,
    }),
  },
  ...(['toggle', 'toggle', 'stop', 'fadeOut', 'fadeOut', 'jump20', 'mute', 'next', 'previous', 'continuous'] as const).map((kind) => ({
    weight: 1,
    arbitrary: fc.constant({ kind }),
  })),
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('seek' as const), fraction: fc.double({ min: 0, max: 1, noNaN: true }) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('slider' as const), value: fc.integer({ min: 0, max: 100 }) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('delete' as const), song: fc.integer({ min: 0, max: 4 }) }) },
  { weight: 1, arbitrary: fc.constant({ kind: 'mediaError' as const }) },
  {
    weight: 10,
    arbitrary: fc.record({
      kind: fc.constant('wait' as const),
      ms: fc.oneof(
        { weight: 4, arbitrary: fc.integer({ min: 0, max: 600 }) },
        { weight: 3, arbitrary: fc.integer({ min: 600, max: 3_000 }) },
        { weight: 2, arbitrary: fc.integer({ min: 3_000, max: 25_000 }) },
        { weight: 1, arbitrary: fc.integer({ min: 25_000, max: 130_000 }) },
      ),
    }),
  },
);

const runArb: fc.Arbitrary<RunPlan> = fc.record({
  songs: fc.array(songArb, { minLength: SONGS.length, maxLength: SONGS.length }),
  firstPlay: fc.boolean(),
  defaultVolume: fc.integer({ min: 5, max: 100 }).map((n) => n / 100),
  volume: fc.integer({ min: 5, max: 100 }).map((n) => n / 100),
  steps: fc.array(stepArb, { minLength: 1, maxLength: 40, size: 'max' }),
});

// ---- Sequences run before the random ones ---------------------------------------------------------

// Each once broke the player; the random sequences find them too, now and then, and these keep
// them found whatever the seed.
const wholeSong = (seconds = 300, slow = 0): Song => ({ seconds, schedule: { range: null, repite: 0, pausa: 0, slow } });
const rangeOf = (seconds: number, start: number, length: number, slow = 0): Song => ({
  seconds,
  schedule: { range: { start, length }, repite: 0, pausa: 0, slow },
});
const playOf = (song: number, fields: Partial<PlayStep> = {}): PlayStep => ({
  kind: 'play',
  from: 'session',
  song,
  checkMs: 0,
  checkFails: false,
  readMs: 0,
  loadMs: 0,
  loadErrors: 0,
  rejects: 0,
  ...fields,
});
const waitOf = (ms: number): Step => ({ kind: 'wait', ms });
const runOf = (songs: Song[], steps: Step[]): RunPlan => ({
  songs: [...songs, ...Array.from({ length: SONGS.length - songs.length }, () => wholeSong())],
  firstPlay: false,
  defaultVolume: 0.7,
  volume: 0.8,
  steps,
});

const EXAMPLES: RunPlan[] = [
  // A slow start of 15 s, and of 25 s, that runs into a range's last 20 s (01:00 to 01:30).
  runOf([rangeOf(120, 60, 30, 15)], [playOf(0), waitOf(35_000)]),
  runOf([rangeOf(120, 60, 30, 25)], [playOf(0), waitOf(35_000)]),
  // A seek into a range's last 20 s during its slow start.
  runOf([rangeOf(180, 60, 60, 25)], [playOf(0), waitOf(3_000), { kind: 'seek', fraction: 0.75 }, waitOf(20_000)]),
  // "Fade out" at 01:38, cancelled at 01:50, in a range 01:00 to 02:00.
  runOf([rangeOf(180, 60, 60)], [playOf(0), waitOf(38_000), { kind: 'fadeOut' }, waitOf(12_000), { kind: 'toggle' }, waitOf(15_000)]),
  // The slider during a slow start and a fade-out, moved during the fade-out.
  runOf([wholeSong(300, 10)], [playOf(0), waitOf(5_000), { kind: 'fadeOut' }, waitOf(5_000), { kind: 'slider', value: 30 }, waitOf(20_000)]),
  // A seek after the end of a whole song, then "Reproducir".
  runOf([wholeSong(60)], [playOf(0, { from: 'music' }), waitOf(61_000), { kind: 'seek', fraction: 0.5 }, { kind: 'toggle' }, waitOf(2_000)]),
  // Volume changes and a mute while the media cannot play yet.
  runOf([wholeSong()], [
    playOf(0, { loadMs: 400 }),
    ...[70, 50, 70, 80].map((value): Step => ({ kind: 'slider', value })),
    { kind: 'mute' },
    { kind: 'mute' },
    waitOf(2_000),
  ]),
  // A media error in the middle of a song.
  runOf([wholeSong()], [playOf(0), waitOf(30_000), { kind: 'mediaError' }, waitOf(5_000)]),
  // A play the media refuses.
  runOf([wholeSong()], [playOf(0, { rejects: 1 }), waitOf(6_000)]),
  // A play from the music list, its file checked at once.
  runOf([wholeSong()], [playOf(0, { from: 'music' }), waitOf(1_000)]),
  // A seek while the audio waits for the media, and after a fade-out pressed as it starts.
  runOf([wholeSong()], [playOf(0, { loadMs: 50 }), { kind: 'seek', fraction: 0.5 }, waitOf(2_000)]),
  runOf([wholeSong()], [playOf(0, { from: 'music', readMs: 10 }), waitOf(5), { kind: 'fadeOut' }, { kind: 'jump20' }, { kind: 'toggle' }, waitOf(2_000)]),
  // "Reproducir" twice while its play waits for the media.
  runOf([wholeSong(60, 1)], [playOf(0, { from: 'music', readMs: 10, loadMs: 11 }), waitOf(5), { kind: 'fadeOut' }, { kind: 'toggle' }, { kind: 'toggle' }, waitOf(2_000)]),
  // "Fade out" as the song starts, and the media then refuses that play.
  runOf([{ seconds: 290, schedule: { range: null, repite: 1, pausa: 0, slow: 1 } }], [
    playOf(0, { checkMs: 5, readMs: 10, loadErrors: 1, rejects: 1 }),
    { kind: 'fadeOut' },
    playOf(0, { from: 'music', checkFails: true, rejects: 1 }),
    { kind: 'fadeOut' },
    waitOf(2_000),
  ]),
  // A seek into a range of 5 s while its first play waits for the media, which refuses it.
  runOf([rangeOf(88, 0, 5)], [playOf(0, { checkMs: 5, readMs: 10, rejects: 1 }), { kind: 'slider', value: 0 }, { kind: 'fadeOut' }, { kind: 'seek', fraction: 0 }, waitOf(25_000)]),
  // A seek after a fade-out, then a fade-out with nothing playing, then "Reproducir".
  runOf([wholeSong(60)], [
    playOf(0, { from: 'music', checkMs: 5, readMs: 10 }),
    { kind: 'previous' },
    { kind: 'jump20' },
    { kind: 'fadeOut' },
    { kind: 'jump20' },
    { kind: 'fadeOut' },
    { kind: 'toggle' },
    waitOf(600),
  ]),
  // Seeks inside a range of 5 s with a slow start while its media loads.
  runOf([rangeOf(107, 0, 5, 1)], [
    playOf(0, { checkMs: 5, readMs: 10, loadMs: 11 }),
    { kind: 'previous' },
    { kind: 'previous' },
    { kind: 'jump20' },
    { kind: 'jump20' },
    { kind: 'seek', fraction: 0 },
    waitOf(600),
  ]),
  // The slider moved after the fade of a range of 13 s ran whole, while the range still plays.
  runOf([wholeSong(359, 1), wholeSong(60), rangeOf(354, 0, 13)], [
    playOf(0, { checkMs: 5 }),
    { kind: 'next' },
    { kind: 'next' },
    waitOf(13_670),
    { kind: 'seek', fraction: 0 },
    waitOf(8_926),
    { kind: 'slider', value: 0 },
    waitOf(3_000),
  ]),
  // The next song waits ready: continuous play takes it at the end, "Siguiente" after its stop
  // fade; a play from another list, and a move back, let it go.
  runOf([wholeSong(60), wholeSong(60)], [{ kind: 'continuous' }, playOf(0), waitOf(65_000)]),
  runOf([wholeSong(), wholeSong()], [playOf(0), waitOf(5_000), { kind: 'next' }, waitOf(3_000)]),
  runOf([wholeSong(), wholeSong(), wholeSong()], [playOf(0), waitOf(5_000), playOf(2, { from: 'music' }), waitOf(5_000), { kind: 'previous' }, waitOf(3_000)]),
  // Continuous play turned off and on at the last song that plays (its next entry comes and goes).
  runOf([wholeSong(), wholeSong(), wholeSong(), wholeSong()], [playOf(3), waitOf(5_000), { kind: 'continuous' }, waitOf(5_000), { kind: 'continuous' }, waitOf(2_000)]),
  // Continuous play after a range that faded out whole.
  runOf([rangeOf(68, 0, 21, 1), wholeSong(255)], [{ kind: 'continuous' }, playOf(0, { readMs: 10 }), waitOf(25_000), { kind: 'fadeOut' }]),
];

/** The player's item of song `k`: a row of the music list, or a session's item with its schedule. */
function itemOf(k: number, song: Song, from: 'music' | 'session'): MusicItem {
  const place = SONGS[k];
  const fields: Partial<MusicItem> = {};
  if (from === 'session') {
    const { range, repite, pausa, slow } = song.schedule;
    Object.assign(fields, { repite, pausa, inicio_lento: slow > 0 ? 1 : 0, inicio_segundos: slow, opttotal: 1 });
    if (range) {
      const end = Math.min(song.seconds, range.start + range.length);
      Object.assign(fields, { opttotal: 0, posicioninicial: time(range.start), posicionfinal: time(Math.max(0, end)) });
    }
  }
  const where =
    place.kind === 'catalogue'
      ? { ubicacion: place.location }
      : { ubicacion: '', source: 'personal', ruta_personal: join(folder, place.file) };
  return {
    id: place.kind === 'catalogue' ? k + 1 : -(k + 1),
    nombre: `canción ${k + 1}`,
    duracion: time(song.seconds),
    id_tema_ejercicio: from === 'session' ? 100 + k : k + 1,
    ...where,
    ...fields,
  } as MusicItem;
}

// ---- The player under test ------------------------------------------------------------------------

/** File reads held back until the step's time: the host answers at once, the player when told. */
interface HeldRead {
  due: number;
  result: { ok: true; value: unknown } | { ok: false; error: unknown } | null;
  deliver: () => void;
}

async function freshPlayer(plan: RunPlan) {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  const audio = await import('./testing/fakeAudio');
  audio.resetWorld();
  const transport = await import('../platform/transport');
  const reads = { ms: 10, held: [] as HeldRead[], asked: 0 };
  const gated: Transport = (channel, payload) => {
    // The song's source is answered at once, as the host answers for a folder the user did not pick
    // (the test's folder is none), so that the fake clock never runs on past a real round trip.
    if (channel === 'invoke' && (payload as { cmd?: unknown } | null)?.cmd === 'media_source') {
      return Promise.resolve({ url: null, size: 0 });
    }
    const answer = host.post(channel, payload);
    if (channel !== 'fs' || (payload as { op?: unknown } | null)?.op !== 'read_file') return answer;
    reads.asked += 1;
    return new Promise((resolve, reject) => {
      const read: HeldRead = {
        due: Date.now() + reads.ms,
        result: null,
        deliver: () => {
          const result = read.result;
          if (result?.ok) resolve(result.value);
          else reject(result?.error);
        },
      };
      // A file's bytes come as a body fetched apart: fetched now, taken when the player gets them.
      answer.then(
        async (value) => {
          const bulk = (value as Record<symbol, BulkAnswer | undefined> | null)?.[BULK];
          if (!bulk) {
            read.result = { ok: true, value };
            return;
          }
          const buffer = await (await bulk.fetch()).arrayBuffer();
          read.result = { ok: true, value: { [BULK]: { kind: bulk.kind, fetch: bulk.fetch, take: () => buffer } } };
        },
        (error: unknown) => (read.result = { ok: false, error }),
      );
      reads.held.push(read);
    });
  };
  transport.setTransport(gated);
  transport.resetHostConfig();
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => audio.createObjectUrl(blob as Blob));
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => audio.revokeObjectUrl(url));
  const { usePlayerStore } = await import('./playerStore');
  const service = await import('./playerService');
  const fades = await import('./playerFades');
  const repeats = await import('./playerRepeats');
  const controls = await import('./playerControls');
  const engine = await import('./engineState');
  const { startPlay } = await import('./playStart');
  const { setMusicBasePath } = await import('../music/musicPaths');
  const { useSettingsStore } = await import('../settings/SettingsStore');
  await setMusicBasePath(folder);
  useSettingsStore.setState({ defaultVolume: plan.defaultVolume });
  audio.world.isMuted = () => usePlayerStore.getState().isMuted;
  usePlayerStore.setState(plan.firstPlay ? { hasPlayedOnce: false } : { hasPlayedOnce: true, appVolume: plan.volume });
  service.initPlayerService();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  return { audio, reads, usePlayerStore, fades, repeats, controls, engine, startPlay, service };
}

type Player = Awaited<ReturnType<typeof freshPlayer>>;

/** The slider's value (0..1) as the bar draws it, before the mute is applied. */
function shownOf(p: Player): number {
  const flags = p.engine.useEngineFlags.getState() as { shownVolume?: number | null };
  return flags.shownVolume ?? p.usePlayerStore.getState().appVolume;
}

/** What the test knows of each audio made. */
interface AudioInfo {
  engineId: number | null;
  load: number;
  request: number;
  isRepeat: boolean;
  item: MusicItem | null;
  range: { start: number; end: number; fades: boolean } | null;
  slow: number;
  /** The controls counted when it was made. */
  controls: number;
  /** Where its next play should start, when the test knows (after its pass ended). */
  expectStart: number | null;
  /** Its pass ended (idle after its end or a fade-out) and it has not played since. */
  passOver: boolean;
  /** The plays seen (its starts checked so far). */
  startsSeen: number;
  /** Where seeks asked for before its first play put it: that play may start there. */
  seeksBeforeStart: number[];
}

interface Memory {
  controls: number;
  /** Date.now() of the last control. */
  controlAt: number;
  stop: { at: number; request: number } | null;
  fadedOut: { audios: number; request: number } | null;
  wasFading: boolean;
  writesSeen: number;
  audios: AudioInfo[];
  pendingPlays: number;
  playAsked: boolean;
  awaited: { item: MusicItem; request: number; audios: number; deadline: number; readFails: boolean } | null;
  countdown: { value: number; since: number };
  /** Per play request: the loads of it that played, and whether anything interrupted it. */
  requests: Map<number, { item: MusicItem; loadsPlayed: Set<number>; interrupted: boolean; repite: number }>;
  /** A manual fade-out begun at this time (with the controls counted then), while none ran before. */
  fadeOutSince: { at: number; controls: number } | null;
  /** The slider's value when a stop fade began. */
  stopFadeShown: { audio: number; shown: number; controls: number } | null;
  /** The next queue change follows a screen's play request: the load must have begun. */
  expectLoadBegun: boolean;
}

/** Where "Siguiente" leads from where the queue stands (null: nowhere). */
function queueTargetOf(s: { queue: readonly MusicItem[]; currentIndex: number; repeatMode: 'none' | 'all' }): number | null {
  if (s.queue.length === 0) return null;
  const target = s.currentIndex + 1;
  if (target <= s.queue.length - 1) return target;
  return s.repeatMode === 'all' ? 0 : null;
}

const DOWN = new Set(['endFade1', 'endFade2', 'manualFade', 'stopFade', 'faded']);

type WriteNote = { movement: string | null; controls: number; load: number };

function check(p: Player, memory: Memory, afterControl: boolean): void {
  const { world } = p.audio;
  const s = p.usePlayerStore.getState();
  const machine = p.engine.engineNow();
  const now = Date.now();
  const shown = shownOf(p);
  const live = world.audios.filter((a) => !a.unloaded);
  const sounding = live.filter((a) => a.playing() && !a.failed && a.volume() > 0 && !s.isMuted);
  const infoOf = (index: number) => memory.audios[index];
  const inStopFade = (index: number) => machine.stopFade !== null && machine.stopFade === infoOf(index)?.engineId;
  const settled = now - world.lastChangeAt >= 3;

  // (f) at most one audio exists.
  expect(live.length, 'a lo sumo un audio').toBeLessThanOrEqual(1);
  expect(world.maxLiveAudios).toBeLessThanOrEqual(1);

  // (q) the next song's audio that waits: one at most, silent, paused, and only while the queue
  // leads to it; two elements in all at most.
  const waiting = world.waiting.filter((a) => !a.unloaded);
  expect(waiting.length, 'a lo sumo un audio en espera').toBeLessThanOrEqual(1);
  expect(world.maxLiveElements, 'a lo sumo dos elementos').toBeLessThanOrEqual(2);
  for (const a of waiting) {
    expect(a.playing(), 'el audio en espera suena').toBe(false);
    expect(a.volume(), 'el audio en espera no está en silencio').toBe(0);
    const ahead = machine.ahead;
    expect(ahead, 'un audio en espera que la máquina no tiene').not.toBeNull();
    if (!ahead) continue;
    expect(s.queue, 'el audio en espera sigue tras cambiar la cola').toBe(ahead.queue);
    const leads =
      (s.currentIndex === ahead.from && queueTargetOf(s) === ahead.index) ||
      (s.currentIndex === ahead.index && machine.load !== null && machine.load.id === machine.counter && !machine.load.settled);
    expect(leads, `el audio en espera de la entrada ${ahead.index} sigue con la cola en ${s.currentIndex}`).toBe(true);
  }

  // (c) no level rises while a movement that goes down runs, nor in a fading range's last 20 s,
  // unless the user did something between the two writes.
  const writes = world.writes;
  for (let k = memory.writesSeen; k < writes.length; k++) {
    const w = writes[k];
    const note = w.note as WriteNote;
    let before = null;
    for (let j = k - 1; j >= 0; j--) {
      if (writes[j].audio === w.audio) {
        before = writes[j];
        break;
      }
    }
    if (!before) continue;
    const last = before.note as WriteNote;
    if (last.controls !== note.controls || w.volume <= before.volume + EPS) continue;
    if (last.movement !== null && note.movement !== null && DOWN.has(last.movement) && DOWN.has(note.movement)) {
      throw new Error(`el audio ${w.audio} subió de ${before.volume} a ${w.volume} durante un descenso (${last.movement} → ${note.movement})`);
    }
    const range = infoOf(w.audio)?.range;
    // The window opens 20 s before the range's end (or at its start, for a shorter range); the
    // engine sees it at its next look at the position, half a second later at most.
    const opens = range ? Math.max(range.start, range.end - 20) + 0.6 : Infinity;
    // It looks first half a second after the audio starts (from wherever a seek put it).
    const started = Math.max(-Infinity, ...(world.audios[w.audio]?.startTimes ?? []).filter((at) => at <= before.at));
    const looked = before.at - started >= 600;
    if (range?.fades && w.playing && looked && last.load === note.load && before.position >= opens && before.position < range.end) {
      throw new Error(`el audio ${w.audio} subió de ${before.volume} a ${w.volume} en los últimos 20 s del rango, a ${before.position} s`);
    }
  }
  memory.writesSeen = writes.length;

  // (b) the level heard is what the slider shows.
  for (const a of live) {
    if (!a.playing() || a.failed || !a.ready || a.pending > 0 || !settled || inStopFade(a.index)) continue;
    const heard = a.volume();
    expect(heard, `nivel ${heard} con el control de volumen en ${shown}${s.isMuted ? ', silenciado' : ''}`).toBeCloseTo(s.isMuted ? 0 : shown, 9);
  }
  // The stop fade never moves the slider.
  const fadingOut = live.find((a) => inStopFade(a.index));
  if (fadingOut) {
    const seen = memory.stopFadeShown;
    if (!seen || seen.audio !== fadingOut.index || seen.controls !== memory.controls) {
      memory.stopFadeShown = { audio: fadingOut.index, shown, controls: memory.controls };
    } else {
      expect(shown, 'el fundido de Stop movió el control de volumen').toBe(seen.shown);
    }
  } else {
    memory.stopFadeShown = null;
  }

  // (h) a new audio starts at the user's volume, or silent for its slow start or while muted.
  // (m) a new audio starts at its range's start; an audio that was heard is not made again.
  for (const a of world.audios) {
    const info = infoOf(a.index);
    if (!info) continue;
    if (info.startsSeen === 0 && a.starts.length > 0) {
      // Or where the user sought before it first played (a song that waits paused for its play).
      const start = info.range ? info.range.start : 0;
      const near = [start, ...info.seeksBeforeStart].reduce((best, at) => (Math.abs(at - a.starts[0]) < Math.abs(best - a.starts[0]) ? at : best));
      expect(a.starts[0], 'un audio nuevo empieza en el inicio del rango o de la canción').toBeCloseTo(near, 6);
    }
    for (let k = Math.max(1, info.startsSeen); k < a.starts.length; k++) {
      if (info.expectStart !== null) {
        expect(a.starts[k], 'vuelve a sonar donde corresponde tras su final').toBeCloseTo(info.expectStart, 3);
      }
      info.expectStart = null;
      info.passOver = false;
    }
    if (a.starts.length > 0) {
      const request = memory.requests.get(info.request);
      if (request) request.loadsPlayed.add(info.load);
    }
    info.startsSeen = a.starts.length;
  }

  // (a) after Stop and its 1.5 s fade, nothing sounds until a new play request.
  if (memory.stop && s.playRequestId === memory.stop.request && now >= memory.stop.at + STOP_FADE_MS + 100) {
    expect(sounding, 'suena tras Stop').toEqual([]);
  }

  // (d) after a manual fade-out, or an end during one, the player is idle and nothing follows.
  const fading = p.fades.isManualFadeOutActive();
  const byItself = !afterControl && memory.pendingPlays === 0 && !memory.playAsked && !p.fades.isStopFadeActive();
  memory.playAsked = false;
  if (memory.wasFading && !fading && byItself) memory.fadedOut = { audios: world.audios.length, request: s.playRequestId };
  if (afterControl) memory.fadedOut = null;
  memory.wasFading = fading;
  if (memory.fadedOut) {
    expect(s.playRequestId, 'ninguna canción siguió al fade out').toBe(memory.fadedOut.request);
    expect(world.audios.length).toBe(memory.fadedOut.audios);
    expect(s.currentStatus).toBe(null);
    expect(live.some((a) => a.playing() && !a.failed)).toBe(false);
    expect(shown, 'tras el fade out el control vuelve al volumen del usuario').toBeCloseTo(s.appVolume, 9);
  }

  // (n) a manual fade-out is over within 20 s.
  if (!fading) memory.fadeOutSince = null;
  else if (!memory.fadeOutSince || memory.fadeOutSince.controls !== memory.controls) memory.fadeOutSince = { at: now, controls: memory.controls };
  else expect(now - memory.fadeOutSince.at, 'el fade out dura más de 20 s').toBeLessThanOrEqual(20_300);

  // (e) the status tells what the audio does, and an audio that plays is the current song's.
  if (settled) {
    if (s.currentStatus === 'playing') {
      expect(live.some((a) => a.playing()) || p.repeats.isRepeatPauseActive() || p.fades.isStopFadeActive(), '"playing" sin audio').toBe(true);
    }
    if (s.currentStatus === 'paused') {
      expect(live.length === 1 && !live[0].playing(), '"paused" sin audio en pausa').toBe(true);
    }
    for (const a of live) {
      if (!a.playing() || a.failed || inStopFade(a.index)) continue;
      expect(s.currentStatus, 'un audio suena y el estado no es "playing"').toBe('playing');
      expect(infoOf(a.index)?.item, 'suena otra canción que la actual').toBe(s.currentItem);
    }
  }

  // Passes that ended: where the audio plays again, and how many plays the request had.
  for (const a of live) {
    const info = infoOf(a.index);
    if (!info || a.playing() || s.currentStatus !== null || info.passOver || a.starts.length === 0) continue;
    if (machine.load?.id !== info.load || !machine.load.passOver) continue;
    info.passOver = true;
    info.expectStart = info.range && info.range.start > 0 ? info.range.start : 0;
  }

  // (i) a play asked for is never dropped and does not stay "loading".
  const awaited = memory.awaited;
  if (awaited && s.playRequestId === awaited.request && now >= awaited.deadline) {
    memory.awaited = null;
    expect(s.currentItem, 'la canción pedida').toBe(awaited.item);
    if (!awaited.readFails) expect(world.audios.length, 'la canción pedida nunca tuvo audio').toBeGreaterThan(awaited.audios);
    // Unless a repeat of it loads now (the song played and ended meanwhile).
    if (!machine.load?.isRepeat) expect(s.currentStatus, 'sigue cargando').not.toBe('loading');
  }

  // (k) the countdown before a repeat: down by one each second.
  const remaining = s.repeatPauseRemaining;
  const countdown = memory.countdown;
  if (remaining !== countdown.value) {
    if (countdown.value > 0 && remaining > 0) {
      expect(remaining === countdown.value - 1 || remaining === s.repeatPauseSeconds, `cuenta de ${countdown.value} a ${remaining}`).toBe(true);
    }
    if (countdown.value === 0 && remaining > 0) expect(remaining, 'la cuenta empieza en la pausa').toBe(s.repeatPauseSeconds);
    memory.countdown = { value: remaining, since: now };
  } else if (remaining > 0) {
    expect(now - countdown.since, `la cuenta quedó en ${remaining}`).toBeLessThanOrEqual(1_000 + 260);
  }

  // (l) a song plays at most its repeats plus one times per request, and all of them when nothing
  // interrupted it (a control, a file or a media that failed).
  for (const [id, request] of memory.requests) {
    expect(request.loadsPlayed.size, `la petición ${id} sonó de más`).toBeLessThanOrEqual(request.repite + 1);
    const current = id === s.playRequestId;
    const idle = current && s.currentStatus === null && !machine.repeatPause && machine.load !== null && machine.load.passOver;
    if (!request.interrupted && request.loadsPlayed.size > 0 && (!current || idle)) {
      expect(request.loadsPlayed.size, `la petición ${id} sonó ${request.loadsPlayed.size} veces`).toBe(request.repite + 1);
    }
    if (!current) memory.requests.delete(id);
    else if (idle) request.interrupted = true;
  }

  // (n) when the last 20 s of a fading range come, the end fade (or a fade-out) owns the level.
  const movement = machine.env.movement?.kind ?? null;
  for (const a of live) {
    const info = infoOf(a.index);
    const range = info?.range;
    if (!range?.fades || !a.playing() || a.failed || !a.ready || info.load !== machine.counter) continue;
    const position = a.position();
    // The engine looks at the position half a second after the audio starts, and then every half
    // second: it may not have seen the window yet.
    const started = a.startTimes.at(-1) ?? -Infinity;
    if (now - memory.controlAt < 600 || now - started < 600 || position < range.start + 0.6) continue;
    if (position >= range.end - 20 + 0.6 && position < range.end) {
      expect(['endFade1', 'endFade2', 'faded', 'manualFade', 'stopFade'], `a ${position} s de un rango que termina en ${range.end} manda ${movement}`).toContain(movement);
    }
  }

  // (n) a range longer than 20 s that the engine ends by itself ends silent.
  for (const a of world.audios) {
    const range = infoOf(a.index)?.range;
    if (!range?.fades || range.end - range.start <= 20) continue;
    for (const stop of a.stops) {
      // The engine ends it once it sees the position at its end plus 2 s; an audio released
      // instead (at the end of a stop fade: another song, Stop) went down at that fade's own pace.
      if (stop.position < range.end + 2 - 1e-6 || stop.muted || stop.released) continue;
      expect(stop.volume, `el rango termina a ${stop.position} s con nivel ${stop.volume}`).toBeLessThanOrEqual(SILENT);
    }
  }

  // (g) the progress stays within 0 and the length, and follows the audio's position.
  const progress = s.currentProgress ?? 0;
  const length = s.currentDuration;
  expect(progress).toBeGreaterThanOrEqual(0);
  if (typeof length === 'number' && Number.isFinite(length)) expect(progress).toBeLessThanOrEqual(length + EPS);
  for (const a of live) {
    const info = infoOf(a.index);
    if (!a.playing() || a.failed || !a.ready || !info || info.load !== machine.counter || s.currentStatus !== 'playing') continue;
    if (now - world.lastChangeAt < 1_000 || now - memory.controlAt < 1_000) continue;
    const range = info.range;
    const expected = range ? Math.min(range.end - range.start, Math.max(0, a.position() - range.start)) : Math.min(a.length, a.position());
    expect(Math.abs(progress - expected), `progreso ${progress} con el audio en ${a.position()}`).toBeLessThanOrEqual(0.5 + 1e-6);
  }
}

/** A slow start left alone reaches the user's volume after its seconds (n). */
function checkSlowStarts(p: Player, memory: Memory): void {
  for (const a of p.audio.world.audios) {
    const info = memory.audios[a.index];
    if (!info || info.slow <= 0 || a.startTimes.length === 0) continue;
    const started = a.startTimes[0];
    const own = p.audio.world.writes.filter((w) => w.audio === a.index && w.at >= started);
    // Only while nothing else happened: no control since the audio was made, no end fade.
    if (own.some((w) => (w.note as WriteNote).controls !== info.controls || (w.note as WriteNote).movement !== 'slowStart' && (w.note as WriteNote).movement !== null)) continue;
    // The user's volume given back once the pass is over (the song ended first) is no end of it.
    const top = own.findIndex((w) => (w.note as WriteNote).movement === null && w.playing);
    if (top < 0) continue;
    expect(own[top].at - started, 'el inicio paulatino dura sus segundos').toBeGreaterThanOrEqual(info.slow * 1_000 - 1);
    expect(own[top].at - started).toBeLessThanOrEqual(info.slow * 1_000 + 101);
    info.slow = 0;
  }
}

async function run(p: Player, plan: RunPlan): Promise<void> {
  const { controls, usePlayerStore, audio, engine } = p;
  const memory: Memory = {
    controls: 0,
    controlAt: -Infinity,
    stop: null,
    fadedOut: null,
    wasFading: false,
    writesSeen: 0,
    audios: [],
    pendingPlays: 0,
    playAsked: false,
    awaited: null,
    countdown: { value: 0, since: 0 },
    requests: new Map(),
    fadeOutSince: null,
    stopFadeShown: null,
    expectLoadBegun: false,
  };
  const songs = plan.songs;
  const lists = {
    music: songs.map((song, k) => itemOf(k, song, 'music')),
    session: songs.map((song, k) => itemOf(k, song, 'session')),
  };
  const control = () => {
    memory.controls += 1;
    memory.controlAt = Date.now();
    // What the user does next may rightly leave the song asked for before unplayed.
    memory.awaited = null;
    const request = memory.requests.get(usePlayerStore.getState().playRequestId);
    if (request) request.interrupted = true;
  };
  audio.world.noteWrite = () => {
    const m = engine.engineNow();
    return { movement: m.env.movement?.kind ?? null, controls: memory.controls, load: m.counter } satisfies WriteNote;
  };
  audio.world.madeAhead = () => {
    const m = engine.engineNow();
    return m.ahead !== null && m.ahead.audio === m.audios;
  };
  audio.world.lengthFor = () => {
    const m = engine.engineNow();
    const item = m.ahead !== null && m.ahead.audio === m.audios ? m.ahead.item : m.load?.item;
    const k = item ? Math.abs(item.id) - 1 : 0;
    return songs[k]?.seconds ?? 300;
  };
  // What is checked inside the player's own calls (the making of an audio, a store change) is
  // reported at the next check: thrown there, it would be taken for the player's own failure.
  const failures: unknown[] = [];
  const checked = <A extends unknown[]>(body: (...args: A) => void) => (...args: A) => {
    try {
      body(...args);
    } catch (error) {
      failures.push(error);
    }
  };
  audio.world.onCreate = checked((made) => {
    const m = engine.engineNow();
    const s = usePlayerStore.getState();
    const load = m.load;
    const item = load?.item ?? null;
    const slow = item?.inicio_lento === 1 && Number(item.inicio_segundos) > 0 ? Number(item.inicio_segundos) : 0;
    // (h) the volume it starts at.
    const expected = slow > 0 || s.isMuted ? 0 : s.appVolume;
    expect(made.startVolume, 'volumen de inicio').toBeCloseTo(expected, 9);
    // (r) the entry whose audio waits ready takes it: no audio of its own.
    const ahead = m.ahead;
    if (!made.ahead && ahead && load && !load.isRepeat && s.queue === ahead.queue && s.currentIndex === ahead.index && load.item === ahead.item) {
      throw new Error(`la entrada ${ahead.index} tenía su audio listo y se hizo otro`);
    }
    const request = memory.requests.get(s.playRequestId);
    // A media that fails or refuses to play interrupts the request's plays.
    if (request && (audio.world.failLoads.length > 0 || audio.world.nextPlayRejects > 0)) request.interrupted = true;
    // (m) an audio that was heard is never made again for the same request, but as a repeat.
    if (load && request && !load.isRepeat) {
      expect(request.loadsPlayed.has(load.id), 'la canción vuelve a empezar tras sonar').toBe(false);
    }
    memory.audios[made.index] = {
      engineId: load?.audio ?? null,
      load: load?.id ?? -1,
      request: s.playRequestId,
      isRepeat: load?.isRepeat ?? false,
      item,
      range: s.parcialEnabled ? { start: s.parcialStart, end: s.parcialEnd, fades: s.originalDuration !== s.parcialEnd } : null,
      slow,
      controls: memory.controls,
      expectStart: null,
      passOver: false,
      startsSeen: 0,
      seeksBeforeStart: [],
    };
  });
  // Every play request is counted; the next queue change after a screen's request checks (p).
  usePlayerStore.subscribe(checked((state, prev) => {
    if (state.playRequestId !== prev.playRequestId && state.currentItem) {
      const item = state.currentItem;
      const k = Math.abs(item.id) - 1;
      const missing = SONGS[k] !== undefined && 'missing' in SONGS[k];
      memory.requests.set(state.playRequestId, { item, loadsPlayed: new Set(), interrupted: missing, repite: Number(item.repite ?? 0) || 0 });
    }
    if (memory.expectLoadBegun && state.queue !== prev.queue) {
      memory.expectLoadBegun = false;
      const m = engine.engineNow();
      const load = m.load;
      // Only a stop fade of what plays may come first.
      if (load && load.id === m.counter && !load.settled && m.stopFade === null) {
        expect(load.stage, 'la carga espera a que la pantalla dibuje').not.toMatch(/^(fading|path)$/);
      }
    }
  }));

  /** Moves the clock on, handing the held file reads to the player when their time comes. */
  const advance = async (ms: number) => {
    const end = Date.now() + ms;
    for (;;) {
      const due = p.reads.held.filter((r) => r.due <= Date.now());
      for (const read of due) {
        while (read.result === null) await new Promise((done) => realSetTimeout(done, 1));
        p.reads.held.splice(p.reads.held.indexOf(read), 1);
        read.deliver();
      }
      if (due.length > 0) await vi.advanceTimersByTimeAsync(0);
      const left = end - Date.now();
      if (left <= 0) break;
      // In steps of at most 100 ms: a read asked for meanwhile reaches the player at the end of the
      // step its time falls in (the host's answer is awaited there, on the real clock).
      const next = Math.min(left, READ_STEP_MS, ...p.reads.held.map((r) => Math.max(1, r.due - Date.now())));
      await vi.advanceTimersByTimeAsync(next);
    }
  };
  const checkNow = (afterControl: boolean) => {
    if (failures.length > 0) throw failures[0];
    check(p, memory, afterControl);
    checkSlowStarts(p, memory);
  };

  const play = (step: PlayStep) => {
    p.reads.ms = step.readMs;
    audio.world.nextLoadMs = step.loadMs;
    audio.world.failLoads = Array.from({ length: step.loadErrors }, (_, k) => `fallo de carga ${k + 1}`);
    audio.world.nextPlayRejects = step.rejects;
    const list = lists[step.from];
    const item = list[step.song];
    memory.pendingPlays += 1;
    // The audios made before the request (its own may be made before the request returns).
    let before = audio.world.audios.length;
    const started = p.startPlay({
      item,
      check: () => new Promise((resolve) => setTimeout(() => resolve(!step.checkFails), step.checkMs)),
      queue: () => {
        control();
        before = audio.world.audios.length;
        memory.expectLoadBegun = true;
        return { list, index: step.song };
      },
    });
    void started.then((asked) => {
      memory.pendingPlays -= 1;
      memory.expectLoadBegun = false;
      if (!asked) return;
      memory.playAsked = true;
      const s = usePlayerStore.getState();
      const readFails = 'missing' in SONGS[step.song];
      // The stop fade of what plays, the slowest read (of the file or of a read ahead in flight), the
      // media's wait and its tries.
      const deadline = Date.now() + STOP_FADE_MS + 3_000 + step.loadMs + LOAD_ATTEMPTS * 50 + 500;
      memory.awaited = { item, request: s.playRequestId, audios: before, deadline, readFails };
    });
  };

  /** The seek a control asks for, in seconds of the file, as the audio will be told. */
  const seekTarget = (fraction: number | null) => {
    const s = usePlayerStore.getState();
    const length = typeof s.currentDuration === 'number' && Number.isFinite(s.currentDuration) ? s.currentDuration : 0;
    const target = fraction === null ? (length < 20 ? length / 2 : 20) : Math.min(1, Math.max(0, fraction)) * length;
    return s.parcialEnabled ? s.parcialStart + target : target;
  };
  /** After its end, a seek puts a whole song (or a range from 0) where the next play starts. */
  const seekAfterEnd = (fraction: number | null) => {
    const live = audio.world.audios.find((a) => !a.unloaded);
    const info = live && memory.audios[live.index];
    if (live && info && live.starts.length === 0) info.seeksBeforeStart.push(Math.min(live.length, seekTarget(fraction)));
    if (!live || !info?.passOver || p.fades.isStopFadeActive()) return;
    if (info.range && info.range.start > 0) return;
    info.expectStart = Math.min(live.length, seekTarget(fraction));
  };

  for (const step of plan.steps) {
    const s = usePlayerStore.getState();
    // What the user does counts before it happens, so that the levels it causes are seen as its.
    if (step.kind !== 'wait' && step.kind !== 'play' && step.kind !== 'continuous') control();
    switch (step.kind) {
      case 'play':
        play(step);
        break;
      case 'stopThenPlay':
        memory.stop = { at: Date.now(), request: s.playRequestId };
        void controls.stopPlayer();
        await advance(5);
        checkNow(true);
        for (let left = step.afterMs; left > 0; left -= 250) {
          await advance(Math.min(250, left));
          checkNow(false);
        }
        play(step.play);
        break;
      case 'toggle':
        controls.togglePlay();
        break;
      case 'stop':
        memory.stop = { at: Date.now(), request: s.playRequestId };
        void controls.stopPlayer();
        break;
      case 'fadeOut': {
        // Over, the fade-out stops the audio at its start: a seek after an end made before is undone.
        const live = audio.world.audios.find((a) => !a.unloaded);
        const info = live && memory.audios[live.index];
        if (info) info.expectStart = null;
        p.fades.startManualFadeOut();
        break;
      }
      case 'jump20':
        seekAfterEnd(null);
        controls.jumpToTwenty();
        break;
      case 'seek':
        seekAfterEnd(step.fraction);
        controls.seekToFraction(step.fraction);
        break;
      case 'slider':
        controls.setVolumeFromSlider(step.value);
        // (b) the slider shows where the user put it.
        if (!(s.isMuted && step.value === 0)) expect(shownOf(p), 'el control queda donde lo puso el usuario').toBeCloseTo(step.value / 100, 9);
        break;
      case 'mute':
        s.toggleMute();
        break;
      case 'next':
        controls.playNextFromBar();
        break;
      case 'previous':
        controls.playPreviousFromBar();
        break;
      case 'continuous':
        s.toggleRepeat();
        break;
      case 'delete':
        controls.forgetDeletedSong(step.song + 1);
        break;
      case 'mediaError':
        // In the middle of the song: an audio whose play was reported (one that fails as it starts
        // is a load that fails, which the load errors cover).
        audio.world.audios.find((a) => !a.unloaded && a.playing() && a.playsReported > 0)?.failNow('error de medio');
        break;
      case 'wait':
        break;
    }
    if (step.kind !== 'wait') {
      if (step.kind !== 'stop') memory.stop = step.kind === 'stopThenPlay' || step.kind === 'toggle' || step.kind === 'next' || step.kind === 'previous' ? null : memory.stop;
      await advance(5);
      checkNow(true);
      continue;
    }
    const chunk = step.ms > 3_000 ? 500 : 250;
    for (let left = step.ms; left > 0; left -= chunk) {
      await advance(Math.min(chunk, left));
      checkNow(false);
    }
  }

  // (h) whatever came before, a new play starts at the user's volume (the first play of the
  // program at the settings' default volume) and stays there; the slider then moves it at once.
  const s = usePlayerStore.getState();
  if (s.isMuted) s.toggleMute();
  const before = usePlayerStore.getState();
  const volume = before.hasPlayedOnce ? before.appVolume : plan.defaultVolume;
  p.reads.ms = 10;
  audio.world.failLoads = [];
  audio.world.nextPlayRejects = 0;
  audio.world.nextLoadMs = 0;
  const list = lists.music;
  void p.startPlay({ item: list[0], check: async () => true, queue: () => ({ list, index: 0 }) });
  await advance(STOP_FADE_MS + 200);
  const { world } = audio;
  const last = world.audios[world.audios.length - 1];
  expect(last.playing()).toBe(true);
  expect(last.volume()).toBeCloseTo(volume, 9);
  expect(shownOf(p)).toBeCloseTo(volume, 9);
  expect(usePlayerStore.getState().currentStatus).toBe('playing');
  controls.setVolumeFromSlider(60);
  expect(last.volume()).toBeCloseTo(0.6, 9);
  expect(shownOf(p)).toBeCloseTo(0.6, 9);
  const count = world.writes.length;
  await advance(1_000);
  expect(world.writes.slice(count).filter((w) => w.audio === last.index)).toEqual([]);
  if (failures.length > 0) throw failures[0];
}

describe('the player under random sequences of controls', () => {
  it('holds every invariant after every step', async () => {
    await fc.assert(
      fc.asyncProperty(runArb, async (plan) => {
        const p = await freshPlayer(plan);
        try {
          await run(p, plan);
        } finally {
          vi.clearAllTimers();
          vi.useRealTimers();
          vi.restoreAllMocks();
        }
      }),
      {
        numRuns: NUM_RUNS,
        seed: SEED,
        endOnFailure: false,
        // FC_EXAMPLE replays one sequence (the JSON fast-check prints) before the others.
        examples: [...(process.env.FC_EXAMPLE ? [JSON.parse(process.env.FC_EXAMPLE) as RunPlan] : []), ...EXAMPLES].map((plan) => [plan]),
      },
    );
  }, Math.max(600_000, NUM_RUNS * 1_000));
});
