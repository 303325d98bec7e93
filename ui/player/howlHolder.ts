// The player's audio and the URL of the in-memory copy of its file, and beside them the next song's
// audio that waits ready (paused and silent) with its URL. Holding them in one place is what keeps
// the program at one audio that plays and at most one that waits: whatever replaces or releases
// them here lets go of the old ones first.
import type { Howl } from 'howler';

let howl: Howl | null = null;
let blobUrl: string | null = null;
let aheadHowl: Howl | null = null;
let aheadUrl: string | null = null;

/** Unloads an audio let go of and releases the URL of its bytes. */
function letGo(audio: Howl | null, url: string | null): void {
  if (audio) unloadQuietly(audio);
  if (url) URL.revokeObjectURL(url);
}

function unloadQuietly(audio: Howl): void {
  try {
    audio.unload();
  } catch (e) {
    console.warn('[playerService] Error liberando audio:', e);
  }
}

export const howlHolder = {
  /** The current audio, or null when none is loaded. */
  getHowl(): Howl | null {
    return howl;
  },

  /** Makes `next` the current audio; a different one held before is unloaded. */
  setHowl(next: Howl | null): void {
    if (howl && howl !== next) unloadQuietly(howl);
    howl = next;
  },

  /** Records the URL of the current file's bytes; a different one held before is released. */
  setBlobUrl(next: string | null): void {
    if (blobUrl && blobUrl !== next) URL.revokeObjectURL(blobUrl);
    blobUrl = next;
  },

  getBlobUrl(): string | null {
    return blobUrl;
  },

  /** The next song's audio that waits ready, or null. */
  getAhead(): Howl | null {
    return aheadHowl;
  },

  /** Holds `audio` (with the URL of its bytes, if any) as the next song's; one held before is let go. */
  setAhead(audio: Howl, url: string | null): void {
    this.releaseAhead();
    aheadHowl = audio;
    aheadUrl = url;
  },

  /** The audio that waited becomes the current one, with its URL (what was current was let go). */
  adoptAhead(): Howl | null {
    const audio = aheadHowl;
    if (!audio) return null;
    this.setHowl(audio);
    this.setBlobUrl(aheadUrl);
    aheadHowl = null;
    aheadUrl = null;
    return audio;
  },

  /** Unloads the audio that waits and releases its URL. */
  releaseAhead(): void {
    const audio = aheadHowl;
    const url = aheadUrl;
    aheadHowl = null;
    aheadUrl = null;
    letGo(audio, url);
  },

  /** Unloads the audio, releases the URL and forgets both. */
  cleanup(): void {
    const audio = howl;
    const url = blobUrl;
    howl = null;
    blobUrl = null;
    letGo(audio, url);
  },
};
