// The file-system bridge: folders, file information, and whole files as bytes or text. Paths are
// native and absolute (build them with ./path). A failure rejects with the system's own text,
// such as "No such file or directory (os error 2)". Folders are made with the host command
// ensure_dir, not here. Reads go anywhere; writes, copies' targets, renames and removes only inside
// the data and cache folders and what the user picked through the host's dialogs (mayWrite).
import { base64ToBytes, bytesToBase64 } from './base64';
import { post } from './transport';

export interface DirEntry {
  name: string;
  /** For a link: whether its target is a file. */
  isFile: boolean;
  /** For a link: whether its target is a folder. */
  isDirectory: boolean;
  isSymlink: boolean;
}

export interface FileInfo {
  size: number;
  /** The last modification; null when the system gives none. */
  mtime: Date | null;
  isFile: boolean;
  isDirectory: boolean;
  /** Whether the path itself is a link (size, time and kind are those of its target). */
  isSymlink: boolean;
  readonly: boolean;
}

export interface WriteFileOptions {
  /** Add to the end of the file instead of replacing its contents. */
  append?: boolean;
  /**
   * Have the bytes on the disk before the promise resolves: for a file that a rename then puts
   * in the place of another, so that a power cut never leaves an empty or partial file.
   */
  sync?: boolean;
}

/** The write options as the bridge reads them (`sync` only when asked). */
function writeFields(options: WriteFileOptions): Record<string, boolean> {
  return { append: options.append === true, ...(options.sync === true ? { sync: true } : {}) };
}

export interface RemoveOptions {
  /** Remove a folder with everything inside; otherwise only an empty folder is removed. */
  recursive?: boolean;
}

function call<T>(op: string, fields: Record<string, unknown>): Promise<T> {
  return post<T>('fs', { op, ...fields });
}

/** The entries of a folder (its top level only), by name. */
export function readDir(path: string): Promise<DirEntry[]> {
  return call<DirEntry[]>('read_dir', { path });
}

/** Size, modification time and kind of what the path names, links followed. */
export async function stat(path: string): Promise<FileInfo> {
  const raw = await call<Omit<FileInfo, 'mtime'> & { mtime?: number | null }>('stat', { path });
  return { ...raw, mtime: typeof raw.mtime === 'number' ? new Date(raw.mtime) : null };
}

/** The file's bytes, fetched as they are on the host's bulk path. */
export async function readFile(path: string): Promise<Uint8Array> {
  return call<Uint8Array>('read_file', { path, binary: true });
}

/** The file as UTF-8 text; invalid sequences read as U+FFFD and a byte order mark is dropped. */
export function readTextFile(path: string): Promise<string> {
  return call<string>('read_text_file', { path });
}

/**
 * The first bytes of the file, at most `count` (up to 64 KiB; fewer when the file is shorter): to
 * tell what a file is without reading it whole.
 */
export async function readFileHead(path: string, count: number): Promise<Uint8Array> {
  return base64ToBytes(await call<string>('read_file', { path, head: count }));
}

/**
 * The most bytes one write request carries. The bytes cross as base64 inside one message, and a
 * message has a size limit: a larger file (a database put in place, a downloaded catalogue) is
 * written piece by piece, each appended to the last.
 */
export const WRITE_PIECE_BYTES = 16 * 1024 * 1024;

/** Creates or replaces the file with these bytes (or appends them). No folder is made. */
export async function writeFile(
  path: string,
  data: Uint8Array | ArrayBuffer,
  options: WriteFileOptions = {},
): Promise<void> {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  let at = 0;
  do {
    const end = Math.min(bytes.length, at + WRITE_PIECE_BYTES);
    const last = end === bytes.length;
    // The first piece replaces or appends as asked, the others append; flushed once, at the end.
    const fields = writeFields({ append: at > 0 || options.append === true, sync: last && options.sync === true });
    await call('write_file', { path, data: bytesToBase64(bytes.subarray(at, end)), ...fields });
    at = end;
  } while (at < bytes.length);
}

/** Creates or replaces the file with this text as UTF-8 (or appends it). No folder is made. */
export async function writeTextFile(
  path: string,
  text: string,
  options: WriteFileOptions = {},
): Promise<void> {
  await call('write_text_file', { path, text, ...writeFields(options) });
}

/** Creates an empty file, emptying one that exists. */
export async function create(path: string): Promise<void> {
  await call('create', { path });
}

/** Whether a file or folder exists there (links followed). */
export function exists(path: string): Promise<boolean> {
  return call<boolean>('exists', { path });
}

/**
 * Copies a file's bytes and permissions, replacing the target; with `sync` the copy is on the disk
 * before the promise resolves. The bytes never leave the host, whatever the file's size.
 */
export async function copyFile(from: string, to: string, options: { sync?: boolean } = {}): Promise<void> {
  await call('copy_file', { from, to, ...(options.sync === true ? { sync: true } : {}) });
}

/**
 * Moves or renames a file or folder within one file system. The new name is on the disk (its
 * folder flushed) before the promise resolves.
 */
export async function rename(from: string, to: string): Promise<void> {
  await call('rename', { from, to });
}

/** Removes a file or link, or a folder (see RemoveOptions). */
export async function remove(path: string, options: RemoveOptions = {}): Promise<void> {
  await call('remove', { path, recursive: options.recursive === true });
}

/**
 * Whether the host lets the page write a file at the path: inside the data or cache folder, or a
 * folder or file the user picked through one of the host's dialogs (in this run or an earlier).
 */
export function mayWrite(path: string): Promise<boolean> {
  return call<boolean>('may_write', { path });
}

/** Cuts the file to `len` bytes (0 when not given), or extends it with zeros. */
export async function truncate(path: string, len = 0): Promise<void> {
  await call('truncate', { path, len });
}

export { base64ToBytes, bytesToBase64 };
