// The parts of an M4A file in the order the player plays them: the movie box ("moov", the index of
// the audio) before the media data ("mdat").
//
// Many encoders write the index after the media data. WebKitGTK's media backend then reads the end
// of the file while it opens the audio, and that read can wait on the page's thread while the page's
// thread waits on it: the whole page stops answering, for good. With the index first, the file is
// read from its start. The copy the player plays is laid out again, the chunk offsets of the index
// moved by its size; the file itself is never changed. A layout that does not hold together is left
// as it is.

interface Box {
  type: string;
  start: number;
  headerSize: number;
  end: number;
}

/** The boxes that follow one another in [from, to), or null when their sizes do not fit. */
function boxesIn(bytes: Uint8Array, view: DataView, from: number, to: number): Box[] | null {
  const boxes: Box[] = [];
  let at = from;
  while (at < to) {
    if (to - at < 8) return null;
    let size = view.getUint32(at);
    let headerSize = 8;
    if (size === 1) {
      if (to - at < 16) return null;
      const large = view.getBigUint64(at + 8);
      if (large > BigInt(Number.MAX_SAFE_INTEGER)) return null;
      size = Number(large);
      headerSize = 16;
    } else if (size === 0) {
      size = to - at; // the last box reaches the end
    }
    if (size < headerSize || at + size > to) return null;
    const type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
    boxes.push({ type, start: at, headerSize, end: at + size });
    at += size;
  }
  return boxes;
}

// The boxes inside which the chunk offset tables lie: movie, track, media, media information,
// sample table.
const CONTAINERS = new Set(['moov', 'trak', 'mdia', 'minf', 'stbl']);

/**
 * Moves every chunk offset of the movie box `moov` (a copy, changed in place) that points into
 * [from, to) by `shift`. False when a table does not hold together or an offset would not fit.
 */
function shiftChunkOffsets(moov: Uint8Array, from: number, to: number, shift: number): boolean {
  const view = new DataView(moov.buffer, moov.byteOffset, moov.byteLength);
  const walk = (start: number, end: number): boolean => {
    const boxes = boxesIn(moov, view, start, end);
    if (!boxes) return false;
    for (const box of boxes) {
      const body = box.start + box.headerSize;
      if (CONTAINERS.has(box.type)) {
        if (!walk(body, box.end)) return false;
      } else if (box.type === 'stco' || box.type === 'co64') {
        const width = box.type === 'stco' ? 4 : 8;
        if (box.end - body < 8) return false;
        const count = view.getUint32(body + 4); // after the version and flags
        if (count * width > box.end - body - 8) return false;
        for (let i = 0; i < count; i++) {
          const at = body + 8 + i * width;
          const offset = width === 4 ? view.getUint32(at) : Number(view.getBigUint64(at));
          if (offset < from || offset >= to) continue;
          const moved = offset + shift;
          if (width === 4) {
            if (moved > 0xffffffff) return false;
            view.setUint32(at, moved);
          } else {
            view.setBigUint64(at, BigInt(moved));
          }
        }
      }
    }
    return true;
  };
  return walk(0, moov.length);
}

/**
 * The parts of an M4A file's bytes with the movie box before the first media data box: views of
 * the same memory but for the movie box, which is a copy. The bytes alone when the movie box comes
 * first already, or the layout cannot be read.
 */
export function m4aPlayableParts(bytes: Uint8Array): Uint8Array[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const boxes = boxesIn(bytes, view, 0, bytes.length);
  if (!boxes) return [bytes];
  const moov = boxes.find((b) => b.type === 'moov');
  const mdat = boxes.find((b) => b.type === 'mdat');
  if (!moov || !mdat || moov.start < mdat.start) return [bytes];
  // The bytes from the media data to the movie box move forward by the movie box's size.
  const moved = bytes.slice(moov.start, moov.end);
  // A last box may say "to the end" with a size of 0: moved, it says its size.
  const movedView = new DataView(moved.buffer);
  if (movedView.getUint32(0) === 0) {
    if (moved.length > 0xffffffff) return [bytes];
    movedView.setUint32(0, moved.length);
  }
  if (!shiftChunkOffsets(moved, mdat.start, moov.start, moved.length)) return [bytes];
  return [
    bytes.subarray(0, mdat.start),
    moved,
    bytes.subarray(mdat.start, moov.start),
    bytes.subarray(moov.end),
  ].filter((part) => part.length > 0);
}
