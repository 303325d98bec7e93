// SQL text for the sqlite3 shell: literals, batched INSERTs, and running a script into a file.
import { spawn } from 'node:child_process';
import type { TableDef } from './schema';

export type SqlValue = string | number | null;
export type Row = Record<string, SqlValue>;

/** One SQL literal. Texts are quoted with inner quotes doubled; only integers are accepted as numbers. */
export function sqlLiteral(value: SqlValue): string {
  if (value === null) return 'NULL';
  if (typeof value === 'number') {
    if (!Number.isSafeInteger(value)) throw new Error(`valor numérico no admitido: ${value}`);
    return String(value);
  }
  if (value.includes('\0')) throw new Error('texto con carácter nulo');
  return `'${value.replace(/'/g, "''")}'`;
}

/**
 * INSERT statements for the rows of one table, several rows per statement. Every row must hold
 * exactly the table's columns, so a misspelt or forgotten column fails here instead of becoming NULL.
 */
export function insertSql(table: TableDef, rows: readonly Row[], rowsPerStatement = 400): string[] {
  const names = table.columns.map((c) => c.name);
  const known = new Set(names);
  const out: string[] = [];
  const head = `INSERT INTO ${table.name} (${names.join(', ')}) VALUES\n`;
  for (let start = 0; start < rows.length; start += rowsPerStatement) {
    const values: string[] = [];
    for (const row of rows.slice(start, start + rowsPerStatement)) {
      for (const k of Object.keys(row)) if (!known.has(k)) throw new Error(`${table.name}: columna desconocida ${k}`);
      values.push(
        '(' +
          names
            .map((n) => {
              if (!(n in row)) throw new Error(`${table.name}: falta la columna ${n}`);
              return sqlLiteral(row[n]);
            })
            .join(', ') +
          ')',
      );
    }
    out.push(head + values.join(',\n') + ';');
  }
  return out;
}

/**
 * Runs a script with the sqlite3 shell on `dbPath`, feeding it on standard input. The shell stops
 * at the first error (-bail), and a failure rejects with its message.
 */
export function runSqliteScript(dbPath: string, script: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn('sqlite3', ['-bail', '-batch', dbPath], { stdio: ['pipe', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk: string) => {
      stderr += chunk;
    });
    child.on('error', (error) => reject(new Error(`no se pudo ejecutar sqlite3: ${error.message}`)));
    child.on('close', (code, signal) => {
      if (code === 0) resolve();
      else reject(new Error(`sqlite3 terminó con ${signal ?? `código ${code}`}: ${stderr.trim()}`));
    });
    // A shell that exits early closes its input; the exit code then tells what went wrong.
    child.stdin.on('error', () => {});
    child.stdin.end(script, 'utf8');
  });
}
