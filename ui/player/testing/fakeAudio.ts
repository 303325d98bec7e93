// A stand-in for howler's Howl in the engine's tests. A unit test has no speaker and no media
// decoder, so the audio is the one part that cannot be real here: this object keeps its position
// on the (fake) clock and logs every volume write it carries out. Blob URLs are counted alongside,
// since only the audio reads them.
//
// It keeps howler's behaviour in HTML5 mode, which the engine must live with:
// - every event (load, load error, play, play error, pause, stop, seek, volume, end) reaches its
//   handler on a 0 ms timer, never inside the call that caused it, and still arrives after the
//   audio was unloaded;
// - the media tells that it can play on a timer of its own after the audio is made (`nextLoadMs`);
// - until then, and while a play waits for the media's play promise, play, pause, stop, seek and
//   volume are held back in one queue, run one at a time: a task leaves the queue when the event
//   of its own kind is emitted, and an emitted event of another kind leaves the queue where it is
//   (so a task held back behind a play that the media refused waits until a later play);
// - the volume getter answers the last volume carried out, not one still held back;
// - the media can refuse a play (the play promise rejects): "playerror", and the audio is paused;
// - a seek past the end is held at the end (the media's own rule); playing from the end starts
//   again from the beginning, as a media element does once it has ended;
// - a seek while playing pauses and restarts the media inside the audio library, without a pause
//   or play event;
// - pause and stop report their event even when the audio was not playing;
// - a play without a sprite named plays the sprite of the whole file, which, unless the options
//   give one, ends at the length the media reported when it could first play: a play from at or
//   past that end ends at once, without a play event;
// - a media error can come in the middle of the song (`failNow`): "loaderror", and the media stops
//   where it was while the audio library still counts it as playing.
// The audio of the next song, made ahead while a song plays, waits apart (`world.waiting`) until a
// load takes it: the first thing a load does with it (its volume, a seek, a play) makes it one of
// `world.audios`.
import type { HowlOptions } from 'howler';

export interface VolumeWrite {
  /** Date.now() of the write (the fake clock). */
  at: number;
  /** Index of the audio in creation order. */
  audio: number;
  volume: number;
  /** Whether the player was muted when the write happened. */
  muted: boolean;
  /** Whether the audio was playing (heard) when the write happened. */
  playing: boolean;
  /** The audio's position (seconds into the file) when the write happened. */
  position: number;
  /** What the test notes with every write (`world.noteWrite`). */
  note: unknown;
}

export interface FakeAudioWorld {
  /** The audios of the loads, in the order each became one: made for a load, or taken by one. */
  audios: FakeHowl[];
  /**
   * The audios made ahead for the next song (`madeAhead` tells them at their making), until a
   * load takes one (its first call but its unloading); they take no load errors or refusals.
   */
  waiting: FakeHowl[];
  /** Tells, as an audio is made, whether it is the next song's, made ahead. */
  madeAhead: (() => boolean) | null;
  /** The most elements alive at any moment: the loads' audios and those made ahead together. */
  maxLiveElements: number;
  writes: VolumeWrite[];
  /** The most audios alive (created and not unloaded) at any moment. */
  maxLiveAudios: number;
  /** The length in seconds the next audio reports. */
  nextLength: number;
  /** When set, the length of each audio made, from its options (it wins over `nextLength`). */
  lengthFor: ((options: HowlOptions) => number) | null;
  /**
   * The length in seconds the media of the next audio reports when it can first play, when it is
   * not its real length (the web view's media backend now and then reports 0 for a file it plays
   * whole). The real length still ends the audio.
   */
  nextReportedLength: number | null;
  /** Milliseconds from the making of the next audio until its media can play. */
  nextLoadMs: number;
  /** The next audios report these load errors instead of loading, one each, in order. */
  failLoads: string[];
  /** The next audio's media refuses this many of its plays, its first ones. */
  nextPlayRejects: number;
  isMuted: () => boolean;
  /** Called with every volume write; what it answers is kept with the write. */
  noteWrite: (() => unknown) | null;
  /** Called with every audio as it is made. */
  onCreate: ((audio: FakeHowl) => void) | null;
  /** Date.now() of the last change of any audio between playing and not playing. */
  lastChangeAt: number;
  urls: { live: Set<string>; created: Array<{ url: string; type: string; blob: Blob }>; maxLive: number };
}

// One world for every copy of this module: the tests load the engine afresh for each case, and
// the mocked audio library may keep the class of an earlier copy.
const holder = globalThis as { kirFakeAudioWorld?: FakeAudioWorld };
export const world: FakeAudioWorld = (holder.kirFakeAudioWorld ??= {
  audios: [],
  waiting: [],
  madeAhead: null,
  maxLiveElements: 0,
  writes: [],
  maxLiveAudios: 0,
  nextLength: 300,
  lengthFor: null,
  nextReportedLength: null,
  nextLoadMs: 0,
  failLoads: [],
  nextPlayRejects: 0,
  isMuted: () => false,
  noteWrite: null,
  lastChangeAt: 0,
  onCreate: null,
  urls: { live: new Set(), created: [], maxLive: 0 },
});

export function resetWorld(): void {
  world.audios = [];
  world.waiting = [];
  world.madeAhead = null;
  world.maxLiveElements = 0;
  world.writes = [];
  world.maxLiveAudios = 0;
  world.nextLength = 300;
  world.lengthFor = null;
  world.nextReportedLength = null;
  world.nextLoadMs = 0;
  world.failLoads = [];
  world.nextPlayRejects = 0;
  world.isMuted = () => false;
  world.noteWrite = null;
  world.lastChangeAt = 0;
  world.onCreate = null;
  world.urls = { live: new Set(), created: [], maxLive: 0 };
}

let urlNumber = 0;

/** Blob URL stand-ins for URL.createObjectURL and URL.revokeObjectURL. */
export function createObjectUrl(blob: Blob): string {
  const url = `blob:kir-test/${++urlNumber}`;
  world.urls.live.add(url);
  world.urls.created.push({ url, type: blob.type, blob });
  world.urls.maxLive = Math.max(world.urls.maxLive, world.urls.live.size);
  return url;
}

export function revokeObjectUrl(url: string): void {
  world.urls.live.delete(url);
}

type AudioEvent = 'load' | 'loaderror' | 'play' | 'playerror' | 'pause' | 'stop' | 'seek' | 'volume' | 'end';
type Task = { event: AudioEvent; action: () => void };

export class FakeHowl {
  /** Its place in `world.audios`; -1 while it waits, made ahead. */
  index: number;
  /** Made ahead for the next song. */
  readonly ahead: boolean;
  /** The volume it had when it became a load's: its making's, or the first one a load set. */
  startVolume: number;
  readonly options: HowlOptions;
  readonly length: number;
  /** The length the media reported when it could first play. */
  readonly reportedLength: number;
  unloaded = false;
  /** The audio reported a load error: it never plays (again). */
  failed = false;
  /** Plays the media will still refuse. */
  rejectPlays: number;
  playCalls = 0;
  /** The play events its handler was given. */
  playsReported = 0;
  /** The position (seconds into the file) at which each play began, and when. */
  starts: number[] = [];
  startTimes: number[] = [];
  /** Every stop carried out while the audio played: when, where, and the volume it had. */
  /** Each stop of a playing audio; `released` when it came with the audio's unloading. */
  stops: Array<{ at: number; position: number; volume: number; muted: boolean; released: boolean }> = [];
  private unloading = false;
  private level: number;
  private paused = true;
  private base = 0;
  private since = 0;
  private endTimer: ReturnType<typeof setTimeout> | null = null;
  private loaded = false;
  /** A play waits for the media's play promise. */
  private playLock = false;
  /** Calls held back until the audio is ready, in order. */
  private queue: Task[] = [];

  constructor(options: HowlOptions) {
    this.options = options;
    this.ahead = world.madeAhead?.() ?? false;
    this.length = world.lengthFor?.(options) ?? world.nextLength;
    this.level = options.volume ?? 1;
    this.startVolume = this.level;
    let failure: string | null = null;
    let loadMs = 0;
    if (this.ahead) {
      this.index = -1;
      this.reportedLength = this.length;
      this.rejectPlays = 0;
      world.waiting.push(this);
    } else {
      this.index = world.audios.length;
      this.reportedLength = world.nextReportedLength ?? this.length;
      world.nextReportedLength = null;
      this.rejectPlays = world.nextPlayRejects;
      world.nextPlayRejects = 0;
      world.audios.push(this);
      world.onCreate?.(this);
      failure = world.failLoads.shift() ?? null;
      loadMs = world.nextLoadMs;
      world.nextLoadMs = 0;
    }
    this.countLive();
    this.failed = failure !== null;
    // The media element tells, on its own timer, that it can play or that it failed.
    setTimeout(() => {
      if (this.unloaded) return;
      if (failure) {
        this.emit('loaderror', failure);
        return;
      }
      this.loaded = true;
      this.emit('load');
      this.runQueue();
    }, loadMs);
  }

  private countLive(): void {
    const live = world.audios.filter((a) => !a.unloaded).length;
    world.maxLiveAudios = Math.max(world.maxLiveAudios, live);
    world.maxLiveElements = Math.max(world.maxLiveElements, live + world.waiting.filter((a) => !a.unloaded).length);
  }

  /** Whether it still waits, made ahead and taken by no load. */
  get waits(): boolean {
    return this.index < 0;
  }

  /** A load takes the audio made ahead: it becomes a load's audio, at `volume`. */
  private take(volume: number): void {
    if (!this.waits || this.unloaded) return;
    world.waiting.splice(world.waiting.indexOf(this), 1);
    this.index = world.audios.length;
    this.startVolume = volume;
    world.audios.push(this);
    world.onCreate?.(this);
    this.countLive();
  }

  /** Whether calls are carried out now rather than held back. */
  get ready(): boolean {
    return this.loaded && !this.playLock && !this.unloaded;
  }

  /** Calls still held back. */
  get pending(): number {
    return this.queue.length;
  }

  private hold(event: AudioEvent, action: () => void): void {
    if (!this.unloaded) this.queue.push({ event, action });
  }

  // The audio library's queue: an event of the head task's kind takes it off and runs the next;
  // without an event the head task runs (and leaves once it emits its own event).
  private runQueue(event?: AudioEvent): void {
    const task = this.queue[0];
    if (!task) return;
    if (task.event === event) {
      this.queue.shift();
      this.runQueue();
    }
    if (event === undefined) task.action();
  }

  private emit(event: AudioEvent, error?: unknown): void {
    const handler = {
      load: this.options.onload,
      loaderror: this.options.onloaderror,
      play: this.options.onplay,
      playerror: this.options.onplayerror,
      pause: this.options.onpause,
      stop: this.options.onstop,
      seek: this.options.onseek,
      volume: this.options.onvolume,
      end: this.options.onend,
    }[event] as ((id: number, error?: unknown) => void) | undefined;
    if (handler) {
      setTimeout(() => {
        if (event === 'play') this.playsReported += 1;
        handler(0, error);
      }, 0);
    }
    this.runQueue(event);
  }

  /** Seconds into the file. */
  position(): number {
    if (this.paused || this.failed) return this.base;
    return Math.min(this.length, this.base + (Date.now() - this.since) / 1000);
  }

  playing(): boolean {
    return !this.unloaded && !this.paused;
  }

  duration(): number {
    return this.loaded ? this.reportedLength : 0;
  }

  /** Where the whole file's sprite ends, in seconds. */
  private spriteEnd(): number {
    const whole = this.options.sprite?.__default;
    return whole ? (whole[0] + whole[1]) / 1000 : this.reportedLength;
  }

  volume(): number;
  volume(value: number): this;
  volume(value?: number): number | this {
    if (value === undefined) return this.level;
    this.take(value);
    if (!this.ready) {
      this.hold('volume', () => this.volume(value));
      return this;
    }
    this.level = value;
    world.writes.push({
      at: Date.now(),
      audio: this.index,
      volume: value,
      muted: world.isMuted(),
      playing: this.playing(),
      position: this.position(),
      note: world.noteWrite?.(),
    });
    this.emit('volume');
    return this;
  }

  seek(): number;
  seek(position: number): this;
  seek(position?: number): number | this {
    if (position === undefined) return this.position();
    this.take(this.level);
    if (!this.ready) {
      this.hold('seek', () => this.seek(position));
      return this;
    }
    const target = Math.max(0, Math.min(this.length, position));
    if (this.paused) {
      this.base = target;
      this.emit('seek');
      return this;
    }
    // Playing: the library pauses the media, moves it and plays it again a moment later, holding
    // back what it is asked meanwhile; it reports the seek, not the pause and the play.
    this.clearEnd();
    this.base = target;
    this.paused = true;
    world.lastChangeAt = Date.now();
    setTimeout(() => {
      if (this.unloaded) return;
      this.paused = false;
      this.since = Date.now();
      world.lastChangeAt = Date.now();
      this.playLock = true;
      this.scheduleEnd();
      this.emit('seek');
      queueMicrotask(() => {
        this.playLock = false;
        this.runQueue();
      });
    }, 0);
    return this;
  }

  play(): number {
    this.take(this.level);
    if (this.unloaded) return 0;
    this.playCalls += 1;
    // Before the media can play, or while a play waits for its promise, the play waits its turn.
    if (!this.loaded || this.playLock) {
      this.hold('play', () => this.startPlaying());
      return 0;
    }
    this.startPlaying();
    return 0;
  }

  private startPlaying(): void {
    if (!this.paused || this.failed) {
      // Already playing: the library steps its queue on as if it had played.
      this.runQueue('play');
      return;
    }
    // A media element that has reached its end starts again from the beginning.
    if (this.base >= this.length) this.base = 0;
    if (this.base >= this.spriteEnd()) {
      this.base = 0;
      this.emit('end');
      return;
    }
    const from = this.base;
    this.paused = false;
    this.since = Date.now();
    this.starts.push(from);
    this.startTimes.push(Date.now());
    world.lastChangeAt = Date.now();
    this.scheduleEnd();
    // HTML5 audio reports its play once the media's play promise settles; until then the audio
    // holds back what it is asked to do.
    this.playLock = true;
    const refused = this.rejectPlays > 0;
    if (refused) this.rejectPlays -= 1;
    queueMicrotask(() => {
      this.playLock = false;
      if (this.unloaded) return;
      if (refused) {
        this.base = from;
        this.paused = true;
        this.starts.pop();
        this.startTimes.pop();
        world.lastChangeAt = Date.now();
        this.clearEnd();
        this.emit('playerror', 'la reproducción no pudo empezar');
        return;
      }
      this.emit('play');
    });
  }

  pause(): this {
    this.take(this.level);
    if (!this.ready) {
      this.hold('pause', () => this.pause());
      return this;
    }
    if (!this.paused) {
      this.base = this.position();
      this.paused = true;
      world.lastChangeAt = Date.now();
      this.clearEnd();
    }
    this.emit('pause');
    return this;
  }

  stop(): this {
    this.take(this.level);
    if (!this.ready) {
      this.hold('stop', () => this.stop());
      return this;
    }
    if (!this.paused) {
      this.stops.push({ at: Date.now(), position: this.position(), volume: this.level, muted: world.isMuted(), released: this.unloading });
      world.lastChangeAt = Date.now();
    }
    this.base = 0;
    this.paused = true;
    this.clearEnd();
    this.emit('stop');
    return this;
  }

  /** A media error in the middle of the song: the media stops where it is. */
  failNow(error: string): void {
    if (this.unloaded || this.failed) return;
    this.base = this.position();
    this.failed = true;
    this.clearEnd();
    this.emit('loaderror', error);
  }

  unload(): void {
    this.unloading = true;
    if (!this.paused && this.ready) this.stop();
    if (!this.paused) world.lastChangeAt = Date.now();
    this.paused = true;
    this.unloaded = true;
    this.queue = [];
    this.clearEnd();
  }

  private clearEnd(): void {
    if (this.endTimer) clearTimeout(this.endTimer);
    this.endTimer = null;
  }

  private scheduleEnd(): void {
    this.clearEnd();
    this.endTimer = setTimeout(
      () => {
        this.endTimer = null;
        this.base = 0;
        this.paused = true;
        world.lastChangeAt = Date.now();
        this.emit('end');
      },
      Math.max(0, (this.length - this.base) * 1000),
    );
  }
}
