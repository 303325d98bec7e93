// The music root folder and the paths of catalogue songs. A catalogue song's location is stored
// relative to the music root, with backslashes, its first folder being "P" and its collection's
// number ("P12\M01\55.mp3"); it may also be absolute. Personal songs carry absolute paths and
// never use the root.
//
// The rules are pure functions of a separator, so that those of a system with backslashes can be
// checked with its own strings; the exported helpers use the host's separator.
import { translate } from '../i18n/translate';
import { open } from '../platform/dialog';
import { askFolderGrant } from '../platform/folderGrant';
import { fileExists } from '../platform/fileExists';
import { mayWrite } from '../platform/fs';
import {
  isAbsoluteLocation,
  joinLocation,
  sep,
  splitLocation,
  stripLeadingSeparators,
} from '../platform/path';
import { openConfig } from '../platform/store';

const MUSIC_BASE_PATH_KEY = 'musicBasePath';
export const MUSIC_BASE_PATH_DIALOG_TITLE = 'Seleccioná la carpeta raíz de tu música';
export const MUSIC_BASE_PATH_CONFIRM_TITLE = 'Confirmá la carpeta raíz de tu música';

// The host's separator, kept once known so that resolveMusicPath can stay synchronous. Reading the
// root (getMusicBasePath), which every caller does before resolving, makes it known.
let nativeSeparator: string | null = null;

async function loadSeparator(): Promise<string> {
  nativeSeparator ??= await sep();
  return nativeSeparator;
}

function currentSeparator(): string {
  if (nativeSeparator) return nativeSeparator;
  const fromPage = typeof window !== 'undefined' ? window.kirHost?.config?.separator : undefined;
  // This program's host runs on a system whose separator is "/".
  return fromPage || '/';
}

/** The music root, or null when none was chosen yet. */
export async function getMusicBasePath(): Promise<string | null> {
  await loadSeparator().catch(() => undefined);
  const store = await openConfig();
  const value = await store.get<unknown>(MUSIC_BASE_PATH_KEY);
  return typeof value === 'string' ? value : null;
}

const rootListeners: Array<(root: string) => void> = [];

/** Calls `listener` with every music root stored from now on (the player keeps the root it read). */
export function onMusicBasePathSet(listener: (root: string) => void): void {
  rootListeners.push(listener);
}

/** Stores the music root (the settings file saves itself). */
export async function setMusicBasePath(folder: string): Promise<void> {
  const store = await openConfig();
  await store.set(MUSIC_BASE_PATH_KEY, folder);
  for (const listener of rootListeners) listener(folder);
}

/**
 * Lets the user pick the music root with a folder dialog; stores and answers the folder, or
 * answers null and keeps the earlier root when the dialog is cancelled.
 */
export async function pickMusicBasePath(): Promise<string | null> {
  const chosen: unknown = await open({
    title: translate('music.elegir_carpeta_raiz', MUSIC_BASE_PATH_DIALOG_TITLE),
    directory: true,
    multiple: false,
  });
  if (typeof chosen !== 'string') return null;
  await setMusicBasePath(chosen);
  return chosen;
}

/**
 * Makes sure the program may write `target`, a path below the music root `root`. The host lets the
 * page write only inside folders the user picked through its dialogs; a root chosen before the
 * program kept those answers is confirmed once through the same folder dialog, opened on it. A
 * different folder chosen there becomes the root, as in the settings. Answers whether the write
 * may go ahead.
 */
export async function confirmMusicRootFor(root: string, target: string): Promise<boolean> {
  const chosen = await askFolderGrant(
    root,
    target,
    translate('music.confirmar_carpeta_raiz', MUSIC_BASE_PATH_CONFIRM_TITLE),
  );
  if (chosen === null) return false;
  if (chosen !== root) await setMusicBasePath(chosen);
  return mayWrite(target);
}

/**
 * Whether the ".." parts of a relative location would lead above the folder it is relative to
 * ("P3\..\..\x" does; "P3\..\P4\x" does not).
 */
export function leavesRoot(location: string): boolean {
  return normalizedParts(location) === null;
}

/**
 * The path of a stored location for a given separator. An absolute location (a drive letter with
 * a colon and a slash or backslash, two backslashes, or, where the separator is "/", a leading
 * "/") is answered as it stands. Otherwise: the root without its trailing slashes and
 * backslashes, one separator, and the location without its leading ones. With "\\" the slashes
 * inside the location are left as they are; with "/" its backslashes become "/".
 *
 * A relative location whose ".." parts would lead above the root gives null: no path, so that a
 * stored location can never make the program open, copy, mail or delete a file outside the root.
 */
export function resolveMusicPathWith(
  separator: string,
  root: string | null | undefined,
  location: string | null | undefined,
): string | null {
  const loc = location ?? '';
  if (!isAbsoluteLocation(loc, separator) && leavesRoot(loc)) return null;
  return joinLocation(separator, root ?? '', loc);
}

/**
 * The absolute path of a stored location under the music root (see resolveMusicPathWith); null
 * when the location would lead outside the root, which callers treat as a missing file. The root
 * must be set: callers read it with getMusicBasePath first.
 */
export function resolveMusicPath(
  root: string | null | undefined,
  location: string | null | undefined,
): string | null {
  return resolveMusicPathWith(currentSeparator(), root, location);
}

/**
 * The parts of a path with "." dropped and each ".." taking back the part before it; null when a
 * ".." would climb above the path's start.
 */
function normalizedParts(path: string): string[] | null {
  const parts: string[] = [];
  for (const part of splitLocation(path)) {
    if (part === '.') continue;
    if (part === '..') {
      if (parts.length === 0) return null;
      parts.pop();
    } else {
      parts.push(part);
    }
  }
  return parts;
}

/**
 * The path of a stored location only when it lies below the music root, for a given separator;
 * otherwise null. Unlike resolveMusicPathWith, an absolute location counts too, and only when it
 * names a file below the root; ".." parts are followed before the check. Where the separator is
 * the backslash, names are compared without regard to letter case. A missing root or a blank
 * location gives null.
 *
 * Every operation that deletes, copies into, overwrites or mails a catalogue song's file goes
 * through this check, so that no stored location can reach a file outside the root.
 */
export function musicPathInsideRootWith(
  separator: string,
  root: string | null | undefined,
  location: string | null | undefined,
): string | null {
  if (!root || root.trim() === '' || location == null || location.trim() === '') return null;
  const path = resolveMusicPathWith(separator, root, location);
  if (path === null) return null;
  const rootParts = normalizedParts(root);
  const pathParts = normalizedParts(path);
  if (rootParts === null || pathParts === null || pathParts.length <= rootParts.length) return null;
  const same =
    separator === '\\'
      ? (a: string, b: string) => a.toLowerCase() === b.toLowerCase()
      : (a: string, b: string) => a === b;
  if (!rootParts.every((part, i) => same(part, pathParts[i]))) return null;
  return path;
}

/** The path of a stored location when it lies below the music root (see musicPathInsideRootWith), else null. */
export function musicPathInsideRoot(
  root: string | null | undefined,
  location: string | null | undefined,
): string | null {
  return musicPathInsideRootWith(currentSeparator(), root, location);
}

/**
 * The location moved into the folder of collection number `numero`. A location that begins with
 * "P" or "p" and digits has exactly that beginning replaced ("P7\M01\55.mp3" with 12 gives
 * "P12\M01\55.mp3"); any other is put below the collection's folder with its leading slashes and
 * backslashes removed. Stored locations use backslashes on every system.
 */
export function applyCollectionFolder(location: string | null | undefined, numero: number): string {
  const loc = location ?? '';
  const folder = `P${numero}`;
  const lead = /^[Pp][0-9]+/.exec(loc);
  if (lead) return folder + loc.slice(lead[0].length);
  return `${folder}\\${stripLeadingSeparators(loc)}`;
}

/**
 * Whether the file of a stored location exists under the root. Never fails: a missing root or a
 * blank location answers false without asking the host, and so does a location that would lead
 * outside the root or any failure of the host command.
 */
export async function musicFileExists(
  root: string | null | undefined,
  location: string | null | undefined,
): Promise<boolean> {
  if (!root || location == null || location.trim() === '') return false;
  let path: string | null;
  try {
    await loadSeparator();
    path = resolveMusicPath(root, location);
  } catch {
    return false;
  }
  return fileExists(path);
}
