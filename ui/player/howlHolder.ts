// The player's one audio and the URL of the in-memory copy of its file. Holding both in one place
// is what keeps the program at one live audio and one live URL: whatever replaces or releases
// them here lets go of the old ones first.
import type { Howl } from 'howler';

let howl: Howl | null = null;
let blobUrl: string | null = null;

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

  /** Unloads the audio, releases the URL and forgets both. */
  cleanup(): void {
    const audio = howl;
    const url = blobUrl;
    howl = null;
    blobUrl = null;
    if (audio) unloadQuietly(audio);
    if (url) URL.revokeObjectURL(url);
  },
};
