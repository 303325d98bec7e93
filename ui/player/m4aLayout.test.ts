import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { m4aPlayableParts } from './m4aLayout';

const dir = mkdtempSync(join(tmpdir(), 'kir-m4a-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const joined = (parts: Uint8Array[]) => Buffer.concat(parts.map((p) => Buffer.from(p.buffer, p.byteOffset, p.byteLength)));

/** The top-level boxes of a file: their types in order. */
function topLevel(bytes: Buffer): string[] {
  const types: string[] = [];
  for (let at = 0; at < bytes.length; ) {
    const size = bytes.readUInt32BE(at);
    types.push(bytes.toString('latin1', at + 4, at + 8));
    at += size === 0 ? bytes.length - at : size;
  }
  return types;
}

/** The decoded audio of a file, as the checksum ffmpeg gives it. */
const decodedAudio = (path: string) =>
  execFileSync('ffmpeg', ['-v', 'error', '-i', path, '-map', '0:a', '-f', 'md5', '-']).toString().trim();

function encode(name: string, faststart: boolean): string {
  const path = join(dir, name);
  execFileSync('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=523:duration=3', '-c:a', 'aac', '-b:a', '96k',
    ...(faststart ? ['-movflags', '+faststart'] : []), path,
  ]);
  return path;
}

// A box: size, type, body.
const box = (type: string, ...body: Buffer[]) => {
  const content = Buffer.concat(body);
  const head = Buffer.alloc(8);
  head.writeUInt32BE(8 + content.length);
  head.write(type, 4, 'latin1');
  return Buffer.concat([head, content]);
};
const fullBox = (type: string, entries: Buffer) => box(type, Buffer.alloc(4), entries);
const stco = (offsets: number[]) => {
  const b = Buffer.alloc(4 + 4 * offsets.length);
  b.writeUInt32BE(offsets.length);
  offsets.forEach((o, i) => b.writeUInt32BE(o, 4 + 4 * i));
  return fullBox('stco', b);
};
const co64 = (offsets: number[]) => {
  const b = Buffer.alloc(4 + 8 * offsets.length);
  b.writeUInt32BE(offsets.length);
  offsets.forEach((o, i) => b.writeBigUInt64BE(BigInt(o), 4 + 8 * i));
  return fullBox('co64', b);
};
const movie = (table: Buffer) => box('moov', box('trak', box('mdia', box('minf', box('stbl', table)))));

describe('an M4A laid out with its index first', () => {
  it('moves the index of a file that ffmpeg wrote with it last, and the audio decodes the same', () => {
    const path = encode('indice-al-final.m4a', false);
    const whole = readFileSync(path);
    expect(topLevel(whole).indexOf('moov')).toBeGreaterThan(topLevel(whole).indexOf('mdat'));
    const parts = m4aPlayableParts(new Uint8Array(whole.buffer, whole.byteOffset, whole.byteLength));
    const laidOut = joined(parts);
    expect(laidOut.length).toBe(whole.length);
    expect(topLevel(laidOut).indexOf('moov')).toBeLessThan(topLevel(laidOut).indexOf('mdat'));
    const out = join(dir, 'indice-primero.m4a');
    writeFileSync(out, laidOut);
    expect(decodedAudio(out)).toBe(decodedAudio(path));
    // The file itself is as it was.
    expect(readFileSync(path).equals(whole)).toBe(true);
  });

  it('leaves a file with its index first as it is', () => {
    const whole = new Uint8Array(readFileSync(encode('indice-primero-ya.m4a', true)));
    const parts = m4aPlayableParts(whole);
    expect(parts).toHaveLength(1);
    expect(parts[0]).toBe(whole);
  });

  const mdatBody = Buffer.alloc(64, 7);
  const ftyp = box('ftyp', Buffer.from('M4A \0\0\0\0'));
  const cases = [
    { name: '32-bit offsets', table: (o: number[]) => stco(o) },
    { name: '64-bit offsets', table: (o: number[]) => co64(o) },
  ];
  it.each(cases)('moves the chunk offsets of a synthetic file with $name by the size of the index', ({ table }) => {
    const mdatStart = ftyp.length;
    const offsets = [mdatStart + 8, mdatStart + 40];
    const moov = movie(table(offsets));
    const file = Buffer.concat([ftyp, box('mdat', mdatBody), moov, box('free', Buffer.alloc(3))]);
    const laidOut = joined(m4aPlayableParts(new Uint8Array(file)));
    expect(topLevel(laidOut)).toEqual(['ftyp', 'moov', 'mdat', 'free']);
    const expected = Buffer.concat([ftyp, movie(table(offsets.map((o) => o + moov.length))), box('mdat', mdatBody), box('free', Buffer.alloc(3))]);
    expect(laidOut.equals(expected)).toBe(true);
  });

  it('gives a moved index that reached the end of the file its size', () => {
    const moov = movie(stco([ftyp.length + 8]));
    const sizeZero = Buffer.from(moov);
    sizeZero.writeUInt32BE(0, 0);
    const file = Buffer.concat([ftyp, box('mdat', mdatBody), sizeZero]);
    const laidOut = joined(m4aPlayableParts(new Uint8Array(file)));
    expect(laidOut.equals(Buffer.concat([ftyp, movie(stco([ftyp.length + 8 + moov.length])), box('mdat', mdatBody)]))).toBe(true);
  });

  const untouched = [
    { name: 'a box longer than the file', file: () => Buffer.concat([ftyp, box('mdat', mdatBody).subarray(0, 20)]) },
    { name: 'no media data', file: () => Buffer.concat([ftyp, movie(stco([]))]) },
    { name: 'an offset table longer than its box', file: () => Buffer.concat([ftyp, box('mdat', mdatBody), movie(fullBox('stco', Buffer.from([0, 0, 0, 9, 0, 0, 0, 1])))]) },
    { name: 'nothing', file: () => Buffer.alloc(0) },
    { name: 'text, not boxes', file: () => Buffer.from('ftyp m4a') },
  ];
  it.each(untouched)('leaves a file with $name as it is', ({ file }) => {
    const bytes = new Uint8Array(file());
    const parts = m4aPlayableParts(bytes);
    expect(parts).toHaveLength(1);
    expect(parts[0]).toBe(bytes);
  });

  // Hostile layouts: nesting deep enough to exhaust a recursive walk, and millions of boxes.
  const nested = (depth: number, inner: Buffer) => {
    const heads = Buffer.alloc(8 * depth);
    for (let i = 0; i < depth; i++) {
      heads.writeUInt32BE(8 * (depth - i) + inner.length, 8 * i);
      heads.write('trak', 8 * i + 4, 'latin1');
    }
    return Buffer.concat([heads, inner]);
  };
  it('leaves a file whose index nests 10,000 boxes deep as it is', () => {
    const deep = box('moov', nested(10_000, stco([ftyp.length + 8])));
    const bytes = new Uint8Array(Buffer.concat([ftyp, box('mdat', mdatBody), deep]));
    const parts = m4aPlayableParts(bytes);
    expect(parts).toHaveLength(1);
    expect(parts[0]).toBe(bytes);
  });

  it('lays out a file with a million empty boxes between its media data and its index', () => {
    const empty = Buffer.alloc(8 * 1_000_000, box('free'));
    const offsets = [ftyp.length + 8];
    const moov = movie(stco(offsets));
    const file = Buffer.concat([ftyp, box('mdat', mdatBody), empty, moov]);
    const laidOut = joined(m4aPlayableParts(new Uint8Array(file)));
    const expected = Buffer.concat([ftyp, movie(stco(offsets.map((o) => o + moov.length))), box('mdat', mdatBody), empty]);
    expect(laidOut.equals(expected)).toBe(true);
  });
});
