// The interface's side of the host's SQL bridge. A Database is a connection string; the host keeps
// one connection per file and runs its statements one at a time, in the order they were sent.
// Statements use "$1", "$2"... (bound by number), "?" (by position) or "?N". Blobs cross as
// {$bytes: base64} and come back as Uint8Array. Selected rows travel with each statement's column
// names once, each text once, by columns (a large answer as one binary body), and become row
// objects here.
import { base64ToBytes, bytesToBase64 } from './base64';
import { post } from './transport';

export interface QueryResult {
  rowsAffected: number;
  lastInsertId: number;
}

interface EncodedBytes {
  $bytes: string;
}

function encodeValue(value: unknown): unknown {
  if (value instanceof Uint8Array) return { $bytes: bytesToBase64(value) };
  if (value instanceof ArrayBuffer) return { $bytes: bytesToBase64(new Uint8Array(value)) };
  // JSON would drop it from an object and write null in a list: say null outright.
  return value === undefined ? null : value;
}

function isEncodedBytes(value: unknown): value is EncodedBytes {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as Partial<EncodedBytes>).$bytes === 'string'
  );
}

/** The rows of one statement as the host sends them: the column names once, then the values. */
export interface CompactRows {
  columns: string[];
  rows: unknown[][];
}

// A blob's value back as bytes; any other value as it came.
function decodeValue(value: unknown): unknown {
  return typeof value === 'object' && value !== null && isEncodedBytes(value)
    ? base64ToBytes(value.$bytes)
    : value;
}

// The row objects of one set when a column is named "__proto__": a plain assignment of that name
// would set the prototype, so it is defined as an own member.
function rowsWithProtoColumn(columns: string[], rows: unknown[][], out: Array<Record<string, unknown>>): void {
  const count = columns.length;
  for (const values of rows) {
    const row: Record<string, unknown> = {};
    for (let c = 0; c < count; c++) {
      const value = decodeValue(values[c]);
      if (columns[c] === '__proto__') {
        Object.defineProperty(row, '__proto__', {
          value,
          writable: true,
          enumerable: true,
          configurable: true,
        });
      } else {
        row[columns[c]] = value;
      }
    }
    out.push(row);
  }
}

/**
 * The row objects of the compact sets, in order, as a list of objects keyed by column name would
 * give them: a repeated name keeps its first place and its last value.
 */
export function rowsFromCompact(sets: CompactRows[]): Array<Record<string, unknown>> {
  const out: Array<Record<string, unknown>> = [];
  for (const { columns, rows } of sets) {
    if (columns.includes('__proto__')) {
      rowsWithProtoColumn(columns, rows, out);
      continue;
    }
    const count = columns.length;
    // Every row starts as a copy of one object holding each name once, in the order of first
    // appearance: all rows of the set then share one shape, made once, instead of each growing
    // member by member, and the stores below only overwrite. The template is built in one step:
    // an object grown name by name past a dozen members falls back to a slow dictionary form.
    const template = Object.fromEntries(columns.map((name) => [name, null])) as Record<string, unknown>;
    for (const values of rows) {
      const row = { ...template };
      for (let c = 0; c < count; c++) {
        const value = values[c];
        row[columns[c]] = typeof value === 'object' && value !== null ? decodeValue(value) : value;
      }
      out.push(row);
    }
  }
  return out;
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

/** The row objects of the column sets, exactly as rowsFromCompact gives them for the same rows. */
export function rowsFromColumns(sets: ColumnRows[]): Array<Record<string, unknown>> {
  const out: Array<Record<string, unknown>> = [];
  for (const { columns, count, texts, data } of sets) {
    // Each column as the list of its values, resolved once: texts by index, blobs as bytes.
    const lists = data.map((column): unknown[] => {
      if (!Array.isArray(column)) {
        const ids = column.t;
        const values = new Array<unknown>(ids.length);
        for (let r = 0; r < ids.length; r++) {
          const id = ids[r];
          values[r] = id === null ? null : texts[id];
        }
        return values;
      }
      for (let r = 0; r < column.length; r++) {
        const value = column[r];
        if (typeof value === 'object' && value !== null) column[r] = decodeValue(value);
      }
      return column;
    });
    if (columns.includes('__proto__')) {
      const rows: unknown[][] = [];
      for (let r = 0; r < count; r++) rows.push(lists.map((list) => list[r]));
      out.push(...rowsFromCompact([{ columns, rows }]));
      continue;
    }
    const template = Object.fromEntries(columns.map((name) => [name, null])) as Record<string, unknown>;
    const width = columns.length;
    for (let r = 0; r < count; r++) {
      const row = { ...template };
      for (let c = 0; c < width; c++) row[columns[c]] = lists[c][r];
      out.push(row);
    }
  }
  return out;
}

// The binary rows body (bulk kind "rows"; its layout is written out in the host's
// bridges/sql_statements.hpp): little-endian, 32-bit counts, sections at multiples of 8 bytes.
const ROWS_MAGIC = 0x3157524b; // "KRW1"
const KIND_NUMBERS = 0;
const KIND_TEXTS = 1;
const TYPE_TEXT = 3;
const TYPE_BLOB = 4;
const utf8 = new TextDecoder();
const ROWS_INVALID = 'la respuesta de filas no es válida';

const pad8 = (n: number) => (n + 7) & ~7;

/**
 * The row objects of a binary rows body, exactly as rowsFromColumns gives them for the same rows:
 * numbers read in place as doubles, the texts of each set decoded in one step and cut by their
 * ends, blobs as bytes of their own.
 */
export function rowsFromBinary(body: Uint8Array): Array<Record<string, unknown>> {
  // Doubles are read in place, which needs the body at a multiple of 8 bytes in its buffer.
  const bytes = body.byteOffset % 8 === 0 ? body : body.slice();
  const { buffer, byteOffset: base, byteLength: length } = bytes;
  if (length < 8) throw ROWS_INVALID;
  const view = new DataView(buffer, base, length);
  if (view.getUint32(0, true) !== ROWS_MAGIC) throw ROWS_INVALID;
  const setCount = view.getUint32(4, true);
  const out: Array<Record<string, unknown>> = [];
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
      const joined = utf8.decode(bytes.subarray(at, at + textBytes));
      at += pad8(textBytes);
      const textEnds = 2 * width;
      const texts = new Array<string>(textCount);
      for (let t = 0; t < textCount; t++) {
        texts[t] = joined.slice(head[textEnds + t], head[textEnds + t + 1]);
      }
      const blobStart = at;
      const blobEnds = textEnds + textCount + 1;
      at += pad8(blobBytes);
      const blob = (b: number) =>
        bytes.slice(blobStart + head[blobEnds + b], blobStart + head[blobEnds + b + 1]);

      const columns = new Array<string>(width);
      // Per column: its numbers (doubles), or its text indices, or its type bytes with doubles.
      const kinds = new Array<number>(width);
      const numbers = new Array<Float64Array | null>(width).fill(null);
      const ids = new Array<Int32Array | null>(width).fill(null);
      const types = new Array<Uint8Array | null>(width).fill(null);
      for (let c = 0; c < width; c++) {
        columns[c] = texts[head[c]];
        const kind = head[width + c];
        kinds[c] = kind;
        if (kind === KIND_TEXTS) {
          ids[c] = new Int32Array(buffer, base + at, count);
          at += pad8(count * 4);
        } else {
          if (kind !== KIND_NUMBERS) {
            types[c] = new Uint8Array(buffer, base + at, count);
            at += pad8(count);
          }
          numbers[c] = new Float64Array(buffer, base + at, count);
          at += count * 8;
        }
      }
      const value = (c: number, r: number): unknown => {
        const kind = kinds[c];
        if (kind === KIND_NUMBERS) return numbers[c]![r];
        if (kind === KIND_TEXTS) {
          const id = ids[c]![r];
          return id < 0 ? null : texts[id];
        }
        const type = types[c]![r];
        if (type === 0) return null;
        const slot = numbers[c]![r];
        return type === TYPE_TEXT ? texts[slot] : type === TYPE_BLOB ? blob(slot) : slot;
      };
      if (columns.includes('__proto__')) {
        const rows: unknown[][] = [];
        for (let r = 0; r < count; r++) rows.push(columns.map((_, c) => value(c, r)));
        // One at a time: a spread of many rows would pass the engine's limit on arguments.
        for (const row of rowsFromCompact([{ columns, rows }])) out.push(row);
        continue;
      }
      const template = Object.fromEntries(columns.map((name) => [name, null])) as Record<string, unknown>;
      for (let r = 0; r < count; r++) {
        const row = { ...template };
        for (let c = 0; c < width; c++) row[columns[c]] = value(c, r);
        out.push(row);
      }
    }
  } catch (e) {
    // A body cut short reads past its end: one plain error text, as every answer's failure.
    if (e instanceof RangeError) throw ROWS_INVALID;
    throw e;
  }
  return out;
}

// The names of the tables of each open file, asked once and kept until a statement that may change
// the schema is sent, or the file is closed. Keyed by the file's connection string without the
// read-only mark, so that every connection to one file shares what is known of it.
const tableNamesByFile = new Map<string, Promise<Set<string>>>();
const SCHEMA_CHANGE = /\b(create|drop|alter)\b/i;
const READ_ONLY_MARK = '?mode=ro';

function fileKey(path: string): string {
  return path.endsWith(READ_ONLY_MARK) ? path.slice(0, -READ_ONLY_MARK.length) : path;
}

function forgetTablesOn(path: string, sql: string): void {
  if (SCHEMA_CHANGE.test(sql)) tableNamesByFile.delete(fileKey(path));
}

export class Database {
  /** The connection string, as "sqlite:" followed by the file's path. */
  readonly path: string;

  constructor(path: string) {
    this.path = path;
  }

  /** Opens the database of a "sqlite:" connection string, creating the file when missing. */
  static async load(path: string): Promise<Database> {
    const answered = await post<string>('sql', { op: 'load', db: path });
    return new Database(answered);
  }

  /**
   * Opens an existing database file for reading only: writes through this connection are refused
   * and the file is neither created nor changed. The answer's connection string differs from a
   * writable one on the same file, so both may be open at once.
   */
  static async loadReadOnly(path: string): Promise<Database> {
    const answered = await post<string>('sql', { op: 'load', db: path, readOnly: true });
    return new Database(answered);
  }

  /**
   * Runs the statements as one transaction on this file's worker, so that no other statement
   * lands between them: all of them take effect or, when one fails, none does, and the failure
   * is thrown. Answers each statement's result in order.
   */
  transaction(statements: Array<{ sql: string; values?: unknown[] }>): Promise<QueryResult[]> {
    for (const s of statements) forgetTablesOn(this.path, s.sql);
    return post<QueryResult[]>('sql', {
      op: 'transaction',
      db: this.path,
      statements: statements.map((s) => ({ sql: s.sql, values: (s.values ?? []).map(encodeValue) })),
    });
  }

  execute(query: string, bindValues: unknown[] = []): Promise<QueryResult> {
    forgetTablesOn(this.path, query);
    return post<QueryResult>('sql', {
      op: 'execute',
      db: this.path,
      sql: query,
      values: bindValues.map(encodeValue),
    });
  }

  async select<T = Record<string, unknown>>(
    query: string,
    bindValues: unknown[] = [],
  ): Promise<T[]> {
    forgetTablesOn(this.path, query);
    // A large answer comes as one binary body; a small one as JSON by columns in the reply.
    const answer = await post<ColumnRows[] | Uint8Array>('sql', {
      op: 'select',
      db: this.path,
      sql: query,
      values: bindValues.map(encodeValue),
      compact: 'rows',
    });
    return (ArrayBuffer.isView(answer) ? rowsFromBinary(answer) : rowsFromColumns(answer)) as T[];
  }

  /**
   * Whether a table (not a view or an index) of exactly that name exists. The file's table names
   * are asked once and known until a statement that may change the schema is sent through any
   * connection to the file, or the file is closed: a search needs no round trip for them.
   */
  async hasTable(name: string): Promise<boolean> {
    const key = fileKey(this.path);
    let names = tableNamesByFile.get(key);
    if (!names) {
      const asked = this.select<{ name: unknown }>(
        "SELECT name FROM sqlite_master WHERE type='table'",
      ).then((rows) => new Set(rows.map((row) => String(row.name))));
      names = asked;
      tableNamesByFile.set(key, asked);
      asked.catch(() => {
        if (tableNamesByFile.get(key) === asked) tableNamesByFile.delete(key);
      });
    }
    return (await names).has(name);
  }

  /**
   * Writes a consistent copy of this database to the file `target` through SQLite's own backup,
   * after the statements already sent: the copy holds every change committed before it began
   * and replaces `target` in one step. A database that is not open is opened for the copy only;
   * a missing one fails. The live file is never copied as a plain file, which would drop the
   * program's locks on it.
   */
  async copyTo(target: string): Promise<void> {
    await post('sql', { op: 'copy', db: this.path, dst: target });
  }

  /** Closes this file's connection once the statements already sent are done. */
  async close(): Promise<boolean> {
    tableNamesByFile.delete(fileKey(this.path));
    await post('sql', { op: 'close', db: this.path });
    return true;
  }
}
