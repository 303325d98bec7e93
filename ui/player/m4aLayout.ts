// The parts of an M4A file in the order the player plays them: the movie box ("moov", the index of
// the audio) before the media data ("mdat").
//
// Many encoders write the index after the media data. WebKitGTK's media backend then reads the end
// of the file while it opens the audio, and that read can wait on the page's thread while the page's
// thread waits on it: the whole page stops answering, for good. With the index first, the file is
// read from its start. The copy the player plays is laid out again, the chunk offsets of the index
// moved by its size; the file itself is never changed. A layout that does not hold together is left
// as it is.

/** A box type as the number its four bytes make, so that boxes are told apart without making text. */
const typeCode = (type: string): number =>
  ((type.charCodeAt(0) << 24) | (type.charCodeAt(1) << 16) | (type.charCodeAt(2) << 8) | type.charCodeAt(3)) >>> 0;

const MOOV = typeCode('moov');
const MDAT = typeCode('mdat');
const STCO = typeCode('stco');
const CO64 = typeCode('co64');
// The boxes inside which the chunk offset tables lie: movie, track, media, media information,
// sample table.
const CONTAINERS = new Set(['moov', 'trak', 'mdia', 'minf', 'stbl'].map(typeCode));
// Real files nest these boxes five deep; a file nesting far deeper is not laid out.
const MAX_DEPTH = 32;

interface BoxHeader {
  type: number;
  body: number;
  end: number;
}

/**
 * Reads the header of the box at `at`, which must end by `to`: fills `box` and answers true, or
 * false when the box does not fit. One object serves every box, so that a file of millions of
 * boxes costs no memory per box.
 */
function readBox(view: DataView, at: number, to: number, box: BoxHeader): boolean {
  if (to - at < 8) return false;
  let size = view.getUint32(at);
  let headerSize = 8;
  if (size === 1) {
    if (to - at < 16) return false;
    const large = view.getBigUint64(at + 8);
    if (large > BigInt(Number.MAX_SAFE_INTEGER)) return false;
    size = Number(large);
    headerSize = 16;
  } else if (size === 0) {
    size = to - at; // the last box reaches the end
  }
  if (size < headerSize || at + size > to) return false;
  box.type = view.getUint32(at + 4);
  box.body = at + headerSize;
  box.end = at + size;
  return true;
}

/**
 * Moves every chunk offset of the movie box `moov` (a copy, changed in place) that points into
 * [from, to) by `shift`. False when a table does not hold together, the boxes nest deeper than
 * MAX_DEPTH or an offset would not fit. The boxes are walked with a stack of the ends of the
 * containers the walk is in, never by recursion.
 */
function shiftChunkOffsets(moov: Uint8Array, from: number, to: number, shift: number): boolean {
  const view = new DataView(moov.buffer, moov.byteOffset, moov.byteLength);
  const ends: number[] = [moov.length];
  const box: BoxHeader = { type: 0, body: 0, end: 0 };
  let at = 0;
  while (ends.length > 0) {
    const end = ends[ends.length - 1];
    if (at >= end) {
      ends.pop();
      continue;
    }
    if (!readBox(view, at, end, box)) return false;
    at = box.end;
    if (CONTAINERS.has(box.type)) {
      if (ends.length > MAX_DEPTH) return false;
      ends.push(box.end);
      at = box.body;
    } else if (box.type === STCO || box.type === CO64) {
      const width = box.type === STCO ? 4 : 8;
      const body = box.body;
      if (box.end - body < 8) return false;
      const count = view.getUint32(body + 4); // after the version and flags
      if (count * width > box.end - body - 8) return false;
      for (let i = 0; i < count; i++) {
        const entry = body + 8 + i * width;
        const offset = width === 4 ? view.getUint32(entry) : Number(view.getBigUint64(entry));
        if (offset < from || offset >= to) continue;
        const moved = offset + shift;
        if (width === 4) {
          if (moved > 0xffffffff) return false;
          view.setUint32(entry, moved);
        } else {
          view.setBigUint64(entry, BigInt(moved));
        }
      }
    }
  }
  return true;
}

/**
 * The parts of an M4A file's bytes with the movie box before the first media data box: views of
 * the same memory but for the movie box, which is a copy. The bytes alone when the movie box comes
 * first already, or the layout cannot be read.
 */
export function m4aPlayableParts(bytes: Uint8Array): Uint8Array[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  // The first movie box and the first media data box; every top-level box must fit.
  let moovStart = -1;
  let moovEnd = -1;
  let mdatStart = -1;
  const box: BoxHeader = { type: 0, body: 0, end: 0 };
  for (let at = 0; at < bytes.length; at = box.end) {
    if (!readBox(view, at, bytes.length, box)) return [bytes];
    if (box.type === MOOV && moovStart < 0) {
      moovStart = at;
      moovEnd = box.end;
    } else if (box.type === MDAT && mdatStart < 0) {
      mdatStart = at;
    }
  }
  if (moovStart < 0 || mdatStart < 0 || moovStart < mdatStart) return [bytes];
  // The bytes from the media data to the movie box move forward by the movie box's size.
  const moved = bytes.slice(moovStart, moovEnd);
  // A last box may say "to the end" with a size of 0: moved, it says its size.
  const movedView = new DataView(moved.buffer);
  if (movedView.getUint32(0) === 0) {
    if (moved.length > 0xffffffff) return [bytes];
    movedView.setUint32(0, moved.length);
  }
  if (!shiftChunkOffsets(moved, mdatStart, moovStart, moved.length)) return [bytes];
  return [
    bytes.subarray(0, mdatStart),
    moved,
    bytes.subarray(mdatStart, moovStart),
    bytes.subarray(moovEnd),
  ].filter((part) => part.length > 0);
}
