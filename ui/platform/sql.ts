// The interface's side of the host's SQL bridge. A Database is a connection string; the host keeps
// one connection per file and runs its statements one at a time, in the order they were sent.
// Statements use "$1", "$2"... (bound by number), "?" (by position) or "?N". Blobs cross as
// {$bytes: base64} and come back as Uint8Array. Selected rows travel with each statement's column
// names once, each text once, by columns (a large answer as one binary body), and become row
// objects here, or stay by columns (selectKept) for lists that read a row only when they show it.
import { bytesToBase64 } from './base64';
import {
  keptFromBinary,
  keptFromColumns,
  keptFromCompact,
  rowObjects,
  type ColumnRows,
  type CompactRows,
  type KeptRows,
} from './keptRows';
import { post } from './transport';

export { KeptRows, type ColumnRows, type CompactRows } from './keptRows';

export interface QueryResult {
  rowsAffected: number;
  lastInsertId: number;
}

function encodeValue(value: unknown): unknown {
  if (value instanceof Uint8Array) return { $bytes: bytesToBase64(value) };
  if (value instanceof ArrayBuffer) return { $bytes: bytesToBase64(new Uint8Array(value)) };
  // JSON would drop it from an object and write null in a list: say null outright.
  return value === undefined ? null : value;
}

/**
 * The row objects of the compact sets, in order, as a list of objects keyed by column name would
 * give them: a repeated name keeps its first place and its last value.
 */
export function rowsFromCompact(sets: CompactRows[]): Array<Record<string, unknown>> {
  return rowObjects(keptFromCompact(sets));
}

/** The row objects of the column sets, exactly as rowsFromCompact gives them for the same rows. */
export function rowsFromColumns(sets: ColumnRows[]): Array<Record<string, unknown>> {
  return rowObjects(keptFromColumns(sets));
}

/**
 * The row objects of a binary rows body, exactly as rowsFromColumns gives them for the same rows:
 * numbers read in place as doubles, the texts of each set decoded in one step and cut by their
 * ends, blobs as bytes of their own.
 */
export function rowsFromBinary(body: Uint8Array): Array<Record<string, unknown>> {
  return rowObjects(keptFromBinary(body));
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
    return rowObjects(await this.selectKept(query, bindValues)) as T[];
  }

  /**
   * The rows of each statement kept by columns, as they arrived: a row becomes the object that
   * select would have given only when it is read.
   */
  async selectKept(query: string, bindValues: unknown[] = []): Promise<KeptRows[]> {
    forgetTablesOn(this.path, query);
    // A large answer comes as one binary body; a small one as JSON by columns in the reply.
    const answer = await post<ColumnRows[] | Uint8Array>('sql', {
      op: 'select',
      db: this.path,
      sql: query,
      values: bindValues.map(encodeValue),
      compact: 'rows',
    });
    return ArrayBuffer.isView(answer) ? keptFromBinary(answer) : keptFromColumns(answer);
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
