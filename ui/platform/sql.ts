// The interface's side of the host's SQL bridge. A Database is a connection string; the host keeps
// one connection per file and runs its statements one at a time, in the order they were sent.
// Statements use "$1", "$2"... (bound by number), "?" (by position) or "?N". Blobs cross as
// {$bytes: base64} and come back as Uint8Array. Selected rows travel with each statement's column
// names once and become row objects here.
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

/**
 * The row objects of the compact sets, in order, as a list of objects keyed by column name would
 * give them: a repeated name keeps its first place and its last value.
 */
export function rowsFromCompact(sets: CompactRows[]): Array<Record<string, unknown>> {
  const out: Array<Record<string, unknown>> = [];
  for (const { columns, rows } of sets) {
    const count = columns.length;
    // "__proto__" as a plain assignment would set the prototype: it is defined as an own member.
    const special = columns.includes('__proto__');
    for (const values of rows) {
      const row: Record<string, unknown> = {};
      for (let c = 0; c < count; c++) {
        const value = decodeValue(values[c]);
        if (special && columns[c] === '__proto__') {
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
  return out;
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
    return post<QueryResult[]>('sql', {
      op: 'transaction',
      db: this.path,
      statements: statements.map((s) => ({ sql: s.sql, values: (s.values ?? []).map(encodeValue) })),
    });
  }

  execute(query: string, bindValues: unknown[] = []): Promise<QueryResult> {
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
    const sets = await post<CompactRows[]>('sql', {
      op: 'select',
      db: this.path,
      sql: query,
      values: bindValues.map(encodeValue),
      compact: true,
    });
    return rowsFromCompact(sets) as T[];
  }

  /** Closes this file's connection once the statements already sent are done. */
  async close(): Promise<boolean> {
    await post('sql', { op: 'close', db: this.path });
    return true;
  }
}
