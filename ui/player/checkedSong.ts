// The song a screen checked for the play it is about to ask for, kept for that play's load: the
// bytes its check read (so that playing it does not read the whole file again), or the file:// URL
// the host answered for it (so that the load does not ask again). One song is kept at a time and
// only for the next load of the same path.
import type { SongSource } from './songSource';

let checked: { path: string; source: SongSource } | null = null;

/** Keeps what the check of `path` found for the player's next load. */
export function keepCheckedSong(path: string, source: SongSource): void {
  checked = { path, source };
}

/** Lets go of the checked song. */
export function letGoKeptSong(): void {
  checked = null;
}

/** The kept song when it is of `path`; it serves the next load only and is let go either way. */
export function takeCheckedSong(path: string): SongSource | null {
  const check = checked;
  checked = null;
  return check !== null && check.path === path ? check.source : null;
}
