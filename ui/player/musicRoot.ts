// The music root as the play path reads it: read once and kept until it changes, so that a play
// (and the read ahead of the next song) does not ask the settings file for it every time. A root
// not set yet is not kept: the next play reads the settings again.
import { getMusicBasePath, onMusicBasePathSet } from '../music/musicPaths';

let kept: string | null = null;

onMusicBasePathSet((root) => {
  kept = root === '' ? null : root;
});

/** The music root when it is kept (read before and not changed since), else null. */
export const keptMusicRoot = (): string | null => kept;

/** The music root, or null when none was chosen yet. */
export async function musicRoot(): Promise<string | null> {
  if (kept !== null) return kept;
  const root = await getMusicBasePath();
  if (root) kept = root;
  return root;
}
