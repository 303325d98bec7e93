// Songs with what made the media backend and the page wait on each other when played from an
// in-memory copy: MP3s with an ID3v2 tag holding a large picture, APEv2 and ID3v1 tags at the end,
// and M4As whose index stands after the audio. Made from the sample music generator's tones.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { encodeSong } from '../../tools/samplemusic/encode';

const ascii = (text: string) => Buffer.from(text, 'latin1');
const be32 = (n: number) => Buffer.from([(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff]);
const le32 = (n: number) => Buffer.from([n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff]);
const synchsafe = (n: number) => Buffer.from([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f]);

/** An ID3v2.3 frame: its id, size, no flags, and its body. */
const id3Frame = (id: string, body: Buffer) => Buffer.concat([ascii(id), be32(body.length), Buffer.from([0, 0]), body]);

/** An ID3v2.3 tag with a title and a front cover of the PNG `picture`. */
export function id3v2WithPicture(title: string, picture: Buffer): Buffer {
  const frames = Buffer.concat([
    id3Frame('TIT2', Buffer.concat([Buffer.from([0]), ascii(title)])),
    id3Frame('APIC', Buffer.concat([Buffer.from([0]), ascii('image/png'), Buffer.from([0, 3, 0]), picture])),
  ]);
  return Buffer.concat([ascii('ID3'), Buffer.from([3, 0, 0]), synchsafe(frames.length), frames]);
}

/** An APEv2 tag with its header and one item. */
export function apeTag(title: string): Buffer {
  const value = Buffer.from(title, 'utf8');
  const item = Buffer.concat([le32(value.length), le32(0), ascii('Title'), Buffer.from([0]), value]);
  const part = (header: boolean) =>
    Buffer.concat([ascii('APETAGEX'), le32(2000), le32(item.length + 32), le32(1), le32(0x80000000 | (header ? 0x20000000 : 0)), Buffer.alloc(8)]);
  return Buffer.concat([part(true), item, part(false)]);
}

/** An ID3v1 tag with a title. */
export function id3v1Tag(title: string): Buffer {
  const tag = Buffer.alloc(128, 0);
  ascii('TAG').copy(tag, 0);
  ascii(title.slice(0, 30)).copy(tag, 3);
  tag[127] = 255;
  return tag;
}

/** The names of the top-level boxes of an MPEG-4 file, in order. */
export function topLevelBoxes(bytes: Buffer): string[] {
  const names: string[] = [];
  for (let at = 0; at + 8 <= bytes.length; ) {
    let size = bytes.readUInt32BE(at);
    if (size === 1) size = Number(bytes.readBigUInt64BE(at + 8));
    if (size === 0) size = bytes.length - at;
    names.push(bytes.toString('latin1', at + 4, at + 8));
    if (size < 8) break;
    at += size;
  }
  return names;
}

/** A noisy PNG of some 3 MB (it hardly compresses), as large covers are. */
function largePicture(folder: string): Buffer {
  const file = join(folder, 'portada.png');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'nullsrc=s=1024x1024,geq=random(1)*255:random(2)*255:random(3)*255', '-frames:v', '1', file]);
  return readFileSync(file);
}

export interface OddSong {
  /** What it holds, for the messages. */
  kind: string;
  path: string;
}

/** Writes one song of each odd kind into `folder`, each `seconds` long. */
export async function writeOddSongs(folder: string, seconds = 20): Promise<OddSong[]> {
  const tone = (format: 'mp3' | 'm4a', frequency: number) => ({ id: 0, ubicacion: '', relativePath: '', format, seconds, frequency, title: 'Rara', artist: 'Pruebas' });
  const mp3 = join(folder, 'base.mp3');
  const m4a = join(folder, 'base.m4a');
  await encodeSong(tone('mp3', 330), mp3);
  await encodeSong(tone('m4a', 550), m4a);
  const audio = readFileSync(mp3);
  const picture = largePicture(folder);
  const songs: Array<{ kind: string; name: string; bytes: Buffer }> = [
    { kind: 'MP3 con ID3v2 y una portada grande', name: 'portada.mp3', bytes: Buffer.concat([id3v2WithPicture('Portada', picture), audio]) },
    { kind: 'MP3 con portada, APE e ID3v1', name: 'todas.mp3', bytes: Buffer.concat([id3v2WithPicture('Todas', picture), audio, apeTag('Todas'), id3v1Tag('Todas')]) },
    { kind: 'MP3 con APE', name: 'ape.mp3', bytes: Buffer.concat([audio, apeTag('Ape')]) },
    { kind: 'MP3 con ID3v1', name: 'id3v1.mp3', bytes: Buffer.concat([audio, id3v1Tag('Uno')]) },
  ];
  const written: OddSong[] = songs.map(({ kind, name, bytes }) => {
    writeFileSync(join(folder, name), bytes);
    return { kind, path: join(folder, name) };
  });
  // The index after the audio, as many encoders write it; once more with a cover in the index.
  const indexLast = join(folder, 'indice-al-final.m4a');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', m4a, '-c', 'copy', '-f', 'ipod', indexLast]);
  const coverLast = join(folder, 'portada-indice-al-final.m4a');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', m4a, '-i', join(folder, 'portada.png'), '-map', '0', '-map', '1', '-c', 'copy', '-disposition:v:0', 'attached_pic', '-f', 'mp4', coverLast]);
  for (const [kind, path] of [
    ['M4A con el índice al final', indexLast],
    ['M4A con portada y el índice al final', coverLast],
  ] as const) {
    const boxes = topLevelBoxes(readFileSync(path));
    if (boxes.indexOf('moov') < boxes.indexOf('mdat')) throw new Error(`${path}: el índice quedó delante (${boxes.join(', ')})`);
    written.push({ kind, path });
  }
  return written;
}
