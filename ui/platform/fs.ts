// The file-system bridge: folders, file information, and whole files as bytes or text. Paths are
// native and absolute (build them with ./path). A failure rejects with the system's own text,
// such as "No such file or directory (os error 2)". Folders are made with the host command
// ensure_dir, not here.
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

/** The file's bytes. */
export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await call<string>('read_file', { path }));
}

/** The file as UTF-8 text; invalid sequences read as U+FFFD and a byte order mark is dropped. */
export function readTextFile(path: string): Promise<string> {
  return call<string>('read_text_file', { path });
}

/** Creates or replaces the file with these bytes (or appends them). No folder is made. */
export async function writeFile(
  path: string,
  data: Uint8Array | ArrayBuffer,
  options: WriteFileOptions = {},
): Promise<void> {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  await call('write_file', { path, data: bytesToBase64(bytes), append: options.append === true });
}

/** Creates or replaces the file with this text as UTF-8 (or appends it). No folder is made. */
export async function writeTextFile(
  path: string,
  text: string,
  options: WriteFileOptions = {},
): Promise<void> {
  await call('write_text_file', { path, text, append: options.append === true });
}

/** Creates an empty file, emptying one that exists. */
export async function create(path: string): Promise<void> {
  await call('create', { path });
}

/** Whether a file or folder exists there (links followed). */
export function exists(path: string): Promise<boolean> {
  return call<boolean>('exists', { path });
}

/** Copies a file's bytes and permissions, replacing the target. */
export async function copyFile(from: string, to: string): Promise<void> {
  await call('copy_file', { from, to });
}

/** Moves or renames a file or folder within one file system. */
export async function rename(from: string, to: string): Promise<void> {
  await call('rename', { from, to });
}

/** Removes a file or link, or a folder (see RemoveOptions). */
export async function remove(path: string, options: RemoveOptions = {}): Promise<void> {
  await call('remove', { path, recursive: options.recursive === true });
}

/** Cuts the file to `len` bytes (0 when not given), or extends it with zeros. */
export async function truncate(path: string, len = 0): Promise<void> {
  await call('truncate', { path, len });
}

// ---- Base64 ------------------------------------------------------------------------------------
// Bytes cross the channel as base64 text. Files can be tens of megabytes, so the conversion works
// on typed arrays in one pass and never builds a string byte by byte.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const ENCODE = new Uint8Array(64);
const DECODE = new Int8Array(65536).fill(-1); // indexed by UTF-16 code unit
for (let i = 0; i < 64; i++) {
  ENCODE[i] = ALPHABET.charCodeAt(i);
  DECODE[ALPHABET.charCodeAt(i)] = i;
}

interface NativeBase64 {
  toBase64?: () => string;
}
interface NativeBase64Constructor {
  fromBase64?: (text: string) => Uint8Array;
}

/** The bytes as base64 text (with padding). */
export function bytesToBase64(bytes: Uint8Array): string {
  const native = (bytes as Uint8Array & NativeBase64).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = ENCODE[n >> 18];
    out[o++] = ENCODE[(n >> 12) & 63];
    out[o++] = ENCODE[(n >> 6) & 63];
    out[o++] = ENCODE[n & 63];
  }
  const rest = bytes.length - i;
  if (rest > 0) {
    const n = (bytes[i] << 16) | (rest === 2 ? bytes[i + 1] << 8 : 0);
    out[o++] = ENCODE[n >> 18];
    out[o++] = ENCODE[(n >> 12) & 63];
    out[o++] = rest === 2 ? ENCODE[(n >> 6) & 63] : 61; // '='
    out[o++] = 61;
  }
  // The output is ASCII, which UTF-8 decodes as itself.
  return new TextDecoder().decode(out);
}

/** The bytes of base64 text; throws on text that is not base64. */
export function base64ToBytes(text: string): Uint8Array {
  const native = (Uint8Array as unknown as NativeBase64Constructor).fromBase64;
  if (typeof native === 'function') return native(text);
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 61) end--; // '='
  if (end % 4 === 1 || text.length - end > 2) throw new Error('base64 no válido');
  const out = new Uint8Array(Math.floor((end * 3) / 4));
  let o = 0;
  let i = 0;
  for (; i + 3 < end; i += 4) {
    const a = DECODE[text.charCodeAt(i)];
    const b = DECODE[text.charCodeAt(i + 1)];
    const c = DECODE[text.charCodeAt(i + 2)];
    const d = DECODE[text.charCodeAt(i + 3)];
    if ((a | b | c | d) < 0) throw new Error('base64 no válido');
    const n = (a << 18) | (b << 12) | (c << 6) | d;
    out[o++] = n >> 16;
    out[o++] = (n >> 8) & 0xff;
    out[o++] = n & 0xff;
  }
  if (i < end) {
    let n = 0;
    const left = end - i;
    for (let k = 0; k < left; k++) {
      const v = DECODE[text.charCodeAt(i + k)];
      if (v < 0) throw new Error('base64 no válido');
      n |= v << (18 - 6 * k);
    }
    out[o++] = n >> 16;
    if (left === 3) out[o++] = (n >> 8) & 0xff;
  }
  return out;
}
