// The audio of an MP3 file without its tags, for the in-memory copy the player plays.
//
// WebKitGTK's media backend hands a tagged MP3 to a tag demuxer, whose streaming thread can wait on
// the page's thread while the page's thread waits on it (a state change of the pipeline as an
// audio element loads, pauses or is let go): the whole page then stops answering, for good. The
// player shows the catalogue's own texts, never the file's tags, so the copy it plays leaves them
// out: the ID3v2 tags at the start, and the APEv2 and ID3v1 tags at the end. The file itself is
// never changed. A tag whose header does not hold together is left where it is.

const ID3V2_HEADER = 10;
const ID3V1_SIZE = 128;
const APE_FOOTER = 32;
const APE_HAS_HEADER = 0x80000000;

const startsWith = (bytes: Uint8Array, at: number, text: string): boolean => {
  if (at < 0 || at + text.length > bytes.length) return false;
  for (let i = 0; i < text.length; i++) if (bytes[at + i] !== text.charCodeAt(i)) return false;
  return true;
};

const littleEndian32 = (bytes: Uint8Array, at: number): number =>
  (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

/** The length of the ID3v2 tag that starts at `at`, or 0 when none does (or its header is bad). */
function id3v2Length(bytes: Uint8Array, at: number, end: number): number {
  if (!startsWith(bytes, at, 'ID3') || at + ID3V2_HEADER > end) return 0;
  const major = bytes[at + 3];
  const minor = bytes[at + 4];
  const flags = bytes[at + 5];
  if (major === 0xff || minor === 0xff) return 0;
  let size = 0;
  for (let i = 6; i < 10; i++) {
    const b = bytes[at + i];
    if (b >= 0x80) return 0; // the size is "synchsafe": seven bits a byte
    size = size * 128 + b;
  }
  const footer = major >= 4 && (flags & 0x10) !== 0 ? ID3V2_HEADER : 0;
  const length = ID3V2_HEADER + size + footer;
  return at + length <= end ? length : 0;
}

/** Where the audio of an MP3 file lies once its tags are left out: [start, end). */
export function mp3AudioSpan(bytes: Uint8Array): { start: number; end: number } {
  let start = 0;
  let end = bytes.length;
  // One or more ID3v2 tags in a row at the start.
  for (let length = id3v2Length(bytes, start, end); length > 0; length = id3v2Length(bytes, start, end)) {
    start += length;
  }
  // At the end: an ID3v1 tag last, an APEv2 tag before it (or last when there is no ID3v1).
  if (end - start >= ID3V1_SIZE && startsWith(bytes, end - ID3V1_SIZE, 'TAG')) end -= ID3V1_SIZE;
  const footer = end - APE_FOOTER;
  if (footer >= start && startsWith(bytes, footer, 'APETAGEX')) {
    const size = littleEndian32(bytes, footer + 12); // the items and the footer
    const flags = littleEndian32(bytes, footer + 20);
    const length = size + ((flags & APE_HAS_HEADER) !== 0 ? APE_FOOTER : 0);
    if (size >= APE_FOOTER && end - start >= length) end -= length;
  }
  return { start, end };
}

/** The bytes of an MP3 file without its tags: a view of the same memory, never a copy. */
export function withoutMp3Tags(bytes: Uint8Array): Uint8Array {
  const { start, end } = mp3AudioSpan(bytes);
  return start === 0 && end === bytes.length ? bytes : bytes.subarray(start, end);
}
