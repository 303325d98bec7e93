// The engine's one state and its driver: every event (a play request, a path or a file read that
// ended, the audio's own events, a tick of a timer, a control) goes through `dispatch`, which
// steps the machine (engineMachine.ts) and carries out the effects it answers: the player's
// fields, the audio held (howlHolder.ts), the three timers. The I/O of a load (the path, the file,
// the making of the audio) is carried by the engine's service (playerService.ts), which hands its
// carriers over when it is installed.
//
// Volumes: the player's volume is the user's own; no movement of the volume (slow start, end
// fade, manual fade-out, stop fade) ever writes it. The level is the envelope's (envelope.ts), which
// one movement owns at a time; the bar's slider shows it while the slow start, the end fade or the
// manual fade-out moves it (the engine's flags carry it), and the user's volume otherwise.
import type { Howl } from 'howler';
import { create } from 'zustand';
import type { MusicItem } from '../music/types';
import {
  initialEngine,
  liveLoadOf,
  loadInFlight,
  stepEngine,
  type EngineEffect,
  type EngineEvent,
  type EngineInput,
  type EngineState,
  type EngineTimer,
  type Held,
} from './engineMachine';
import { howlHolder } from './howlHolder';
import { usePlayerStore } from './playerStore';

export type Timer = ReturnType<typeof setInterval>;

export const player = () => usePlayerStore.getState();

// ---- Engine flags the player bar shows --------------------------------------------------------

interface EngineFlags {
  manualFadeOutActive: boolean;
  /** The slider's value while a movement holds it away from the player's volume, else null. */
  shownVolume: number | null;
}

/** The engine's own state that the player bar shows. */
export const useEngineFlags = create<EngineFlags>()(() => ({ manualFadeOutActive: false, shownVolume: null }));

// ---- The carriers of a load's I/O ------------------------------------------------------------

export interface LoadCarriers {
  resolvePath: (load: number, item: MusicItem) => void;
  readFile: (load: number, path: string) => void;
  /** Makes the audio, holds it (with its URL) and answers it; `id` names it in the events. */
  createAudio: (effect: Extract<EngineEffect, { type: 'createAudio' }>) => Howl | null;
  /** Makes the next song's audio, silent and paused, and holds it apart; answers it. */
  prepareAhead: (effect: Extract<EngineEffect, { type: 'prepareAhead' }>) => Howl | null;
  /** The audio that waited now reports its events as load `load`'s. */
  adoptAhead: (audio: Howl, load: number) => void;
  /** Lets go of the songs read before their loads. */
  endReads: () => void;
}

let carriers: LoadCarriers = {
  resolvePath: () => undefined,
  readFile: () => undefined,
  createAudio: () => null,
  prepareAhead: () => null,
  adoptAhead: () => undefined,
  endReads: () => undefined,
};

export function setLoadCarriers(next: LoadCarriers): void {
  carriers = next;
}

// ---- The audio held -------------------------------------------------------------------------------

// Audios by the machine's ids. An audio put into the holder by someone else (the tests' stand-ins)
// gets an id of its own, below 0, when it is first seen; one that cannot tell whether it plays
// counts as not playing.
const ids = new WeakMap<Howl, number>();
let foreign = 0;

function idOf(audio: Howl): number {
  let id = ids.get(audio);
  if (id === undefined) {
    id = --foreign;
    ids.set(audio, id);
  }
  return id;
}

// The controls that may start or end a fade need to know where the audio is.
const needsPosition = new Set<EngineInput['type']>(['toggle', 'fadeOut', 'cancelFadeOut']);

function heldNow(input?: EngineInput): Held | null {
  const audio = howlHolder.getHowl();
  if (!audio) return null;
  const playing = typeof audio.playing === 'function' && audio.playing();
  if (!playing || !input || !needsPosition.has(input.type)) return { id: idOf(audio), playing };
  const position: unknown = typeof audio.seek === 'function' ? audio.seek() : null;
  return { id: idOf(audio), playing, position: typeof position === 'number' && Number.isFinite(position) ? position : null };
}

/** The held audio when it is the one named `id`. */
function audioOf(id: number): Howl | null {
  const audio = howlHolder.getHowl();
  return audio && ids.get(audio) === id ? audio : null;
}

// ---- One machine, one dispatch --------------------------------------------------------------

let machine: EngineState = initialEngine(player().playRequestId);

/** The machine as it stands (the engine's parts and the tests read it). */
export const engineNow = (): EngineState => machine;

/** Starts afresh from the player's current play request (the service's installation). */
export function resetEngine(): void {
  machine = initialEngine(player().playRequestId);
}

const timers: Record<EngineTimer, Timer | null> = { envelope: null, watch: null, repeat: null };

function tick(name: EngineTimer): void {
  if (name !== 'watch') {
    dispatch({ type: 'tick', timer: name });
    return;
  }
  const audio = howlHolder.getHowl();
  dispatch({ type: 'tick', timer: 'watch', position: audio && audio.playing() ? audio.seek() : undefined });
}

function setTimer(name: EngineTimer, period: number | null): void {
  const running = timers[name];
  if (running) clearInterval(running);
  timers[name] = period === null ? null : setInterval(() => tick(name), period);
}

let fadeWaiters: Array<() => void> = [];
const loadWaiters = new Map<number, () => void>();

/** Answers when the stop fade that runs (or the next one asked for) is over. */
export function whenStopFadeOver(): Promise<void> {
  return new Promise((resolve) => fadeWaiters.push(resolve));
}

/** Answers when load `id` has settled or was overtaken. */
export function whenLoadOver(id: number): Promise<void> {
  return new Promise((resolve) => loadWaiters.set(id, resolve));
}

function carry(effect: EngineEffect): void {
  switch (effect.type) {
    case 'write':
      usePlayerStore.setState(effect.fields);
      return;
    case 'requestPlay':
      player().requestPlay(effect.item);
      return;
    case 'move':
      if (effect.step > 0) player().playNext();
      else player().playPrevious();
      return;
    case 'removeFromQueue':
      player().removeFromQueue(effect.songId);
      return;
    case 'resolvePath':
      carriers.resolvePath(effect.load, effect.item);
      return;
    case 'readFile':
      carriers.readFile(effect.load, effect.path);
      return;
    case 'createAudio': {
      const audio = carriers.createAudio(effect);
      if (audio) ids.set(audio, effect.audio);
      return;
    }
    case 'release':
      howlHolder.cleanup();
      return;
    case 'prepareAhead': {
      const audio = carriers.prepareAhead(effect);
      if (audio) ids.set(audio, effect.audio);
      return;
    }
    case 'adoptAhead': {
      const audio = howlHolder.getAhead();
      if (!audio || ids.get(audio) !== effect.audio) return;
      howlHolder.adoptAhead();
      carriers.adoptAhead(audio, effect.load);
      audio.volume(effect.volume);
      return;
    }
    case 'releaseAhead':
      howlHolder.releaseAhead();
      return;
    case 'level':
      // Always carried out: the audio library's getter answers the last volume it applied, not
      // one it still holds back, so it cannot tell whether a write would change anything.
      audioOf(effect.audio)?.volume(effect.value);
      return;
    case 'seek':
      audioOf(effect.audio)?.seek(effect.position);
      return;
    case 'play':
      audioOf(effect.audio)?.play();
      return;
    case 'pause':
      audioOf(effect.audio)?.pause();
      return;
    case 'stop':
      audioOf(effect.audio)?.stop();
      return;
    case 'timer':
      setTimer(effect.timer, effect.period);
      return;
    case 'endReads':
      carriers.endReads();
      return;
    case 'flag':
      useEngineFlags.setState({ manualFadeOutActive: effect.manualFadeOutActive, shownVolume: effect.shownVolume });
      return;
    case 'log':
      if (effect.level === 'warn') console.warn(effect.message, effect.error);
      else console.error(effect.message, effect.error);
      return;
    case 'stopFadeOver': {
      const waiting = fadeWaiters;
      fadeWaiters = [];
      for (const resolve of waiting) resolve();
      return;
    }
    case 'loadOver':
      loadWaiters.get(effect.load)?.();
      loadWaiters.delete(effect.load);
      return;
  }
}

// Depth of the dispatches under way (an effect may feed another event in: a store write that a
// subscriber answers steps the machine at once, within the effect), and the events fed in to be
// stepped once they are all done (a path or a file that a carrier has at hand).
let depth = 0;
const afterwards: EngineInput[] = [];

/**
 * Feeds one event to the machine, with the player's fields and the held audio as they are now,
 * and carries out what it answers. An effect may feed another event in (a store write that a
 * subscriber answers): the machine's new state is in place before any effect is carried out.
 */
export function dispatch(input: EngineInput): void {
  depth += 1;
  try {
    const event = { ...input, player: player(), held: heldNow(input) } as EngineEvent;
    const result = stepEngine(machine, event);
    machine = result.state;
    for (const effect of result.effects) carry(effect);
  } finally {
    depth -= 1;
  }
  if (depth === 0) {
    for (let next = afterwards.shift(); next !== undefined; next = afterwards.shift()) dispatch(next);
  }
}

/**
 * Feeds in an event that a carrier answers at once: during a dispatch it is stepped right after
 * every effect under way was carried out (before the outermost dispatch answers), so that what
 * it causes never comes between the effects of one step.
 */
export function dispatchAfterwards(input: EngineInput): void {
  if (depth === 0) dispatch(input);
  else afterwards.push(input);
}

// ---- What the other parts ask -------------------------------------------------------------------

/** Claims the next play for a screen's check of the song's file; answers the claim. */
export function claimPlayIntent(): number {
  dispatch({ type: 'claim' });
  return machine.intent;
}

/** Whether nothing changed what should play since the claim was made. */
export const isPlayIntentCurrent = (claim: number) => claim === machine.intent;

/** The load counter as it is now: a part compares it later to tell whether a load began since. */
export const loadCounterNow = () => machine.counter;

/** Whether the live load is still on its way (reading its file, or before it) to telling its audio to play. */
export const isLoadInFlight = () => loadInFlight(machine);

/** Whether the live load has told its audio to play and that audio plays (its pass not over). */
export function isLivePlaying(): boolean {
  const load = liveLoadOf(machine);
  const held = heldNow();
  return load !== null && load.settled && !load.passOver && held !== null && held.id === load.audio && held.playing;
}
