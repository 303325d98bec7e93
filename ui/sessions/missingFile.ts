// The rules of the missing-file dialog: which collection a song's location belongs to, where its
// file is expected, and what kind of file may be put there.
import { applyCollectionFolder } from '../music/musicPaths';
import type { CollectionChoice } from '../music/types';

/** The audio kinds the dialog accepts. */
export const AUDIO_EXTENSIONS: readonly string[] = ['mp3', 'm4a'];

/** The collection number of a location that begins with "P" or "p" and digits, else null. */
export function parseCollectionPrefix(location: string | null | undefined): number | null {
  const match = /^[Pp]([0-9]+)/.exec(location ?? '');
  return match ? parseInt(match[1], 10) : null;
}

/**
 * The collection preselected for a location: its own when it is offered, otherwise the first
 * offered one; null when none is offered.
 */
export function preselectedCollection(
  location: string | null | undefined,
  choices: readonly CollectionChoice[],
): number | null {
  const own = parseCollectionPrefix(location);
  if (own !== null && choices.some((choice) => choice.id === own)) return own;
  return choices[0]?.id ?? null;
}

/** Where the song's file is expected: in the chosen collection's folder, or where it is stored. */
export function expectedLocation(location: string | null | undefined, collection: number | null): string {
  return collection === null ? (location ?? '') : applyCollectionFolder(location, collection);
}

/** The last component of a path or location, split at either separator. */
export function lastComponent(path: string): string {
  return path.split(/[\\/]/).pop() ?? '';
}

/** The extension of a path's file name in lower case ("" when it has none). */
export function fileExtension(path: string): string {
  const name = lastComponent(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

/** The folder of a path: everything before its last slash or backslash. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut > 0 ? path.slice(0, cut) : path.slice(0, Math.max(cut, 0));
}

export type PickedFileCheck = 'ok' | 'not-audio' | 'other-kind';

/**
 * Whether a picked file may stand in for the expected one: it must be an MP3 or M4A file, and of
 * the kind the expected location's name says, since the copy takes that name and the player goes
 * by it. A location without an extension accepts either kind.
 */
export function checkPickedFile(picked: string, expected: string): PickedFileCheck {
  const kind = fileExtension(picked);
  if (!AUDIO_EXTENSIONS.includes(kind)) return 'not-audio';
  const wanted = fileExtension(expected);
  if (wanted !== '' && wanted !== kind) return 'other-kind';
  return 'ok';
}
