// The bytes of a song read before its load asks for them, so that playing it does not read the
// whole file again: the play path reads a song file to check that it can be read, and while a song
// plays the next song of the queue is read ahead (readAhead.ts). One song is kept at a time and
// only for the next load of the same path.

/** A song kept for the next load of its path: its bytes, or its read while that is in flight. */
export interface KeptSong {
  path: string;
  bytes: Uint8Array | null;
  reading: Promise<Uint8Array | null> | null;
  /** Read ahead: kept until the queue lets it go, whatever other song is loaded meanwhile. */
  ahead: boolean;
}

// Two places: the song a screen checked for the play it is about to ask for, and the song read
// ahead. A read ahead never takes the place of a checked song, which its load is about to take.
let checked: KeptSong | null = null;
let ahead: KeptSong | null = null;

/** Keeps the bytes just read from `path` for the player's next load. */
export function keepCheckedSong(path: string, bytes: Uint8Array): void {
  checked = { path, bytes, reading: null, ahead: false };
}

/**
 * Keeps the read in flight of `path`, read ahead, and answers its entry. When the read ends the
 * entry, if it is still kept, holds the bytes; a failed read lets it go without a word (the load
 * then reads the file itself and reports what fails). A load that took the entry while it was
 * read gets the bytes when the read ends; an entry let go of before then drops them.
 */
export function keepSongReading(path: string, read: Promise<Uint8Array>): KeptSong {
  const entry: KeptSong = { path, bytes: null, reading: null, ahead: true };
  entry.reading = read.then(
    (bytes) => {
      entry.reading = null;
      if (ahead === entry) entry.bytes = bytes;
      return bytes;
    },
    () => {
      entry.reading = null;
      if (ahead === entry) ahead = null;
      return null;
    },
  );
  ahead = entry;
  return entry;
}

/** Whether `entry` is still the song read ahead (not taken, replaced or let go). */
export const isSongKept = (entry: KeptSong) => ahead === entry;

/** Lets go of `entry` when it is kept, or, without one, of everything kept. */
export function letGoKeptSong(entry?: KeptSong): void {
  if (entry === undefined || ahead === entry) ahead = null;
  if (entry === undefined || checked === entry) checked = null;
}

/**
 * The kept bytes when they are of `path` (or, while they are read, their read, which answers null
 * when it fails). Bytes kept from a check serve the next load only and are let go either way; a
 * song read ahead stays kept for the load of its own path.
 */
export function takeCheckedSong(path: string): Uint8Array | Promise<Uint8Array | null> | null {
  const check = checked;
  checked = null;
  if (check !== null && check.path === path) return check.bytes;
  const taken = ahead;
  if (taken === null || taken.path !== path) return null;
  ahead = null;
  return taken.bytes ?? taken.reading;
}
