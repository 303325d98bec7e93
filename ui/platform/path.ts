// Paths. The interface builds native paths only here: the separator comes from the host ("/" on
// this system). Song locations of the catalogue are stored with backslashes, as the server sends
// them; they are split on both separators and joined with the native one.
//
// Every rule is also offered as a pure function that takes the separator, so that the rules of a
// system with backslashes can be checked with strings of that system.
import { post } from './transport';

interface HostPaths {
  appDataDir: string;
  appCacheDir: string;
  homeDir: string;
  separator: string;
}

let pathsPromise: Promise<HostPaths> | null = null;

function hostPaths(): Promise<HostPaths> {
  pathsPromise ??= post<HostPaths>('fs', { op: 'paths' }).catch((e: unknown) => {
    pathsPromise = null; // ask again next time
    throw e;
  });
  return pathsPromise;
}

/** Forgets what the host said about its folders (tests that switch hosts). */
export function resetPathCache(): void {
  pathsPromise = null;
}

/** The program's data folder (its database, settings and login files live there). */
export async function appDataDir(): Promise<string> {
  return (await hostPaths()).appDataDir;
}

/** The program's cache folder. */
export async function appCacheDir(): Promise<string> {
  return (await hostPaths()).appCacheDir;
}

/** The user's home folder. */
export async function homeDir(): Promise<string> {
  return (await hostPaths()).homeDir;
}

/** The native path separator. */
export async function sep(): Promise<string> {
  return (await hostPaths()).separator;
}

/** The parts joined with the native separator (see joinNative). */
export async function join(...parts: string[]): Promise<string> {
  return joinNative(await sep(), ...parts);
}

/** The folder part of a native path (see dirnameNative). */
export async function dirname(path: string): Promise<string> {
  return dirnameNative(await sep(), path);
}

/** The last component of a native path, without `ext` when it ends with it. */
export async function basename(path: string, ext?: string): Promise<string> {
  return basenameNative(await sep(), path, ext);
}

/** The extension of a native path with its dot (".mp3"), or "" when it has none. */
export async function extname(path: string): Promise<string> {
  return extnameNative(await sep(), path);
}

/** Whether a native path is absolute. */
export async function isAbsolute(path: string): Promise<boolean> {
  return isAbsoluteNative(await sep(), path);
}

// ---- Native paths, for a given separator -------------------------------------------------------

/** Whether `ch` separates path components: "/" always, "\\" too where it is the separator. */
export function isSeparator(separator: string, ch: string): boolean {
  return ch === '/' || (separator === '\\' && ch === '\\');
}

/**
 * The root of a native path: "/" on a system with slashes; "C:\\", "C:", "\\\\server\\share\\"
 * or "\\" on one with backslashes; "" for a relative path.
 */
export function rootOf(separator: string, path: string): string {
  if (separator !== '\\') return path.startsWith('/') ? '/' : '';
  const unc = /^[\\/]{2}[^\\/]+[\\/]+[^\\/]+[\\/]?/.exec(path);
  if (unc) return unc[0];
  const drive = /^[A-Za-z]:[\\/]?/.exec(path);
  if (drive) return drive[0];
  return /^[\\/]/.test(path) ? path[0] : '';
}

function trimEnd(separator: string, text: string): string {
  let end = text.length;
  while (end > 0 && isSeparator(separator, text[end - 1])) end--;
  return text.slice(0, end);
}

function trimStart(separator: string, text: string): string {
  let start = 0;
  while (start < text.length && isSeparator(separator, text[start])) start++;
  return text.slice(start);
}

/**
 * The non-empty parts joined with exactly one separator at each seam; the leading separators of
 * the first part and the trailing ones of the last are kept. "." and ".." are left as they are,
 * and a later part that is itself absolute is still joined below the earlier ones.
 */
export function joinNative(separator: string, ...parts: string[]): string {
  let out = '';
  for (const part of parts) {
    if (part === '') continue;
    out = out === '' ? part : trimEnd(separator, out) + separator + trimStart(separator, part);
  }
  return out;
}

/** Everything before the last component ("/a/b" → "/a", "/a" → "/", "a" → "."). */
export function dirnameNative(separator: string, path: string): string {
  const root = rootOf(separator, path);
  let end = path.length;
  while (end > root.length && isSeparator(separator, path[end - 1])) end--;
  let i = end - 1;
  while (i >= root.length && !isSeparator(separator, path[i])) i--;
  if (i < root.length) return root || '.';
  let j = i;
  while (j > root.length && isSeparator(separator, path[j - 1])) j--;
  return path.slice(0, j) || root || '.';
}

/** The last component, trailing separators ignored; without `ext` when it ends with it. */
export function basenameNative(separator: string, path: string, ext?: string): string {
  const root = rootOf(separator, path);
  let end = path.length;
  while (end > root.length && isSeparator(separator, path[end - 1])) end--;
  let start = end;
  while (start > root.length && !isSeparator(separator, path[start - 1])) start--;
  const name = path.slice(start, end);
  if (ext && name.endsWith(ext) && name !== ext) return name.slice(0, name.length - ext.length);
  return name;
}

/** The last component's extension with its dot; "" for none (".bashrc" has none). */
export function extnameNative(separator: string, path: string): string {
  const name = basenameNative(separator, path);
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? '' : name.slice(dot);
}

/**
 * Whether a native path is absolute: a leading "/" on a system with slashes; a drive letter with
 * its separator, or two separators (a network path), on one with backslashes.
 */
export function isAbsoluteNative(separator: string, path: string): boolean {
  if (separator !== '\\') return path.startsWith('/');
  return /^[A-Za-z]:[\\/]/.test(path) || /^[\\/]{2}/.test(path);
}

// ---- Stored locations ------------------------------------------------------------------------

/** The components of a stored location, split on both "\\" and "/", empty ones dropped. */
export function splitLocation(location: string): string[] {
  return location.split(/[\\/]/).filter((part) => part !== '');
}

/** The text without its trailing slashes and backslashes. */
export function stripTrailingSeparators(text: string): string {
  return text.replace(/[\\/]+$/, '');
}

/** The text without its leading slashes and backslashes. */
export function stripLeadingSeparators(text: string): string {
  return text.replace(/^[\\/]+/, '');
}

/**
 * Whether a stored location is absolute: it begins with a drive letter, a colon and a slash or
 * backslash ("C:\\", "C:/"), or with two backslashes ("\\\\server"); and, where the native
 * separator is "/", with "/". Two forward slashes count only through that last rule.
 */
export function isAbsoluteLocation(location: string, separator = '/'): boolean {
  return (
    /^[A-Za-z]:[\\/]/.test(location) ||
    location.startsWith('\\\\') ||
    (separator === '/' && location.startsWith('/'))
  );
}

/**
 * A stored location written with the native separator. Where that is the backslash, the text is
 * left as it is (slashes inside work there too); elsewhere every backslash becomes the separator.
 */
export function locationToNative(separator: string, location: string): string {
  return separator === '\\' ? location : location.split('\\').join(separator);
}

/**
 * The path of a stored location under a root folder: an absolute location stands alone;
 * otherwise the root without its trailing separators, one native separator, and the location
 * without its leading ones. A missing location counts as "".
 */
export function joinLocation(
  separator: string,
  root: string,
  location: string | null | undefined,
): string {
  const loc = location ?? '';
  if (isAbsoluteLocation(loc, separator)) return locationToNative(separator, loc);
  const below = locationToNative(separator, stripLeadingSeparators(loc));
  return stripTrailingSeparators(root) + separator + below;
}
