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
const TYPE_TEXT = 3;
const TYPE_BLOB = 4;
const utf8 = new TextDecoder();
export const ROWS_INVALID = 'la respuesta de filas no es válida';

const pad8 = (n: number) => (n + 7) & ~7;

/**
 * The sets of a binary rows body, kept over the body itself: numbers read in place as doubles,
 * text indices in place, the texts of each set decoded in one step and cut by their ends only
 * when one is read (then kept), blobs as bytes of their own at every read.
 */
export function keptFromBinary(body: Uint8Array): KeptRows[] {
  // Doubles are read in place, which needs the body at a multiple of 8 bytes in its buffer.
  const bytes = body.byteOffset % 8 === 0 ? body : body.slice();
  const { buffer, byteOffset: base, byteLength: length } = bytes;
  if (length < 8) throw ROWS_INVALID;
  const view = new DataView(buffer, base, length);
  if (view.getUint32(0, true) !== ROWS_MAGIC) throw ROWS_INVALID;
  const setCount = view.getUint32(4, true);
  const sets: KeptRows[] = [];
  let at = 8;
  try {
    for (let s = 0; s < setCount; s++) {
      const width = view.getUint32(at, true);
      const count = view.getUint32(at + 4, true);
      const textCount = view.getUint32(at + 8, true);
      const textBytes = view.getUint32(at + 12, true);
      const blobCount = view.getUint32(at + 16, true);
      const blobBytes = view.getUint32(at + 20, true);
      at += 32;
      const head = new Uint32Array(buffer, base + at, 2 * width + textCount + 1 + blobCount + 1);
      at += pad8(head.byteLength);
      if (at + textBytes > length) throw new RangeError();
      const joined = utf8.decode(bytes.subarray(at, at + textBytes));
      at += pad8(textBytes);
      const textEnds = 2 * width;
      const cut = new Array<string | undefined>(textCount);
      const text = (t: number): string => {
        let found = cut[t];
        if (found === undefined && t < textCount) {
          found = cut[t] = joined.slice(head[textEnds + t], head[textEnds + t + 1]);
        }
        return found as string;
      };
      const blobStart = at;
      const blobEnds = textEnds + textCount + 1;
      at += pad8(blobBytes);
      const blob = (b: number) =>
        bytes.slice(blobStart + head[blobEnds + b], blobStart + head[blobEnds + b + 1]);

      const columns = new Array<string>(width);
      const readers = new Array<Reader>(width);
      for (let c = 0; c < width; c++) {
        columns[c] = text(head[c]);
        const kind = head[width + c];
        if (kind === KIND_TEXTS) {
          const ids = new Int32Array(buffer, base + at, count);
          at += pad8(count * 4);
          readers[c] = (r) => {
            const id = ids[r];
            return id < 0 ? null : text(id);
          };
        } else if (kind === KIND_NUMBERS) {
          const numbers = new Float64Array(buffer, base + at, count);
          at += count * 8;
          readers[c] = (r) => numbers[r];
        } else {
          // A column of mixed types: a type byte per value, then a double per value (the number
          // itself, or the index of its text or blob).
          const types = new Uint8Array(buffer, base + at, count);
          at += pad8(count);
          const numbers = new Float64Array(buffer, base + at, count);
          at += count * 8;
          readers[c] = (r) => {
            const type = types[r];
            if (type === 0) return null;
            const slot = numbers[r];
            return type === TYPE_TEXT ? text(slot) : type === TYPE_BLOB ? blob(slot) : slot;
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
