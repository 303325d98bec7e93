// The engine's machine on its own: events in, effects out, with no audio, timer or host. A small
// world carries the effects the way the drivers do (the player's fields written, the held audio
// made, played, paused, stopped and released, the store's moves), so
// that each row reads as what a facilitator did and what the engine decided.
import { describe, expect, it } from 'vitest';
import type { MusicItem } from '../music/types';
import {
  LOAD_ATTEMPTS,
  initialEngine,
  stepEngine,
  type EngineEffect,
  type EngineInput,
  type EngineState,
  type EngineTimer,
  type Held,
} from './engineMachine';
import { STOP_FADE_STEPS } from './envelope';
import { initialPlayerFields, type PlayerFields, type PlayerStatus } from './playerStore';

const USER = 0.8;

const song = (id: number, fields: Partial<MusicItem> = {}): MusicItem =>
  ({ id, nombre: `canción ${id}`, duracion: '05:00', source: 'personal', ruta_personal: `/m/${id}.mp3`, ...fields }) as MusicItem;

function world(fields: Partial<PlayerFields> = {}) {
  let state: EngineState = initialEngine(0);
  let p: PlayerFields = { ...initialPlayerFields, hasPlayedOnce: true, appVolume: USER, ...fields };
  let held: Held | null = null;
  const statuses: PlayerStatus[] = [];
  const effects: EngineEffect[] = [];
  // A clock for the rows that let time pass: the timers as the machine set them, and the held
  // audio's position, which moves on while it plays.
  let now = 0;
  // In milliseconds, so that 50 ms steps add up exactly.
  let positionMs = 0;
  const timers: Record<EngineTimer, { period: number; since: number } | null> = { envelope: null, watch: null, repeat: null };
  let shown: number | null = null;

  const send = (input: EngineInput) => {
    const audio = held ? { ...held, position: positionMs / 1000 } : null;
    const result = stepEngine(state, { ...input, player: p, held: audio } as Parameters<typeof stepEngine>[1]);
    state = result.state;
    for (const effect of result.effects) carry(effect);
  };
  const request = (item: MusicItem) => {
    p = { ...p, currentItem: item, playRequestId: p.playRequestId + 1 };
    send({ type: 'request', requestId: p.playRequestId, item, defaultVolume: null });
  };
  function carry(effect: EngineEffect): void {
    effects.push(effect);
    switch (effect.type) {
      case 'write':
        if ('currentStatus' in effect.fields) statuses.push(effect.fields.currentStatus ?? null);
        p = { ...p, ...effect.fields };
        return;
      case 'createAudio':
        held = { id: effect.audio, playing: false };
        positionMs = 0;
        return;
      case 'seek':
        if (held?.id === effect.audio) positionMs = Math.round(effect.position * 1000);
        return;
      case 'timer':
        timers[effect.timer] = effect.period === null ? null : { period: effect.period, since: now };
        return;
      case 'flag':
        shown = effect.shownVolume;
        return;
      case 'release':
        held = null;
        return;
      case 'adoptAhead':
        held = { id: effect.audio, playing: false };
        positionMs = 0;
        return;
      case 'play':
        if (held?.id === effect.audio) held = { ...held, playing: true };
        return;
      case 'pause':
      case 'stop':
        if (held?.id === effect.audio) held = { ...held, playing: false };
        return;
      case 'requestPlay':
        request(effect.item);
        return;
      case 'move': {
        const index = (p.currentIndex + effect.step + p.queue.length) % p.queue.length;
        p = { ...p, currentIndex: index };
        request(p.queue[index]);
        // The store's subscriber tells the machine of the queue's new position after the request.
        send({ type: 'queue' });
        return;
      }
      default:
        return;
    }
  }

  const w = {
    send,
    request,
    get state() {
      return state;
    },
    get p() {
      return p;
    },
    get held() {
      return held;
    },
    set playing(value: boolean) {
      if (held) held = { ...held, playing: value };
    },
    statuses,
    effects,
    /** The effects from this point on. */
    mark() {
      const from = effects.length;
      return () => effects.slice(from);
    },
    ticks(n: number, timer: 'envelope' | 'repeat' = 'envelope') {
      for (let k = 0; k < n; k++) send({ type: 'tick', timer });
    },
    /** Lets `ms` pass (in steps of 50 ms): the audio that plays moves on, the timers tick. */
    advance(ms: number) {
      for (let t = 0; t < ms; t += 50) {
        now += 50;
        if (held?.playing) positionMs += 50;
        for (const name of ['envelope', 'watch', 'repeat'] as const) {
          const running = timers[name];
          if (!running || (now - running.since) % running.period !== 0) continue;
          if (name === 'watch') send({ type: 'tick', timer: 'watch', position: held?.playing ? positionMs / 1000 : undefined });
          else send({ type: 'tick', timer: name });
        }
      }
    },
    /** The held audio's position, in seconds of the file. */
    get position() {
      return positionMs / 1000;
    },
    /** What the bar's slider shows (0 to 1): what a movement holds it at, else the player's volume. */
    shown() {
      return p.isMuted ? 0 : (shown ?? p.appVolume);
    },
    /** The level the audio was last told. */
    level() {
      return levels(effects).at(-1);
    },
    /** The live load's path is found and its file read. */
    answer(bytes = new Uint8Array([1, 2, 3])) {
      const load = state.counter;
      send({ type: 'pathResolved', load, path: `/m/${load}.mp3` });
      send({ type: 'fileRead', load, bytes });
    },
    /** The newest audio reports that it plays. */
    reportPlay() {
      send({ type: 'audio', audio: state.audios, load: state.counter, what: 'play' });
    },
    /** Asks for `item` and brings it to "playing" (through the stop fade of what plays). */
    play(item: MusicItem) {
      const fading = held?.playing === true;
      request(item);
      if (fading) w.ticks(STOP_FADE_STEPS);
      w.answer();
      w.reportPlay();
    },
  };
  return w;
}

type World = ReturnType<typeof world>;
const ofType = <T extends EngineEffect['type']>(effects: EngineEffect[], type: T) =>
  effects.filter((e): e is Extract<EngineEffect, { type: T }> => e.type === type);
const levels = (effects: EngineEffect[]) => ofType(effects, 'level').map((e) => e.value);

describe('the engine machine', () => {
  const rows: Array<{ name: string; fields?: Partial<PlayerFields>; run: (w: World) => void }> = [
    {
      name: 'Stop during a file read drops the read\'s answer',
      run: (w) => {
        w.request(song(1));
        const load = w.state.counter;
        w.send({ type: 'pathResolved', load, path: '/m/1.mp3' });
        w.send({ type: 'stop' });
        const after = w.mark();
        w.send({ type: 'fileRead', load, bytes: new Uint8Array([1]) });
        expect(after()).toEqual([]);
        expect(w.statuses).toEqual(['loading', null]);
        expect(ofType(w.effects, 'createAudio')).toEqual([]);
      },
    },
    {
      name: 'a manual fade-out owning the end: idle, no repeat, no next song',
      fields: { repeatMode: 'all', queue: [song(1, { repite: 1 }), song(2)], currentIndex: 0 },
      run: (w) => {
        w.play(w.p.queue[0]);
        expect(w.p.repeatCountRemaining).toBe(1);
        w.send({ type: 'fadeOut' });
        w.ticks(50);
        const heard = levels(w.effects);
        expect(heard.every((v, i) => i === 0 || v < heard[i - 1])).toBe(true);
        // The whole song ends during the fade-out.
        w.playing = false;
        const after = w.mark();
        w.send({ type: 'audio', audio: w.state.audios, load: w.state.counter, what: 'end' });
        expect(ofType(after(), 'move')).toEqual([]);
        expect(w.p).toMatchObject({ currentStatus: null, currentProgress: 0, repeatCountRemaining: 0, currentIndex: 0 });
        expect(w.state.env.movement).toBe(null);
      },
    },
    {
      name: 'an end reported again during the repeat countdown counts once',
      run: (w) => {
        w.play(song(1, { repite: 1, pausa: 2 }));
        const audio = w.state.audios;
        const load = w.state.counter;
        w.playing = false;
        w.send({ type: 'audio', audio, load, what: 'end' });
        expect(w.p).toMatchObject({ currentStatus: 'playing', repeatCountRemaining: 0, repeatPauseRemaining: 2 });
        w.send({ type: 'audio', audio, load, what: 'end' });
        w.send({ type: 'audio', audio, load, what: 'stop' });
        expect(w.p).toMatchObject({ currentStatus: 'playing', repeatPauseRemaining: 2 });
        w.ticks(1, 'repeat');
        expect(w.p.repeatPauseRemaining).toBe(1);
        w.ticks(1, 'repeat');
        // The repeat: one new load of the same song, from its start.
        expect(w.state.counter).toBe(load + 1);
        expect(w.state.load).toMatchObject({ isRepeat: true, item: { id: 1 } });
        expect(w.state.repeatPause).toBe(false);
      },
    },
    {
      name: 'a seek during the end fade: the level the new position calls for',
      run: (w) => {
        w.play(song(1, { opttotal: 0, posicioninicial: '01:00', posicionfinal: '02:00' }));
        expect(ofType(w.effects, 'seek')).toEqual([{ type: 'seek', audio: 1, position: 60 }]);
        w.send({ type: 'tick', timer: 'watch', position: 101 });
        expect(w.state.env.movement?.kind).toBe('endFade1');
        w.ticks(50);
        expect(levels(w.effects).at(-1)).toBeLessThan(USER * 0.85);
        const after = w.mark();
        w.send({ type: 'jump20' });
        expect(ofType(after(), 'seek')).toEqual([{ type: 'seek', audio: 1, position: 80 }]);
        expect(levels(after())).toEqual([USER]);
        expect(w.p.currentProgress).toBe(20);
        expect(w.state.env.movement).toBe(null);
        // The fade comes again over the range's last 20 s.
        w.send({ type: 'tick', timer: 'watch', position: 100.5 });
        expect(w.state.env.movement?.kind).toBe('endFade1');
      },
    },
    {
      name: 'a change of song reports "stopped", "loading", "playing"',
      run: (w) => {
        w.play(song(1));
        const from = w.statuses.length;
        w.request(song(2));
        expect(w.statuses.slice(from)).toEqual([]);
        w.ticks(STOP_FADE_STEPS);
        expect(ofType(w.effects, 'release').length).toBeGreaterThan(0);
        w.answer();
        w.reportPlay();
        expect(w.statuses.slice(from)).toEqual(['stopped', 'loading', 'playing']);
        expect(w.p.currentItem?.id).toBe(2);
      },
    },
    {
      name: 'a play asked for during the stop fade of Stop wins',
      run: (w) => {
        w.play(song(1));
        const from = w.statuses.length;
        w.send({ type: 'stop' });
        w.ticks(10);
        w.request(song(2));
        w.ticks(STOP_FADE_STEPS);
        w.answer();
        w.reportPlay();
        expect(w.statuses.slice(from)).toEqual(['stopped', 'loading', 'playing']);
        expect(ofType(w.effects, 'resolvePath').map((e) => e.item.id)).toEqual([1, 2]);
        expect(w.held).toMatchObject({ id: 2, playing: true });
      },
    },
    {
      name: 'a play after Stop is not dropped by a late end of the fade or late events of the song before',
      run: (w) => {
        w.play(song(1));
        const old = { audio: w.state.audios, load: w.state.counter };
        w.send({ type: 'stop' });
        w.ticks(STOP_FADE_STEPS);
        expect(w.p.currentStatus).toBe(null);
        w.request(song(2));
        // The released audio reports what it did on its way out; its fade's timer ticks once more.
        for (const what of ['pause', 'stop', 'end'] as const) w.send({ type: 'audio', ...old, what });
        w.ticks(2);
        w.send({ type: 'tick', timer: 'watch', position: 3 });
        w.answer();
        w.reportPlay();
        expect(w.p).toMatchObject({ currentStatus: 'playing', currentItem: { id: 2 } });
        expect(w.held).toMatchObject({ id: 2, playing: true });
      },
    },
    {
      name: '"Pausar" during the stop fade of a change of song: the next song waits paused',
      run: (w) => {
        w.play(song(1));
        w.request(song(2));
        w.ticks(5);
        w.send({ type: 'toggle' });
        expect(w.held).toBe(null);
        w.answer();
        expect(ofType(w.effects, 'play').map((e) => e.audio)).toEqual([1]);
        expect(w.p.currentStatus).toBe('paused');
        w.send({ type: 'toggle' });
        expect(w.held).toMatchObject({ id: 2, playing: true });
      },
    },
    {
      name: 'deleting the song that plays releases it at once; its late events change nothing',
      fields: { queue: [song(5), song(6)], currentIndex: 0 },
      run: (w) => {
        w.play(w.p.queue[0]);
        const old = { audio: w.state.audios, load: w.state.counter };
        w.send({ type: 'deleted', songId: 5 });
        expect(ofType(w.effects, 'removeFromQueue')).toEqual([{ type: 'removeFromQueue', songId: 5 }]);
        expect(w.held).toBe(null);
        expect(w.p).toMatchObject({ currentItem: null, currentStatus: null, currentProgress: 0 });
        const after = w.mark();
        for (const what of ['play', 'pause', 'stop', 'end'] as const) w.send({ type: 'audio', ...old, what });
        w.ticks(3);
        expect(ofType(after(), 'write')).toEqual([]);
      },
    },
    ...[15, 25].map((seconds) => ({
      name: `a slow start of ${seconds} s in a range 01:00 to 01:30: the end fade takes over from the level heard and the range ends silent`,
      run: (w: World) => {
        w.play(song(1, { opttotal: 0, posicioninicial: '01:00', posicionfinal: '01:30', inicio_lento: 1, inicio_segundos: seconds }));
        // Up to the range's last 20 s (at 01:10) the slow start rises.
        w.advance(10_000);
        const heard = w.level() ?? 0;
        expect(heard).toBeGreaterThan(0);
        expect(heard).toBeLessThan(USER);
        const from = w.mark();
        w.advance(600);
        expect(w.state.env.movement?.kind).toBe('endFade1');
        w.advance(21_500);
        const down = levels(from());
        expect(down.every((v, i) => v <= heard + 1e-12 && (i === 0 || v <= down[i - 1] + 1e-12))).toBe(true);
        expect(down.at(-1)).toBe(0);
        expect(w.p).toMatchObject({ currentStatus: null, appVolume: USER });
        // Faded fully: the slider reads 0 until the next load gives the user's volume back.
        expect(w.shown()).toBe(0);
        w.play(song(2));
        expect(ofType(w.effects, 'createAudio').at(-1)?.volume).toBe(USER);
        expect(w.shown()).toBe(USER);
      },
    })),
    {
      name: 'a seek into the range\'s last 20 s during a slow start: the end fade there, from the level heard, to silence',
      run: (w) => {
        w.play(song(1, { opttotal: 0, posicioninicial: '01:00', posicionfinal: '02:00', inicio_lento: 1, inicio_segundos: 25 }));
        w.advance(3_000);
        const heard = w.level() ?? 0;
        expect(heard).toBeCloseTo((USER * 30) / 250, 12);
        const from = w.mark();
        w.send({ type: 'seekFraction', fraction: 0.75 });
        expect(ofType(from(), 'seek')).toEqual([{ type: 'seek', audio: 1, position: 105 }]);
        expect(w.state.env.movement?.kind).toBe('endFade1');
        w.advance(17_500);
        const down = levels(from());
        expect(down.every((v, i) => v <= heard + 1e-12 && (i === 0 || v <= down[i - 1] + 1e-12))).toBe(true);
        expect(down.at(-1)).toBe(0);
        expect(w.p.currentStatus).toBe(null);
      },
    },
    {
      name: '"Fade out" at 01:38 cancelled at 01:50 in a range 01:00 to 02:00: the end fade from the level heard, silent at the end',
      run: (w) => {
        w.play(song(1, { opttotal: 0, posicioninicial: '01:00', posicionfinal: '02:00' }));
        w.advance(38_000);
        w.send({ type: 'fadeOut' });
        w.advance(12_000);
        expect(w.state.env.movement?.kind).toBe('manualFade');
        const heard = w.level() ?? 0;
        const from = w.mark();
        w.send({ type: 'cancelFadeOut' });
        expect(w.state.env.movement?.kind).toBe('endFade1');
        w.advance(12_500);
        const down = levels(from());
        expect(down.every((v, i) => v <= heard + 1e-12 && (i === 0 || v <= down[i - 1] + 1e-12))).toBe(true);
        expect(down.at(-1)).toBe(0);
        expect(w.p).toMatchObject({ currentStatus: null, appVolume: USER });
      },
    },
    {
      name: 'the slider follows the slow start, the end fade and "Fade out", not the stop fade',
      run: (w) => {
        w.play(song(1, { opttotal: 0, posicioninicial: '00:00', posicionfinal: '01:00', inicio_lento: 1, inicio_segundos: 10 }));
        w.advance(5_000);
        expect(w.shown()).toBeCloseTo(USER / 2, 12);
        w.advance(5_000);
        expect(w.shown()).toBe(USER);
        w.advance(35_000);
        expect(w.shown()).toBeLessThan(USER);
        expect(w.shown()).toBe(w.level());
        w.advance(20_000);
        expect(w.p.currentStatus).toBe(null);
        expect(w.shown()).toBe(0);
        // A whole song, then "Fade out": the slider goes down with it and gives back the volume.
        w.play(song(2));
        expect(w.shown()).toBe(USER);
        w.send({ type: 'fadeOut' });
        w.advance(9_000);
        expect(w.shown()).toBeCloseTo(USER / 2, 12);
        w.advance(12_000);
        expect(w.p.currentStatus).toBe(null);
        expect(w.shown()).toBe(USER);
        // The stop fade lowers only what is heard.
        w.send({ type: 'toggle' });
        w.reportPlay();
        w.send({ type: 'stop' });
        w.advance(750);
        expect(w.level()).toBeCloseTo(USER / 2, 12);
        expect(w.shown()).toBe(USER);
      },
    },
    {
      name: 'a seek after the end of a whole song, then "Reproducir": it plays from where the seek put it',
      run: (w) => {
        w.play(song(1));
        w.playing = false;
        w.send({ type: 'audio', audio: 1, load: w.state.counter, what: 'end' });
        expect(w.p.currentStatus).toBe(null);
        w.send({ type: 'seekFraction', fraction: 0.5 });
        const after = w.mark();
        w.send({ type: 'toggle' });
        expect(ofType(after(), 'seek')).toEqual([]);
        expect(ofType(after(), 'play')).toEqual([{ type: 'play', audio: 1 }]);
        expect(w.position).toBe(150);
      },
    },
    {
      name: 'a seek after the end of a range, then "Reproducir": it plays from the range\'s start',
      run: (w) => {
        w.play(song(1, { opttotal: 0, posicioninicial: '01:00', posicionfinal: '02:00' }));
        w.advance(62_500);
        expect(w.p.currentStatus).toBe(null);
        w.send({ type: 'seekFraction', fraction: 0.5 });
        w.send({ type: 'toggle' });
        expect(w.position).toBe(60);
      },
    },
    {
      name: 'the level while the audio starts is always the last one set: written again once it plays',
      run: (w) => {
        w.request(song(1));
        w.answer();
        for (const value of [70, 50, 70, 80]) w.send({ type: 'slider', value });
        const after = w.mark();
        w.reportPlay();
        expect(levels(after())).toEqual([0.8]);
        expect(w.shown()).toBe(0.8);
      },
    },
    {
      name: 'a media error in the middle of the song: idle, never started again from the top',
      run: (w) => {
        w.play(song(1));
        w.advance(30_000);
        const after = w.mark();
        w.send({ type: 'audio', audio: 1, load: w.state.counter, what: 'loaderror', error: 'error de medio' });
        expect(w.p.currentStatus).toBe(null);
        expect(w.held).toBe(null);
        expect(ofType(after(), 'createAudio')).toEqual([]);
        expect(ofType(after(), 'play')).toEqual([]);
        w.advance(5_000);
        expect(ofType(after(), 'createAudio')).toEqual([]);
      },
    },
    {
      name: 'a play the media refuses: tried again from a fresh audio, idle after the last try',
      run: (w) => {
        w.request(song(1));
        w.answer();
        for (let attempt = 1; attempt <= LOAD_ATTEMPTS; attempt++) {
          expect(w.state.audios).toBe(attempt);
          expect(w.p.currentStatus).toBe('loading');
          w.send({ type: 'audio', audio: w.state.audios, load: w.state.counter, what: 'playerror', error: 'rechazado' });
        }
        expect(w.state.audios).toBe(LOAD_ATTEMPTS);
        expect(w.p.currentStatus).toBe(null);
        expect(w.held).toBe(null);
        expect(ofType(w.effects, 'log').at(-1)).toMatchObject({ level: 'error', message: '[playerService] Error en loadAndPlay:' });
      },
    },
    {
      name: 'a play request with nothing to fade out asks for the song\'s path in the same step',
      run: (w) => {
        const after = w.mark();
        w.request(song(1));
        expect(ofType(after(), 'resolvePath').map((e) => e.item.id)).toEqual([1]);
        w.send({ type: 'pathResolved', load: w.state.counter, path: '/m/1.mp3' });
        expect(ofType(after(), 'readFile')).toEqual([{ type: 'readFile', load: w.state.counter, path: '/m/1.mp3' }]);
      },
    },
    {
      name: 'a seek while the audio starts is made once it reports its play, and the play counts',
      run: (w) => {
        w.request(song(1));
        w.answer();
        const after = w.mark();
        w.send({ type: 'seekFraction', fraction: 0.5 });
        expect(ofType(after(), 'seek')).toEqual([]);
        expect(w.p.currentProgress).toBe(150);
        w.reportPlay();
        expect(ofType(after(), 'seek')).toEqual([{ type: 'seek', audio: 1, position: 150 }]);
        expect(w.p.currentStatus).toBe('playing');
      },
    },
    {
      name: '"Fade out" as the song starts, then the media refuses that play: nothing is tried again',
      run: (w) => {
        w.request(song(1));
        w.answer();
        w.playing = false;
        w.send({ type: 'fadeOut' });
        expect(w.p.currentStatus).toBe(null);
        const after = w.mark();
        w.send({ type: 'audio', audio: 1, load: w.state.counter, what: 'playerror', error: 'rechazado' });
        expect(ofType(after(), 'createAudio')).toEqual([]);
        expect(ofType(after(), 'play')).toEqual([]);
        expect(w.p.currentStatus).toBe(null);
      },
    },
    {
      name: '"Reproducir" pressed again while its play is on its way asks for nothing more',
      run: (w) => {
        w.play(song(1));
        w.send({ type: 'toggle' });
        w.playing = false;
        w.send({ type: 'audio', audio: 1, load: w.state.counter, what: 'pause' });
        w.send({ type: 'toggle' });
        // The audio library holds the play back: the audio does not play yet.
        w.playing = false;
        const after = w.mark();
        w.send({ type: 'toggle' });
        expect(after()).toEqual([]);
        w.playing = true;
        w.reportPlay();
        expect(w.p.currentStatus).toBe('playing');
      },
    },
    {
      name: 'a seek into a range of 5 s before its play is reported, then a refused play: the fresh audio fades from its first watch',
      run: (w) => {
        w.request(song(1, { opttotal: 0, posicioninicial: '00:00', posicionfinal: '00:05' }));
        w.answer();
        w.send({ type: 'seekFraction', fraction: 0 });
        w.send({ type: 'audio', audio: 1, load: w.state.counter, what: 'playerror', error: 'rechazado' });
        expect(w.state.audios).toBe(2);
        w.reportPlay();
        w.advance(600);
        expect(w.state.env.movement?.kind).toBe('endFade1');
      },
    },
    {
      name: 'a seek inside a range of 5 s leaves its end fade on its own course',
      run: (w) => {
        w.play(song(1, { opttotal: 0, posicioninicial: '00:00', posicionfinal: '00:05' }));
        w.advance(1_000);
        expect(w.state.env.movement).toMatchObject({ kind: 'endFade1', step: 5 });
        const from = w.mark();
        w.send({ type: 'seekFraction', fraction: 0.5 });
        expect(levels(from())).toEqual([]);
        expect(w.state.env.movement).toMatchObject({ kind: 'endFade1', step: 5 });
      },
    },
    {
      name: 'the slider moved once the end fade ran whole, while the range still plays: the fade keeps the level there',
      run: (w) => {
        // A range of 13 s played again from its start late in its fade: the fade runs out first.
        w.play(song(1, { opttotal: 0, posicioninicial: '00:00', posicionfinal: '00:13' }));
        w.advance(12_000);
        w.send({ type: 'seekFraction', fraction: 0 });
        w.advance(11_000);
        expect(w.state.env.movement).toEqual({ kind: 'faded' });
        expect(w.p.currentStatus).toBe('playing');
        w.send({ type: 'slider', value: 30 });
        expect(w.state.env.movement).toEqual({ kind: 'faded' });
        expect(w.level()).toBe(0.3);
        expect(w.p.appVolume).toBe(USER);
        // After the range's end the slider is the user's volume again.
        w.advance(5_000);
        expect(w.p.currentStatus).toBe(null);
        w.send({ type: 'slider', value: 60 });
        expect(w.state.env.movement).toBe(null);
        expect(w.p.appVolume).toBe(0.6);
      },
    },
  ];

  it.each(rows)('$name', ({ fields, run }) => {
    const w = world(fields);
    run(w);
    // Whatever the row did: no level above the user's volume.
    expect(levels(w.effects).every((v) => v <= USER + 1e-12)).toBe(true);
  });
});

describe('the next song waiting ready', () => {
  const queue = [song(1, { duracion: '00:10' }), song(2), song(3)];
  /** Song 1 of the queue plays, continuous play as given, and the next song's source is found. */
  function withAhead(repeatMode: 'none' | 'all' = 'all') {
    const w = world({ repeatMode, queue, currentIndex: 0 });
    w.play(queue[0]);
    const before = w.mark();
    w.send({ type: 'aheadSource', queue: w.p.queue, from: 0, index: 1, item: queue[1], path: '/m/2.mp3', bytes: null, url: 'file:///m/2.mp3' });
    const [made] = ofType(before(), 'prepareAhead');
    expect(made).toMatchObject({ url: 'file:///m/2.mp3', bytes: null, extension: 'mp3' });
    w.send({ type: 'aheadAudio', audio: made.audio, what: 'ready', length: 187 });
    return { w, ahead: made.audio };
  }

  const rows: Array<{ name: string; run: () => void }> = [
    {
      name: 'continuous play: the end of the song tells the waiting audio to play, in the same step',
      run: () => {
        const { w, ahead } = withAhead();
        w.playing = false;
        const after = w.mark();
        w.send({ type: 'audio', audio: w.held!.id, load: w.state.counter, what: 'end' });
        const step = after();
        expect(ofType(step, 'adoptAhead').map((e) => e.audio)).toEqual([ahead]);
        expect(ofType(step, 'play').map((e) => e.audio)).toEqual([ahead]);
        expect(ofType(step, 'createAudio')).toEqual([]);
        expect(ofType(step, 'resolvePath')).toEqual([]);
        expect(ofType(step, 'releaseAhead')).toEqual([]);
        expect(w.state.ahead).toBeNull();
        expect(w.p).toMatchObject({ currentIndex: 1, currentItem: queue[1], currentDuration: 187 });
        w.reportPlay();
        expect(w.statuses.slice(-2)).toEqual(['loading', 'playing']);
      },
    },
    {
      name: '"Siguiente": the waiting audio plays at the end of the stop fade, at the user\'s volume',
      run: () => {
        const { w, ahead } = withAhead('none');
        w.send({ type: 'next' });
        expect(ofType(w.effects, 'adoptAhead')).toEqual([]);
        const after = w.mark();
        w.ticks(STOP_FADE_STEPS);
        const step = after();
        expect(ofType(step, 'adoptAhead')).toEqual([{ type: 'adoptAhead', audio: ahead, load: w.state.counter, volume: USER }]);
        expect(ofType(step, 'play').map((e) => e.audio)).toEqual([ahead]);
        expect(ofType(step, 'createAudio')).toEqual([]);
      },
    },
    {
      name: 'a new queue, a move elsewhere or continuous play turned off at the end let it go',
      run: () => {
        for (const change of [{ queue: [...queue] }, { currentIndex: 2 }]) {
          const { w } = withAhead();
          const after = w.mark();
          Object.assign(w.p, change);
          w.send({ type: 'queue' });
          expect(ofType(after(), 'releaseAhead')).toHaveLength(1);
          expect(w.state.ahead).toBeNull();
        }
        // At the last entry, continuous play leads back to the first; turned off, nowhere.
        const w = world({ repeatMode: 'all', queue, currentIndex: 2 });
        w.play(queue[2]);
        w.send({ type: 'aheadSource', queue: w.p.queue, from: 2, index: 0, item: queue[0], path: '/m/1.mp3', bytes: new Uint8Array([1]), url: null });
        expect(w.state.ahead).not.toBeNull();
        const after = w.mark();
        Object.assign(w.p, { repeatMode: 'none' });
        w.send({ type: 'queue' });
        expect(ofType(after(), 'releaseAhead')).toHaveLength(1);
      },
    },
    {
      name: 'Stop and a deleted song that plays let it go; a repeat keeps it for after the repeats',
      run: () => {
        const { w } = withAhead();
        const after = w.mark();
        w.send({ type: 'stop' });
        expect(ofType(after(), 'releaseAhead')).toHaveLength(1);
        const deleted = withAhead().w;
        const gone = deleted.mark();
        deleted.send({ type: 'deleted', songId: queue[0].id });
        expect(ofType(gone(), 'releaseAhead')).toHaveLength(1);

        const repeating = world({ repeatMode: 'all', queue: [song(1, { repite: 1 }), song(2)], currentIndex: 0 });
        repeating.play(repeating.p.queue[0]);
        repeating.send({ type: 'aheadSource', queue: repeating.p.queue, from: 0, index: 1, item: repeating.p.queue[1], path: '/m/2.mp3', bytes: null, url: 'file:///m/2.mp3' });
        repeating.playing = false;
        const repeat = repeating.mark();
        repeating.send({ type: 'audio', audio: repeating.held!.id, load: repeating.state.counter, what: 'end' });
        expect(ofType(repeat(), 'adoptAhead')).toEqual([]);
        expect(ofType(repeat(), 'releaseAhead')).toEqual([]);
        expect(repeating.state.ahead).not.toBeNull();
      },
    },
    {
      name: 'a source found for a position the queue has left, or during a stop fade, makes nothing',
      run: () => {
        const w = world({ repeatMode: 'all', queue, currentIndex: 1 });
        w.play(queue[1]);
        const after = w.mark();
        w.send({ type: 'aheadSource', queue: w.p.queue, from: 0, index: 1, item: queue[1], path: '/m/2.mp3', bytes: null, url: 'file:///m/2.mp3' });
        w.send({ type: 'aheadSource', queue: [...queue], from: 1, index: 2, item: queue[2], path: '/m/3.mp3', bytes: null, url: 'file:///m/3.mp3' });
        w.send({ type: 'next' });
        w.send({ type: 'aheadSource', queue: w.p.queue, from: 1, index: 2, item: queue[2], path: '/m/3.mp3', bytes: null, url: 'file:///m/3.mp3' });
        expect(ofType(after(), 'prepareAhead')).toEqual([]);
      },
    },
    {
      name: 'a waiting audio that fails is let go; the next load finds its song itself',
      run: () => {
        const { w, ahead } = withAhead();
        const after = w.mark();
        w.send({ type: 'aheadAudio', audio: ahead, what: 'error', error: 'error 4' });
        expect(ofType(after(), 'releaseAhead')).toHaveLength(1);
        w.playing = false;
        const end = w.mark();
        w.send({ type: 'audio', audio: w.held!.id, load: w.state.counter, what: 'end' });
        expect(ofType(end(), 'resolvePath').map((e) => e.item)).toEqual([queue[1]]);
        expect(ofType(end(), 'adoptAhead')).toEqual([]);
      },
    },
  ];
  it.each(rows)('$name', (row) => row.run());
});
