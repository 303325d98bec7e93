import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  chmodSync,
  mkdirSync,
  readFileSync,
  statSync,
  symlinkSync,
  utimesSync,
  writeFileSync,
  existsSync,
} from 'node:fs';
import { join } from 'node:path';
import {
  base64ToBytes,
  bytesToBase64,
  copyFile,
  create,
  exists,
  readDir,
  readFile,
  readFileHead,
  readTextFile,
  remove,
  rename,
  stat,
  truncate,
  writeFile,
  writeTextFile,
  WRITE_PIECE_BYTES,
} from './fs';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from './testing/headlessHost';

const MISSING = 'No such file or directory (os error 2)';

describe('base64 conversion', () => {
  it('agrees with a reference encoder on every length and byte value', () => {
    // Node's Buffer serves as the reference here; the web view has no Buffer.
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    for (let length = 0; length <= 7; length++) {
      const bytes = all.subarray(250 - length, 250);
      const text = Buffer.from(bytes).toString('base64');
      expect(bytesToBase64(bytes)).toBe(text);
      expect(base64ToBytes(text)).toEqual(new Uint8Array(bytes));
    }
    expect(bytesToBase64(all)).toBe(Buffer.from(all).toString('base64'));
    expect(base64ToBytes(Buffer.from(all).toString('base64'))).toEqual(all);
  });

  it('refuses text that is not base64', () => {
    for (const text of ['QUJD$', 'Q', 'QUJDRA===', 'QUJ\u0141']) {
      expect(() => base64ToBytes(text), text).toThrow();
    }
  });
});

describe('the file-system bridge through the headless host', () => {
  let host: HeadlessHost;
  let dir: string;
  beforeAll(async () => {
    host = await attachHeadlessHost();
    dir = join(host.dataDir, 'fs');
    mkdirSync(dir, { recursive: true });
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  it('round-trips all 256 byte values and appends', async () => {
    const path = join(dir, 'bytes.bin');
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    await writeFile(path, all);
    expect(new Uint8Array(readFileSync(path))).toEqual(all);
    expect(await readFile(path)).toEqual(all);
    await writeFile(path, new Uint8Array([1, 2]).buffer, { append: true });
    expect((await readFile(path)).subarray(254)).toEqual(new Uint8Array([254, 255, 1, 2]));
  });

  it('writes and reads text, creates, truncates, copies and renames', async () => {
    const path = join(dir, 'nota.txt');
    await writeTextFile(path, 'canción ñandú\n');
    await writeTextFile(path, 'otra línea', { append: true });
    expect(await readTextFile(path)).toBe('canción ñandú\notra línea');
    await truncate(path, 8);
    expect(readFileSync(path, 'utf8')).toBe('canción');
    await copyFile(path, join(dir, 'copia.txt'));
    await rename(join(dir, 'copia.txt'), join(dir, 'movida.txt'));
    expect(await exists(join(dir, 'copia.txt'))).toBe(false);
    expect(await readTextFile(join(dir, 'movida.txt'))).toBe('canción');
    await truncate(join(dir, 'movida.txt'));
    expect(await readTextFile(join(dir, 'movida.txt'))).toBe('');
    writeFileSync(join(dir, 'marker.json'), Buffer.from([0xef, 0xbb, 0xbf, 0x7b, 0xff, 0x7d]));
    expect(await readTextFile(join(dir, 'marker.json'))).toBe('{\ufffd}');
    await create(join(dir, 'vacio.txt'));
    expect(statSync(join(dir, 'vacio.txt')).size).toBe(0);
    expect(await exists(join(dir, 'vacio.txt'))).toBe(true);
  });

  it('lists a folder with the kinds of its entries, links included', async () => {
    const folder = join(dir, 'listado');
    mkdirSync(join(folder, 'sub'), { recursive: true });
    writeFileSync(join(folder, 'Guia.PDF'), 'x');
    symlinkSync(join(folder, 'Guia.PDF'), join(folder, 'enlace'));
    symlinkSync(join(folder, 'sub'), join(folder, 'enlace-carpeta'));
    expect(await readDir(folder)).toEqual([
      { name: 'Guia.PDF', isFile: true, isDirectory: false, isSymlink: false },
      { name: 'enlace', isFile: true, isDirectory: false, isSymlink: true },
      { name: 'enlace-carpeta', isFile: false, isDirectory: true, isSymlink: true },
      { name: 'sub', isFile: false, isDirectory: true, isSymlink: false },
    ]);
  });

  it('stats size and modification time as a Date', async () => {
    const path = join(dir, 'app.db.manual-2025-01-31T09-05-07-042Z.db');
    writeFileSync(path, new Uint8Array(4096));
    const when = new Date('2025-01-31T09:05:07.042Z');
    utimesSync(path, when, when);
    const info = await stat(path);
    expect(info).toEqual({
      size: 4096,
      mtime: when,
      isFile: true,
      isDirectory: false,
      isSymlink: false,
      readonly: false,
    });
    expect(info.mtime?.toISOString()).toBe('2025-01-31T09:05:07.042Z');
    chmodSync(path, 0o444);
    expect((await stat(path)).readonly).toBe(true);
    expect((await stat(dir)).isDirectory).toBe(true);
  });

  it('removes folders only when empty unless asked to remove their contents', async () => {
    const folder = join(dir, 'cloud_restore_tmp');
    mkdirSync(join(folder, 'deep'), { recursive: true });
    writeFileSync(join(folder, 'deep', 'app.db'), 'x');
    await expect(remove(folder)).rejects.toBe('Directory not empty (os error 39)');
    expect(existsSync(join(folder, 'deep', 'app.db'))).toBe(true);
    await remove(folder, { recursive: true });
    expect(existsSync(folder)).toBe(false);
    mkdirSync(folder);
    await remove(folder);
    expect(existsSync(folder)).toBe(false);
  });

  it('rejects with the system error texts', async () => {
    const missing = join(dir, 'no-existe');
    const failures: Array<[string, () => Promise<unknown>, string]> = [
      ['readFile', () => readFile(missing), MISSING],
      ['readTextFile', () => readTextFile(missing), MISSING],
      ['stat', () => stat(missing), MISSING],
      ['readDir', () => readDir(missing), MISSING],
      ['copyFile', () => copyFile(missing, join(dir, 'x')), MISSING],
      ['rename', () => rename(missing, join(dir, 'x')), MISSING],
      ['remove', () => remove(missing), MISSING],
      ['truncate', () => truncate(missing), MISSING],
      ['writeTextFile, no folder', () => writeTextFile(join(missing, 'a.txt'), 'x'), MISSING],
      ['readDir of a file', () => readDir(join(dir, 'nota.txt')), 'Not a directory (os error 20)'],
      ['a relative path', () => readFile('nota.txt'), 'la ruta no es absoluta: nota.txt'],
    ];
    for (const [label, run, text] of failures) {
      await expect(run(), label).rejects.toBe(text);
    }
    expect(await exists(missing)).toBe(false);
  });

  it('refuses to create folders', async () => {
    await expect(host.post('fs', { op: 'mkdir', path: join(dir, 'nueva') })).rejects.toBe(
      'fs.mkdir no está permitido',
    );
    expect(existsSync(join(dir, 'nueva'))).toBe(false);
  });

  it('reads and writes a 50 MB file', async () => {
    const path = join(dir, 'big.bin');
    const big = new Uint8Array(50 * 1024 * 1024);
    for (let i = 0; i < big.length; i += 997) big[i] = i & 0xff;
    big[big.length - 1] = 0xab;
    await writeFile(path, big);
    expect(statSync(path).size).toBe(big.length);
    const back = await readFile(path);
    expect(back.length).toBe(big.length);
    expect(Buffer.compare(back, big)).toBe(0);
    await remove(path);
  }, 120000);

  it('writes a file larger than one request in pieces, replacing or appending as asked', async () => {
    const path = join(dir, 'pieces.bin');
    const bytes = new Uint8Array(2 * WRITE_PIECE_BYTES + 5);
    for (let i = 0; i < bytes.length; i += 4093) bytes[i] = (i >> 12) & 0xff;
    bytes[bytes.length - 1] = 0x5a;
    const cases: Array<{ name: string; before: string | null; data: Uint8Array; append: boolean; expected: Buffer }> = [
      { name: 'three pieces appended to a file', before: 'abc', data: bytes, append: true, expected: Buffer.concat([Buffer.from('abc'), bytes]) },
      { name: 'three pieces replacing a longer file', before: 'x'.repeat(100), data: bytes, append: false, expected: Buffer.from(bytes) },
      { name: 'exactly one piece', before: 'abc', data: bytes.subarray(0, WRITE_PIECE_BYTES), append: false, expected: Buffer.from(bytes.subarray(0, WRITE_PIECE_BYTES)) },
      { name: 'nothing, which empties the file', before: 'abc', data: new Uint8Array(0), append: false, expected: Buffer.alloc(0) },
    ];
    for (const c of cases) {
      if (c.before !== null) writeFileSync(path, c.before);
      await writeFile(path, c.data, { append: c.append, sync: true });
      expect(Buffer.compare(readFileSync(path), c.expected), c.name).toBe(0);
    }
    await remove(path);
  }, 120000);

  it('reads the first bytes of a file without reading it whole', async () => {
    const path = join(dir, 'head.db');
    writeFileSync(path, 'SQLite format 3\0 and the rest');
    expect(Buffer.from(await readFileHead(path, 15)).toString()).toBe('SQLite format 3');
    expect(Buffer.from(await readFileHead(path, 1000)).toString()).toBe('SQLite format 3\0 and the rest');
    await expect(readFileHead(join(dir, 'nada.db'), 16)).rejects.toBe(MISSING);
    await expect(readFileHead(path, 0)).rejects.toContain('head');
  });
});
