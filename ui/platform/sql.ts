// The interface's side of the host's SQL bridge. A Database is a connection string; the host keeps
// one connection per file and runs its statements one at a time, in the order they were sent.
// Statements use "$1", "$2"... (bound by number), "?" (by position) or "?N". Blobs cross as
// {$bytes: base64} and come back as Uint8Array.
import { post } from './transport';

export interface QueryResult {
  rowsAffected: number;
  lastInsertId: number;
}

interface EncodedBytes {
  $bytes: string;
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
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

// Turns the blobs of the answered rows back into bytes, in place.
function decodeRows(rows: Array<Record<string, unknown>>): void {
  for (const row of rows) {
    for (const key in row) {
      const value = row[key];
      if (typeof value === 'object' && isEncodedBytes(value)) {
        row[key] = base64ToBytes(value.$bytes);
      }
    }
  }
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
    const rows = await post<Array<Record<string, unknown>>>('sql', {
      op: 'select',
      db: this.path,
      sql: query,
      values: bindValues.map(encodeValue),
    });
    decodeRows(rows);
    return rows as T[];
  }

  /** Closes this file's connection once the statements already sent are done. */
  async close(): Promise<boolean> {
    await post('sql', { op: 'close', db: this.path });
    return true;
  }
}
