// A stand-in for howler's Howl in the engine's tests. A unit test has no speaker and no media
// decoder, so the audio is the one part that cannot be real here: this object keeps its position
// on the (fake) clock, reports play, pause, stop, end and load the way howler's HTML5 mode does,
// and logs every volume write. Blob URLs are counted alongside, since only the audio reads them.
import type { HowlOptions } from 'howler';

export interface VolumeWrite {
  /** Date.now() of the write (the fake clock). */
  at: number;
  /** Index of the audio in creation order. */
  audio: number;
  volume: number;
  /** Whether the player was muted when the write happened. */
  muted: boolean;
}

export interface FakeAudioWorld {
  audios: FakeHowl[];
  writes: VolumeWrite[];
  /** The most audios alive (created and not unloaded) at any moment. */
  maxLiveAudios: number;
  /** The length in seconds the next audio reports. */
  nextLength: number;
  /** The next audios report these load errors instead of loading, one each, in order. */
  failLoads: string[];
  isMuted: () => boolean;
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
  failLoads: [],
  isMuted: () => false,
  urls: { live: new Set(), created: [], maxLive: 0 },
});

export function resetWorld(): void {
  world.audios = [];
  world.writes = [];
  world.maxLiveAudios = 0;
  world.nextLength = 300;
  world.failLoads = [];
  world.isMuted = () => false;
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
  unloaded = false;
  /** The audio reported a load error: it never plays. */
  failed = false;
  playCalls = 0;
  private level: number;
  private paused = true;
  private base = 0;
  private since = 0;
  private endTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(options: HowlOptions) {
    this.options = options;
    this.index = world.audios.length;
    this.length = world.nextLength;
    this.level = options.volume ?? 1;
    world.audios.push(this);
    world.maxLiveAudios = Math.max(
      world.maxLiveAudios,
      world.audios.filter((a) => !a.unloaded).length,
    );
    const failure = world.failLoads.shift() ?? null;
    this.failed = failure !== null;
    queueMicrotask(() => {
      if (this.unloaded) return;
      if (failure) options.onloaderror?.(0, failure);
      else options.onload?.(0);
    });
  }

  /** Seconds into the file. */
  position(): number {
    if (this.paused) return this.base;
    return Math.min(this.length, this.base + (Date.now() - this.since) / 1000);
  }

  playing(): boolean {
    return !this.paused;
  }

  duration(): number {
    return this.length;
  }

  volume(): number;
  volume(value: number): this;
  volume(value?: number): number | this {
    if (value === undefined) return this.level;
    this.level = value;
    world.writes.push({ at: Date.now(), audio: this.index, volume: value, muted: world.isMuted() });
    return this;
  }

  seek(): number;
  seek(position: number): this;
  seek(position?: number): number | this {
    if (position === undefined) return this.position();
    this.base = position;
    this.since = Date.now();
    if (!this.paused) this.scheduleEnd();
    return this;
  }

  play(): number {
    if (this.unloaded || this.failed) return 0;
    this.playCalls += 1;
    if (!this.paused) return 0;
    this.paused = false;
    if (this.base >= this.length) this.base = 0;
    this.since = Date.now();
    this.scheduleEnd();
    // HTML5 audio reports its play once the media's play promise settles.
    queueMicrotask(() => {
      if (!this.unloaded && !this.paused) this.options.onplay?.(0);
    });
    return 0;
  }

  pause(): this {
    if (this.paused) return this;
    this.base = this.position();
    this.paused = true;
    this.clearEnd();
    this.options.onpause?.(0);
    return this;
  }

  stop(): this {
    this.base = 0;
    this.paused = true;
    this.clearEnd();
    this.options.onstop?.(0);
    return this;
  }

  unload(): void {
    if (!this.paused) this.stop();
    this.unloaded = true;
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
        this.options.onend?.(0);
      },
      Math.max(0, (this.length - this.base) * 1000),
    );
  }
}
