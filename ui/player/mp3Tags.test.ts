import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { writeTestSong } from '../personal/testSupport';
import { mp3AudioSpan, withoutMp3Tags } from './mp3Tags';

const text = (s: string) => [...s].map((c) => c.charCodeAt(0));
// Two MPEG audio frame headers and some data: what must always stay.
const AUDIO = [0xff, 0xfb, 0x90, 0x64, 1, 2, 3, 4, 0xff, 0xfb, 0x90, 0x64, 5, 6, 7, 8];

/** An ID3v2 tag of `size` bytes after its header (synchsafe), with a footer when asked. */
function id3v2(size: number, { major = 3, footer = false } = {}): number[] {
  const synchsafe = [(size >> 21) & 0x7f, (size >> 14) & 0x7f, (size >> 7) & 0x7f, size & 0x7f];
  const body = new Array<number>(size).fill(0x41);
  return [...text('ID3'), major, 0, footer ? 0x10 : 0, ...synchsafe, ...body, ...(footer ? [...text('3DI'), major, 0, 0x10, ...synchsafe] : [])];
}

const id3v1 = () => [...text('TAG'), ...new Array<number>(125).fill(0x20)];

const le32 = (n: number) => [n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, (n >>> 24) & 0xff];
/** An APEv2 tag with `items` bytes of items; its header when asked. */
function ape(items: number, header = false): number[] {
  const flags = header ? 0x80000000 : 0;
  const part = (isHeader: boolean) => [...text('APETAGEX'), ...le32(2000), ...le32(items + 32), ...le32(1), ...le32(flags | (isHeader ? 0x20000000 : 0)), ...new Array<number>(8).fill(0)];
  return [...(header ? part(true) : []), ...new Array<number>(items).fill(0x42), ...part(false)];
}

/** An APEv2 footer whose size says `size` bytes, whatever precedes it. */
const apeClaiming = (size: number) => {
  const tag = ape(0);
  tag.splice(12, 4, ...le32(size));
  return tag;
};

describe('the audio of an MP3 without its tags', () => {
  const cases: Array<{ name: string; bytes: number[]; audio: number[] }> = [
    { name: 'no tags', bytes: AUDIO, audio: AUDIO },
    { name: 'an ID3v2.3 tag', bytes: [...id3v2(300), ...AUDIO], audio: AUDIO },
    { name: 'an ID3v2.4 tag with its footer', bytes: [...id3v2(40, { major: 4, footer: true }), ...AUDIO], audio: AUDIO },
    { name: 'two ID3v2 tags in a row', bytes: [...id3v2(20), ...id3v2(129), ...AUDIO], audio: AUDIO },
    { name: 'an ID3v1 tag at the end', bytes: [...AUDIO, ...id3v1()], audio: AUDIO },
    { name: 'tags at both ends', bytes: [...id3v2(12), ...AUDIO, ...id3v1()], audio: AUDIO },
    { name: 'an APEv2 tag before an ID3v1 tag', bytes: [...AUDIO, ...ape(50), ...id3v1()], audio: AUDIO },
    { name: 'an APEv2 tag with its header, last', bytes: [...id3v2(5), ...AUDIO, ...ape(17, true)], audio: AUDIO },
    // Headers that do not hold together are audio as far as the player knows.
    { name: 'an ID3v2 size byte past seven bits', bytes: [...text('ID3'), 3, 0, 0, 0, 0, 0x80, 0, ...AUDIO], audio: [...text('ID3'), 3, 0, 0, 0, 0, 0x80, 0, ...AUDIO] },
    { name: 'an ID3v2 tag longer than the file', bytes: [...id3v2(300).slice(0, 200), ...AUDIO], audio: [...id3v2(300).slice(0, 200), ...AUDIO] },
    { name: 'an ID3v2 version of 0xFF', bytes: [...text('ID3'), 0xff, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4, ...AUDIO], audio: [...text('ID3'), 0xff, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4, ...AUDIO] },
    { name: 'an APEv2 size larger than the file', bytes: [...AUDIO, ...apeClaiming(1 << 20)], audio: [...AUDIO, ...apeClaiming(1 << 20)] },
    { name: 'a short file that starts with "TAG"', bytes: [...text('TAG'), ...AUDIO], audio: [...text('TAG'), ...AUDIO] },
    { name: 'nothing', bytes: [], audio: [] },
  ];
  it.each(cases)('$name', ({ bytes, audio }) => {
    const whole = new Uint8Array(bytes);
    const kept = withoutMp3Tags(whole);
    expect([...kept]).toEqual(audio);
    // Always a view of the same memory; the very same array when nothing is left out.
    expect(kept.buffer).toBe(whole.buffer);
    if (audio.length === bytes.length) expect(kept).toBe(whole);
  });

  it('leaves only the frames of a tagged file that ffmpeg wrote, and they still decode whole', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'kir-mp3tags-'));
    try {
      const path = join(dir, 'canción.mp3');
      await writeTestSong(path, { title: 'Calentamiento suave', artist: 'Grupo Ensayo', seconds: 2 });
      const whole = new Uint8Array(readFileSync(path));
      const { start, end } = mp3AudioSpan(whole);
      expect(start).toBeGreaterThan(0); // ffmpeg writes an ID3v2 tag with the title
      // The first byte left is a frame's sync word.
      expect(whole[start]).toBe(0xff);
      expect(whole[start + 1] & 0xe0).toBe(0xe0);
      const stripped = join(dir, 'sin-etiquetas.mp3');
      writeFileSync(stripped, whole.subarray(start, end));
      const probe = (file: string) =>
        execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration:format_tags=title', '-of', 'json', file]).toString();
      const tagged = JSON.parse(probe(path));
      const plain = JSON.parse(probe(stripped));
      expect(tagged.format.tags?.title).toBe('Calentamiento suave');
      expect(plain.format.tags?.title).toBeUndefined();
      expect(Math.abs(Number(plain.format.duration) - Number(tagged.format.duration))).toBeLessThan(0.1);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
