// The rows of one select kept in the form they arrive in: by columns, numbers as they came, texts
// as indices into the set's texts. A row becomes an object only when it is read, and that object
// is exactly the one a list of row objects would have held: each name once in the order of its
// first appearance, a repeated name with its last value, a "__proto__" column as an own member,
// blobs as bytes of their own.
import { base64ToBytes } from './base64';

/** One value of a column at a row. */
type Reader = (row: number) => unknown;

interface EncodedBytes {
  $bytes: string;
}

const isEncodedBytes = (value: unknown): value is EncodedBytes =>
  typeof value === 'object' &&
  value !== null &&
  typeof (value as Partial<EncodedBytes>).$bytes === 'string';

/** A blob's value back as bytes; any other value as it came. */
export function decodeValue(value: unknown): unknown {
  return typeof value === 'object' && value !== null && isEncodedBytes(value)
    ? base64ToBytes(value.$bytes)
    : value;
}

export class KeptRows {
  readonly columns: readonly string[];
  readonly count: number;
  private readonly readers: readonly Reader[];
  private readonly template: Record<string, unknown>;
  private readonly hasProto: boolean;
  private readonly lastIndex = new Map<string, number>();

  constructor(columns: readonly string[], count: number, readers: readonly Reader[]) {
    this.columns = columns;
    this.count = count;
    this.readers = readers;
    this.hasProto = columns.includes('__proto__');
    // Every row starts as a copy of one object holding each name once: all rows then share one
    // shape, and the stores below only overwrite. Built in one step, so that it never falls back
    // to a slow dictionary form.
    this.template = Object.fromEntries(columns.map((name) => [name, null])) as Record<string, unknown>;
    columns.forEach((name, c) => this.lastIndex.set(name, c));
  }

  /** The value of column `c` at row `r`. */
  value(c: number, r: number): unknown {
    return this.readers[c](r);
  }

  /** The column whose value a row object holds under `name` (the last of that name), or -1. */
  column(name: string): number {
    return this.lastIndex.get(name) ?? -1;
  }

  /** The row object of row `r`. */
  row(r: number): Record<string, unknown> {
    const { columns, readers } = this;
    const width = columns.length;
    if (this.hasProto) {
      const row: Record<string, unknown> = {};
      for (let c = 0; c < width; c++) {
        const value = readers[c](r);
        if (columns[c] === '__proto__') {
          // A plain assignment of that name would set the prototype.
          Object.defineProperty(row, '__proto__', { value, writable: true, enumerable: true, configurable: true });
        } else {
          row[columns[c]] = value;
        }
      }
      return row;
    }
    const row = { ...this.template };
    for (let c = 0; c < width; c++) row[columns[c]] = readers[c](r);
    return row;
  }
}

/** The row objects of every set, in order. */
export function rowObjects(sets: readonly KeptRows[]): Array<Record<string, unknown>> {
  const out: Array<Record<string, unknown>> = [];
  for (const set of sets) {
    // One at a time: a spread of many rows would pass the engine's limit on arguments.
    for (let r = 0; r < set.count; r++) out.push(set.row(r));
  }
  return out;
}

/** The rows of one statement as the host sends them: the column names once, then the values. */
export interface CompactRows {
  columns: string[];
  rows: unknown[][];
}

/**
 * The rows of one statement by columns, as the host sends a select: each text once in `texts`; a
 * column of texts and nulls as their indices there ({t: [...]}), any other column as its values.
 */
export interface ColumnRows {
  columns: string[];
  count: number;
  texts: string[];
  data: Array<{ t: Array<number | null> } | unknown[]>;
}

/** The sets of the compact form, kept. */
export function keptFromCompact(sets: readonly CompactRows[]): KeptRows[] {
  return sets.map(
    ({ columns, rows }) =>
      new KeptRows(
        columns,
        rows.length,
        columns.map((_, c) => (r: number) => decodeValue(rows[r][c])),
      ),
  );
}

/** The sets of the JSON form by columns, kept. */
export function keptFromColumns(sets: readonly ColumnRows[]): KeptRows[] {
  return sets.map(({ columns, count, texts, data }) => {
    const readers = data.map((column): Reader => {
      if (!Array.isArray(column)) {
        const ids = column.t;
        return (r) => {
          const id = ids[r];
          return id === null ? null : texts[id];
        };
      }
      // Blobs come as base64: each read gives bytes of its own.
      return (r) => {
        const value = column[r];
        return typeof value === 'object' && value !== null ? decodeValue(value) : value;
      };
    });
    return new KeptRows(columns, count, readers);
  });
}

// The binary rows body (bulk kind "rows"; its layout is written out in the host's
// bridges/sql_statements.hpp): little-endian, 32-bit counts, sections at multiples of 8 bytes.
const ROWS_MAGIC = 0x3157524b; // "KRW1"
const KIND_NUMBERS = 0;
const KIND_TEXTS = 1;
const KIND_MIXED = 2;
const TYPE_NULL = 0;
const TYPE_TEXT = 3;
const TYPE_BLOB = 4;
// Exact: the host counts a leading U+FEFF among the text ends, so it must stay in the decoded block
// (a plain decoder drops it, and every later text would be cut one character off); and the host
// writes only valid UTF-8, so anything else is a damaged body.
const utf8 = new TextDecoder('utf-8', { ignoreBOM: true, fatal: true });
export const ROWS_INVALID = 'la respuesta de filas no es válida';

const pad8 = (n: number) => (n + 7) & ~7;

/** Throws the one error of a damaged body unless `ok`. */
function check(ok: boolean): void {
  if (!ok) throw ROWS_INVALID;
}

/** Checks that the `count` ends of `head` from `from` on rise from 0 to `last`. */
function checkEnds(head: Uint32Array, from: number, count: number, last: number): void {
  check(head[from] === 0 && head[from + count - 1] === last);
  for (let i = from + 1; i < from + count; i++) check(head[i - 1] <= head[i]);
}

/**
 * The sets of a binary rows body, kept over the body itself: numbers read in place as doubles,
 * text indices in place, the texts of each set decoded in one step and cut by their ends only
 * when one is read (then kept), blobs as bytes of their own at every read. What the body says of
 * itself is checked before it is used (sizes, kinds and ends when the body is taken, an index when
 * its value is read): a damaged body answers the one error, never another value.
 */
export function keptFromBinary(body: Uint8Array): KeptRows[] {
  // Doubles are read in place, which needs the body at a multiple of 8 bytes in its buffer.
  const bytes = body.byteOffset % 8 === 0 ? body : body.slice();
  const { buffer, byteOffset: base, byteLength: length } = bytes;
  check(length >= 8);
  const view = new DataView(buffer, base, length);
  check(view.getUint32(0, true) === ROWS_MAGIC);
  const setCount = view.getUint32(4, true);
  const sets: KeptRows[] = [];
  let at = 8;
  // The place of the next `size` bytes of the body; the section after them starts padded to 8.
  const take = (size: number): number => {
    const from = at;
    check(from + size <= length);
    at = from + pad8(size);
    return from;
  };
  try {
    for (let s = 0; s < setCount; s++) {
      const counts = take(32);
      const width = view.getUint32(counts, true);
      const count = view.getUint32(counts + 4, true);
      const textCount = view.getUint32(counts + 8, true);
      const textBytes = view.getUint32(counts + 12, true);
      const blobCount = view.getUint32(counts + 16, true);
      const blobBytes = view.getUint32(counts + 20, true);
      const headLength = 2 * width + textCount + 1 + blobCount + 1;
      const head = new Uint32Array(buffer, base + take(4 * headLength), headLength);
      const textStart = take(textBytes);
      let joined: string;
      try {
        joined = utf8.decode(bytes.subarray(textStart, textStart + textBytes));
      } catch {
        throw ROWS_INVALID;
      }
      const textEnds = 2 * width;
      const blobEnds = textEnds + textCount + 1;
      checkEnds(head, textEnds, textCount + 1, joined.length);
      checkEnds(head, blobEnds, blobCount + 1, blobBytes);
      const cut = new Array<string | undefined>(textCount);
      const text = (t: number): string => {
        check(Number.isInteger(t) && t >= 0 && t < textCount);
        let found = cut[t];
        if (found === undefined) found = cut[t] = joined.slice(head[textEnds + t], head[textEnds + t + 1]);
        return found;
      };
      const blobStart = take(blobBytes);
      const blob = (b: number) => {
        check(Number.isInteger(b) && b >= 0 && b < blobCount);
        return bytes.slice(blobStart + head[blobEnds + b], blobStart + head[blobEnds + b + 1]);
      };

      const columns = new Array<string>(width);
      const readers = new Array<Reader>(width);
      for (let c = 0; c < width; c++) {
        columns[c] = text(head[c]);
        const kind = head[width + c];
        if (kind === KIND_TEXTS) {
          const ids = new Int32Array(buffer, base + take(count * 4), count);
          readers[c] = (r) => {
            const id = ids[r];
            return id === -1 ? null : text(id);
          };
        } else if (kind === KIND_NUMBERS) {
          const numbers = new Float64Array(buffer, base + take(count * 8), count);
          readers[c] = (r) => numbers[r];
        } else {
          // A column of mixed types: a type byte per value, then a double per value (the number
          // itself, or the index of its text or blob).
          check(kind === KIND_MIXED);
          const types = new Uint8Array(buffer, base + take(count), count);
          const numbers = new Float64Array(buffer, base + take(count * 8), count);
          readers[c] = (r) => {
            const type = types[r];
            if (type === TYPE_NULL) return null;
            const slot = numbers[r];
            if (type === TYPE_TEXT) return text(slot);
            if (type === TYPE_BLOB) return blob(slot);
            check(type < TYPE_TEXT);
            return slot;
          };
        }
      }
      sets.push(new KeptRows(columns, count, readers));
    }
  } catch (e) {
    // A body cut short reads past its end: one plain error text, as every answer's failure.
    if (e instanceof RangeError) throw ROWS_INVALID;
    throw e;
  }
  return sets;
}
