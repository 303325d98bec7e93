// A stand-in for howler's Howl in the engine's tests. A unit test has no speaker and no media
// decoder, so the audio is the one part that cannot be real here: this object keeps its position
// on the (fake) clock and logs every volume write. Blob URLs are counted alongside, since only the
// audio reads them.
//
// It keeps howler's timing in HTML5 mode, which the engine must live with:
// - every event (load, load error, play, pause, stop, end) reaches its handler on a 0 ms timer,
//   never inside the call that caused it, and still arrives after the audio was unloaded;
// - the media reports that it can play on a timer of its own after the audio is made;
// - until then, and while a play waits for the media's play promise, play, pause, stop, seek and
//   volume changes are held back and carried out in order once the audio is ready;
// - pause and stop report their event even when the audio was not playing;
// - a play without a sprite named plays the sprite of the whole file, which, unless the options
//   give one, ends at the length the media reported when it could first play: a play from at or
//   past that end ends at once, without a play event.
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
}

export interface FakeAudioWorld {
  audios: FakeHowl[];
  writes: VolumeWrite[];
  /** The most audios alive (created and not unloaded) at any moment. */
  maxLiveAudios: number;
  /** The length in seconds the next audio reports. */
  nextLength: number;
  /**
   * The length in seconds the media of the next audio reports when it can first play, when it is
   * not its real length (the web view's media backend now and then reports 0 for a file it plays
   * whole). The real length still ends the audio.
   */
  nextReportedLength: number | null;
  /** The next audios report these load errors instead of loading, one each, in order. */
  failLoads: string[];
  isMuted: () => boolean;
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
  writes: [],
  maxLiveAudios: 0,
  nextLength: 300,
  nextReportedLength: null,
  failLoads: [],
  isMuted: () => false,
  lastChangeAt: 0,
  onCreate: null,
  urls: { live: new Set(), created: [], maxLive: 0 },
});

export function resetWorld(): void {
  world.audios = [];
  world.writes = [];
  world.maxLiveAudios = 0;
  world.nextLength = 300;
  world.nextReportedLength = null;
  world.failLoads = [];
  world.isMuted = () => false;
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

export class FakeHowl {
  readonly index: number;
  readonly options: HowlOptions;
  readonly length: number;
  /** The length the media reported when it could first play. */
  readonly reportedLength: number;
  unloaded = false;
  /** The audio reported a load error: it never plays. */
  failed = false;
  playCalls = 0;
  /** The position (seconds into the file) at which each play began. */
  starts: number[] = [];
  private level: number;
  private paused = true;
  private base = 0;
  private since = 0;
  private endTimer: ReturnType<typeof setTimeout> | null = null;
  private loaded = false;
  /** A play waits for the media's play promise. */
  private playLock = false;
  /** Calls held back until the audio is ready, in order. */
  private held: Array<() => void> = [];

  constructor(options: HowlOptions) {
    this.options = options;
    this.index = world.audios.length;
    this.length = world.nextLength;
    this.reportedLength = world.nextReportedLength ?? this.length;
    world.nextReportedLength = null;
    this.level = options.volume ?? 1;
    world.audios.push(this);
    world.onCreate?.(this);
    world.maxLiveAudios = Math.max(
      world.maxLiveAudios,
      world.audios.filter((a) => !a.unloaded).length,
    );
    const failure = world.failLoads.shift() ?? null;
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
      this.runHeld();
    }, 0);
  }

  /** Whether calls are carried out now rather than held back. */
  private ready(): boolean {
    return this.loaded && !this.playLock && !this.unloaded;
  }

  private hold(action: () => void): void {
    if (!this.unloaded) this.held.push(action);
  }

  private runHeld(): void {
    while (this.ready() && this.held.length > 0) this.held.shift()?.();
  }

  private emit(event: 'load' | 'loaderror' | 'play' | 'pause' | 'stop' | 'end', error?: unknown): void {
    const handler = {
      load: this.options.onload,
      loaderror: this.options.onloaderror,
      play: this.options.onplay,
      pause: this.options.onpause,
      stop: this.options.onstop,
      end: this.options.onend,
    }[event] as ((id: number, error?: unknown) => void) | undefined;
    setTimeout(() => handler?.(0, error), 0);
  }

  /** Seconds into the file. */
  position(): number {
    if (this.paused) return this.base;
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
    if (!this.ready()) {
      this.hold(() => this.volume(value));
      return this;
    }
    this.level = value;
    world.writes.push({
      at: Date.now(),
      audio: this.index,
      volume: value,
      muted: world.isMuted(),
      playing: this.playing(),
    });
    return this;
  }

  seek(): number;
  seek(position: number): this;
  seek(position?: number): number | this {
    if (position === undefined) return this.position();
    if (!this.ready()) {
      this.hold(() => this.seek(position));
      return this;
    }
    this.base = position;
    this.since = Date.now();
    if (!this.paused) this.scheduleEnd();
    return this;
  }

  play(): number {
    if (this.unloaded || this.failed) return 0;
    this.playCalls += 1;
    if (!this.ready()) {
      this.hold(() => this.startPlaying());
      return 0;
    }
    this.startPlaying();
    return 0;
  }

  private startPlaying(): void {
    if (!this.paused) return;
    if (this.base >= this.length) this.base = 0;
    if (this.base >= this.spriteEnd()) {
      this.base = 0;
      this.emit('end');
      return;
    }
    this.paused = false;
    this.since = Date.now();
    this.starts.push(this.base);
    world.lastChangeAt = Date.now();
    this.scheduleEnd();
    // HTML5 audio reports its play once the media's play promise settles; until then the audio
    // holds back what it is asked to do.
    this.playLock = true;
    queueMicrotask(() => {
      this.playLock = false;
      this.emit('play');
      this.runHeld();
    });
  }

  pause(): this {
    if (!this.ready()) {
      this.hold(() => this.pause());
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
    if (!this.ready()) {
      this.hold(() => this.stop());
      return this;
    }
    this.base = 0;
    this.paused = true;
    world.lastChangeAt = Date.now();
    this.clearEnd();
    this.emit('stop');
    return this;
  }

  unload(): void {
    if (!this.paused) this.stop();
    this.unloaded = true;
    this.held = [];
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
