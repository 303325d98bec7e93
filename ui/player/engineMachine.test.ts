// The engine's machine on its own: events in, effects out, with no audio, timer or host. A small
// world carries the effects the way the drivers do (the player's fields written, the held audio
// made, played, paused, stopped and released, the deferred events fed in, the store's moves), so
// that each row reads as what a facilitator did and what the engine decided.
import { describe, expect, it } from 'vitest';
import type { MusicItem } from '../music/types';
import {
  initialEngine,
  stepEngine,
  type EngineEffect,
  type EngineInput,
  type EngineState,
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
  let deferred: EngineInput[] = [];

  const send = (input: EngineInput) => {
    const result = stepEngine(state, { ...input, player: p, held } as Parameters<typeof stepEngine>[1]);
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
        return;
      case 'release':
        held = null;
        return;
      case 'play':
        if (held?.id === effect.audio) held = { ...held, playing: true };
        return;
      case 'pause':
      case 'stop':
        if (held?.id === effect.audio) held = { ...held, playing: false };
        return;
      case 'defer':
        deferred.push(effect.event);
        return;
      case 'requestPlay':
        request(effect.item);
        return;
      case 'move': {
        const index = (p.currentIndex + effect.step + p.queue.length) % p.queue.length;
        p = { ...p, currentIndex: index };
        request(p.queue[index]);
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
    /** Feeds in what the drivers run once the current work is done. */
    flush() {
      const now = deferred;
      deferred = [];
      now.forEach(send);
    },
    /** The effects from this point on. */
    mark() {
      const from = effects.length;
      return () => effects.slice(from);
    },
    ticks(n: number, timer: 'envelope' | 'repeat' = 'envelope') {
      for (let k = 0; k < n; k++) send({ type: 'tick', timer });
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
      w.flush();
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
        w.flush();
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
        expect(ofType(after(), 'defer')).toEqual([]);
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
        w.flush();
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
        w.flush();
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
  ];

  it.each(rows)('$name', ({ fields, run }) => {
    const w = world(fields);
    run(w);
    // Whatever the row did: no level above the user's volume.
    expect(levels(w.effects).every((v) => v <= USER + 1e-12)).toBe(true);
  });
});
