// The player as a whole under random sequences of what a facilitator does: plays from a screen
// (with the screen's file check) with random play schedules, the bar's controls, the slider, mute,
// continuous play, a deleted song, slow or failing file reads, and the clock moving on by random
// amounts. After every step the invariants below are checked. The audio and the clock are fakes (a
// unit test has no speaker, and the sequences cover minutes of playing), and so are the file
// reads: the test decides how long each takes and whether it fails, which the real host cannot be
// told to do. fast-check shrinks a failing sequence and prints it with its seed.
//   FC_NUM_RUNS=1000 FC_SEED=42 npx vitest run ui/player/playerModel.test.ts
import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MusicItem } from '../music/types';

vi.mock('howler', async () => ({ Howl: (await import('./testing/fakeAudio')).FakeHowl, Howler: {} }));

const NUM_RUNS = Number(process.env.FC_NUM_RUNS ?? 300);
const SEED = process.env.FC_SEED === undefined ? 20261217 : Number(process.env.FC_SEED);
const SONG_SECONDS = 20;
const STOP_FADE_MS = 1_500;

type Schedule = {
  range: { start: number; length: number } | null;
  repite: number;
  pausa: number;
  slow: number;
};

type PlayStep = { kind: 'play'; song: number; schedule: Schedule; checkMs: number; checkFails: boolean; readMs: number; readFails: boolean };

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
  | { kind: 'wait'; ms: number };

const time = (seconds: number) =>
  `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;

const scheduleArb: fc.Arbitrary<Schedule> = fc.record({
  range: fc.option(fc.record({ start: fc.integer({ min: 0, max: 10 }), length: fc.integer({ min: -2, max: 20 }) }), { nil: null }),
  repite: fc.integer({ min: 0, max: 2 }),
  pausa: fc.integer({ min: 0, max: 3 }),
  slow: fc.integer({ min: 0, max: 6 }),
});

const playArb: fc.Arbitrary<PlayStep> = fc.record({
  kind: fc.constant('play' as const),
  song: fc.integer({ min: 0, max: 2 }),
  schedule: scheduleArb,
  checkMs: fc.oneof(fc.constant(5), fc.integer({ min: 0, max: 3_000 })),
  checkFails: fc.integer({ min: 0, max: 4 }).map((n) => n === 0),
  readMs: fc.oneof(fc.constant(10), fc.integer({ min: 0, max: 3_000 })),
  readFails: fc.integer({ min: 0, max: 9 }).map((n) => n === 0),
});

const stepArb: fc.Arbitrary<Step> = fc.oneof(
  { weight: 3, arbitrary: playArb },
  {
    weight: 1,
    arbitrary: fc.record({
      kind: fc.constant('stopThenPlay' as const),
      // During the 1.5 s fade, as it ends, or just after it.
      afterMs: fc.oneof(fc.integer({ min: 0, max: 1_400 }), fc.integer({ min: 1_400, max: 1_700 }), fc.integer({ min: 1_700, max: 2_500 })),
      play: playArb,
    }),
  },
  ...(['toggle', 'stop', 'fadeOut', 'fadeOut', 'jump20', 'mute', 'next', 'previous', 'continuous'] as const).map((kind) => ({
    weight: 1,
    arbitrary: fc.constant({ kind }),
  })),
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('seek' as const), fraction: fc.double({ min: 0, max: 1, noNaN: true }) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('slider' as const), value: fc.integer({ min: 0, max: 100 }) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('delete' as const), song: fc.integer({ min: 0, max: 2 }) }) },
  {
    weight: 8,
    arbitrary: fc.record({
      kind: fc.constant('wait' as const),
      ms: fc.oneof(fc.integer({ min: 0, max: 600 }), fc.integer({ min: 1_000, max: 2_000 }), fc.integer({ min: 2_000, max: 15_000 })),
    }),
  },
);

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function freshPlayer() {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  const audio = await import('./testing/fakeAudio');
  audio.resetWorld();
  audio.world.nextLength = SONG_SECONDS;
  const transport = await import('../platform/transport');
  // The next file read's time and outcome, set by the play step (the read ahead reads alike).
  const reads = { ms: 10, fails: false };
  transport.setTransport((channel, payload) => {
    const { op } = (payload ?? {}) as { op?: string };
    if (channel === 'fs' && op === 'read_file') {
      const { ms, fails } = reads;
      const path = String((payload as { path: unknown }).path);
      return new Promise((resolve, reject) =>
        setTimeout(() => (fails ? reject(new Error('no se pudo leer')) : resolve(new TextEncoder().encode(`ID3 ${path}`))), ms),
      );
    }
    return Promise.resolve(null);
  });
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => audio.createObjectUrl(blob as Blob));
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => audio.revokeObjectUrl(url));
  const { usePlayerStore } = await import('./playerStore');
  const service = await import('./playerService');
  const fades = await import('./playerFades');
  const repeats = await import('./playerRepeats');
  const controls = await import('./playerControls');
  const { startPlay } = await import('./playStart');
  const { setMusicBasePath } = await import('../music/musicPaths');
  await setMusicBasePath('/musica');
  audio.world.isMuted = () => usePlayerStore.getState().isMuted;
  usePlayerStore.setState({ hasPlayedOnce: true, appVolume: 0.8 });
  service.initPlayerService();
  // The volume each audio should start at, from the player as it stands when the audio is made.
  const startVolumes = new Map<number, number>();
  audio.world.onCreate = (made) => {
    const s = usePlayerStore.getState();
    const slow = s.currentItem?.inicio_lento === 1 && Number(s.currentItem.inicio_segundos) > 0;
    startVolumes.set(made.index, slow || s.isMuted ? 0 : s.appVolume);
  };
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  return { audio, reads, usePlayerStore, fades, repeats, controls, startPlay, startVolumes };
}

type Player = Awaited<ReturnType<typeof freshPlayer>>;

const songItem = (index: number, schedule: Schedule): MusicItem => {
  const fields: Partial<MusicItem> = {
    repite: schedule.repite,
    pausa: schedule.pausa,
    inicio_lento: schedule.slow > 0 ? 1 : 0,
    inicio_segundos: schedule.slow,
  };
  if (schedule.range) {
    const end = Math.min(SONG_SECONDS, schedule.range.start + schedule.range.length);
    Object.assign(fields, { opttotal: 0, posicioninicial: time(schedule.range.start), posicionfinal: time(Math.max(0, end)) });
  }
  return {
    id: index + 1,
    nombre: `canción ${index + 1}`,
    duracion: time(SONG_SECONDS),
    ubicacion: `c${index + 1}.mp3`,
    ...fields,
  } as MusicItem;
};

const EPS = 1e-9;

/** What the checks remember between steps. */
interface Memory {
  /** Stop was pressed at this time with this play request counter. */
  stop: { at: number; request: number } | null;
  /** A manual fade-out ended by itself (or by the song's end): the audios and requests then. */
  fadedOut: { audios: number; request: number } | null;
  wasFading: boolean;
  /** Per audio, whether its heard level has fallen since the last control that may raise it. */
  fell: Map<number, number>;
  writesSeen: number;
  audiosSeen: number;
  /** Plays asked for whose screen check has not answered yet. */
  pendingPlays: number;
  /** A screen's play was asked of the player since the last check. */
  playAsked: boolean;
  /**
   * The last play a screen asked of the player, while nothing the user did came after it: by the
   * deadline its song has an audio (or its file could not be read).
   */
  awaited: { item: MusicItem; request: number; audios: number; deadline: number; readFails: boolean } | null;
}

function check(p: Player, memory: Memory, afterControl: boolean): void {
  const { world } = p.audio;
  const s = p.usePlayerStore.getState();
  const now = Date.now();
  const user = s.isMuted ? 0 : s.appVolume;
  const live = world.audios.filter((a) => !a.unloaded);
  const sounding = live.filter((a) => a.playing() && a.volume() > 0 && !s.isMuted);

  // (f) at most one audio exists.
  expect(live.length, 'a lo sumo un audio').toBeLessThanOrEqual(1);
  expect(world.maxLiveAudios).toBeLessThanOrEqual(1);

  // (b) the level heard is never above the user's volume (the user's volume does not change
  // between two checks but by a control, and the writes since the last check came after it).
  for (const w of world.writes.slice(memory.writesSeen)) {
    if (w.playing && !w.muted) expect(w.volume, `nivel ${w.volume} sobre el volumen ${user}`).toBeLessThanOrEqual(user + EPS);
  }
  for (const a of sounding) expect(a.volume()).toBeLessThanOrEqual(user + EPS);

  // (c) while a movement that goes down runs, the level never rises unless the user raised it.
  if (!afterControl) {
    for (const w of world.writes.slice(memory.writesSeen)) {
      if (!w.playing || w.muted) continue;
      const before = memory.fell.get(w.audio);
      if (before !== undefined && w.volume > before + EPS) {
        throw new Error(`el audio ${w.audio} subió de ${before} a ${w.volume} durante un descenso`);
      }
      const last = world.writes.slice(0, world.writes.indexOf(w)).reverse().find((x) => x.audio === w.audio && x.playing && !x.muted);
      if (before !== undefined || (last && w.volume < last.volume - EPS)) memory.fell.set(w.audio, w.volume);
    }
  } else {
    memory.fell.clear();
  }
  memory.writesSeen = world.writes.length;

  // (h) a new play starts at the user's volume, or silent for its slow start.
  for (const a of world.audios.slice(memory.audiosSeen)) {
    expect(a.options.volume, 'volumen de inicio').toBeCloseTo(p.startVolumes.get(a.index) ?? -1, 9);
  }
  memory.audiosSeen = world.audios.length;

  // (a) after Stop and its 1.5 s fade, nothing sounds until a new play request.
  if (memory.stop && s.playRequestId === memory.stop.request && now >= memory.stop.at + STOP_FADE_MS + 100) {
    expect(sounding, 'suena tras Stop').toEqual([]);
  }

  // (d) after a manual fade-out, or an end during one, the player is idle and nothing follows.
  const fading = p.fades.isManualFadeOutActive();
  // Ended by itself: not by a control, nor by a play the user asked for before it ended.
  const byItself = !afterControl && memory.pendingPlays === 0 && !memory.playAsked && !p.fades.isStopFadeActive();
  memory.playAsked = false;
  if (memory.wasFading && !fading && byItself) memory.fadedOut = { audios: world.audios.length, request: s.playRequestId };
  if (afterControl) memory.fadedOut = null;
  memory.wasFading = fading;
  if (memory.fadedOut) {
    expect(s.playRequestId, 'ninguna canción siguió al fade out').toBe(memory.fadedOut.request);
    expect(world.audios.length).toBe(memory.fadedOut.audios);
    expect(s.currentStatus).toBe(null);
    expect(live.some((a) => a.playing())).toBe(false);
  }

  // (e) "playing" only while an audio plays or a repeat is counted down; "paused" only while one
  // is paused. Its events reach the engine a moment after the audio changed: not checked then.
  if (now - world.lastChangeAt >= 3) {
    if (s.currentStatus === 'playing') {
      expect(live.some((a) => a.playing()) || p.repeats.isRepeatPauseActive() || p.fades.isStopFadeActive(), '"playing" sin audio').toBe(true);
    }
    if (s.currentStatus === 'paused') {
      expect(live.length === 1 && !live[0].playing(), '"paused" sin audio en pausa').toBe(true);
    }
  }

  // (i) a play asked for is never dropped: not by a read ahead, a late end of a stop fade or a
  // late event of the song before it.
  if (afterControl) memory.awaited = null;
  const awaited = memory.awaited;
  if (awaited && s.playRequestId === awaited.request && now >= awaited.deadline) {
    memory.awaited = null;
    expect(s.currentItem, 'la canción pedida').toBe(awaited.item);
    if (!awaited.readFails) expect(world.audios.length, 'la canción pedida nunca tuvo audio').toBeGreaterThan(awaited.audios);
  }

  // (g) the progress stays within 0 and the length.
  const progress = s.currentProgress ?? 0;
  const length = s.currentDuration;
  expect(progress).toBeGreaterThanOrEqual(0);
  if (typeof length === 'number' && Number.isFinite(length)) expect(progress).toBeLessThanOrEqual(length + EPS);
}

async function run(p: Player, steps: Step[]): Promise<void> {
  const { controls, usePlayerStore } = p;
  const memory: Memory = {
    stop: null,
    fadedOut: null,
    wasFading: false,
    fell: new Map(),
    writesSeen: 0,
    audiosSeen: 0,
    pendingPlays: 0,
    playAsked: false,
    awaited: null,
  };
  const queueOf = (schedule: Schedule) => [0, 1, 2].map((k) => songItem(k, schedule));
  const play = (step: PlayStep) => {
    p.reads.ms = step.readMs;
    p.reads.fails = step.readFails;
    const list = queueOf(step.schedule);
    memory.pendingPlays += 1;
    const started = p.startPlay({
      item: list[step.song],
      check: () => new Promise((resolve) => setTimeout(() => resolve(!step.checkFails), step.checkMs)),
      queue: () => ({ list, index: step.song }),
    });
    void started.then((asked) => {
      memory.pendingPlays -= 1;
      if (!asked) return;
      memory.playAsked = true;
      // The stop fade of what plays, the slowest read (of the file or of a read ahead in flight).
      const { world } = p.audio;
      const s = usePlayerStore.getState();
      memory.awaited = { item: list[step.song], request: s.playRequestId, audios: world.audios.length, deadline: Date.now() + STOP_FADE_MS + 3_000 + 300, readFails: step.readFails };
    });
  };
  for (const step of steps) {
    const s = usePlayerStore.getState();
    switch (step.kind) {
      case 'play':
        play(step);
        break;
      case 'stopThenPlay':
        memory.stop = { at: Date.now(), request: s.playRequestId };
        void controls.stopPlayer();
        await vi.advanceTimersByTimeAsync(5);
        check(p, memory, true);
        for (let left = step.afterMs; left > 0; left -= 250) {
          await vi.advanceTimersByTimeAsync(Math.min(250, left));
          check(p, memory, false);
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
      case 'fadeOut':
        p.fades.startManualFadeOut();
        break;
      case 'jump20':
        controls.jumpToTwenty();
        break;
      case 'seek':
        controls.seekToFraction(step.fraction);
        break;
      case 'slider':
        controls.setVolumeFromSlider(step.value);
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
      case 'wait':
        break;
    }
    if (step.kind !== 'wait') {
      if (step.kind !== 'stop') memory.stop = step.kind === 'play' || step.kind === 'stopThenPlay' || step.kind === 'toggle' || step.kind === 'next' || step.kind === 'previous' ? null : memory.stop;
      await vi.advanceTimersByTimeAsync(5);
      check(p, memory, true);
      continue;
    }
    for (let left = step.ms; left > 0; left -= 250) {
      await vi.advanceTimersByTimeAsync(Math.min(250, left));
      check(p, memory, false);
    }
  }

  // (h) whatever came before, a new play starts at the user's volume and stays there.
  const s = usePlayerStore.getState();
  if (s.isMuted) s.toggleMute();
  controls.setVolumeFromSlider(60);
  p.reads.ms = 10;
  p.reads.fails = false;
  const list = queueOf({ range: null, repite: 0, pausa: 0, slow: 0 });
  void p.startPlay({ item: list[0], check: async () => true, queue: () => ({ list, index: 0 }) });
  await vi.advanceTimersByTimeAsync(STOP_FADE_MS + 200);
  const { world } = p.audio;
  const last = world.audios[world.audios.length - 1];
  expect(last.playing()).toBe(true);
  expect(last.volume()).toBeCloseTo(0.6, 9);
  expect(usePlayerStore.getState().currentStatus).toBe('playing');
  const writes = world.writes.length;
  await vi.advanceTimersByTimeAsync(1_000);
  expect(world.writes.slice(writes).filter((w) => w.audio === last.index)).toEqual([]);
}

describe('the player under random sequences of controls', () => {
  it('holds every invariant after every step', async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(stepArb, { minLength: 1, maxLength: 40, size: 'max' }), async (steps) => {
        const p = await freshPlayer();
        try {
          await run(p, steps);
        } finally {
          vi.clearAllTimers();
          vi.useRealTimers();
          vi.restoreAllMocks();
        }
      }),
      { numRuns: NUM_RUNS, seed: SEED, endOnFailure: false },
    );
  }, 600_000);
});
