// The bytes the play path read to check that a song file can be read, handed to the player so
// that playing it does not read the whole file a second time. Only the newest is kept, and only
// for the next load of the same path.

let kept: { path: string; bytes: Uint8Array } | null = null;

/** Keeps the bytes just read from `path` for the player's next load. */
export function keepCheckedSong(path: string, bytes: Uint8Array): void {
  kept = { path, bytes };
}

/** The kept bytes when they are of `path`; whatever was kept is let go either way. */
export function takeCheckedSong(path: string): Uint8Array | null {
  const taken = kept;
  kept = null;
  return taken !== null && taken.path === path ? taken.bytes : null;
}
