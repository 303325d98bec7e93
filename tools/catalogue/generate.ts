// The sample catalogue generator: writes an SQLite file in the downloaded catalogue format, for
// tests, the development server and benchmarks. The same size and seed give the same bytes.
//
//   npx tsx tools/catalogue/generate.ts --size small|large --seed N --out PATH
import { mkdir, rename, rm } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { buildCatalogue, type CatalogueSize } from './data';
import { catalogueTables, createTableSql } from './schema';
import { readFlags } from '../cliFlags';
import { insertSql, runSqliteScript } from './sql';

export type { CatalogueSize } from './data';

export interface GenerateOptions {
  size?: CatalogueSize;
  seed?: number;
  out: string;
}

export interface GenerateResult {
  out: string;
  /** Rows written per table. */
  counts: Record<string, number>;
}

/** The whole script: the tables, then every row, in one transaction. */
export function catalogueSql(size: CatalogueSize, seed: number): { sql: string; counts: Record<string, number> } {
  const rows = buildCatalogue(size, seed);
  const parts: string[] = ['PRAGMA journal_mode = OFF;', 'PRAGMA synchronous = OFF;', 'BEGIN;'];
  const counts: Record<string, number> = {};
  for (const table of catalogueTables) parts.push(createTableSql(table));
  for (const table of catalogueTables) {
    const tableRows = rows[table.name];
    if (!tableRows) throw new Error(`sin filas para ${table.name}`);
    counts[table.name] = tableRows.length;
    parts.push(...insertSql(table, tableRows));
  }
  parts.push('COMMIT;', '');
  return { sql: parts.join('\n'), counts };
}

export async function generateCatalogue({ size = 'small', seed = 1, out }: GenerateOptions): Promise<GenerateResult> {
  if (size !== 'small' && size !== 'large') throw new Error(`tamaño desconocido: ${String(size)}`);
  if (!Number.isSafeInteger(seed)) throw new Error(`semilla inválida: ${seed}`);
  const { sql, counts } = catalogueSql(size, seed);
  const target = resolve(out);
  await mkdir(dirname(target), { recursive: true });
  // Written beside the target and moved into place, so a reader never sees half a file and an
  // older file at the same path is replaced, never added to.
  const partial = `${target}.partial-${process.pid}`;
  await rm(partial, { force: true });
  try {
    await runSqliteScript(partial, sql);
    await rename(partial, target);
  } catch (error) {
    await rm(partial, { force: true });
    throw error;
  }
  return { out: target, counts };
}

interface CliOptions {
  size: CatalogueSize;
  seed: number;
  out: string;
}

const usage = 'uso: generate.ts [--size small|large] [--seed N] --out RUTA';

export function parseArgs(argv: readonly string[]): CliOptions {
  const flags = readFlags(argv, ['size', 'seed', 'out'], usage);
  const size = flags.size ?? 'small';
  if (size !== 'small' && size !== 'large') throw new Error(`tamaño desconocido: ${size}\n${usage}`);
  const seed = flags.seed ?? '1';
  if (!/^-?\d+$/.test(seed) || !Number.isSafeInteger(Number(seed))) throw new Error(`semilla inválida: ${seed}\n${usage}`);
  if (!flags.out) throw new Error(`falta --out\n${usage}`);
  return { size, seed: Number(seed), out: flags.out };
}

async function main() {
  let options: CliOptions;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    console.error(`[catalogue] ${(error as Error).message}`);
    process.exitCode = 2;
    return;
  }
  try {
    const { out, counts } = await generateCatalogue(options);
    console.log(
      `[catalogue] catálogo ${options.size} (semilla ${options.seed}): ${counts.kir_temas} temas, ` +
        `${counts.kir_temasejercicios_esp} vínculos, ${counts.kir_clases} sesiones -> ${out}`,
    );
  } catch (error) {
    console.error(`[catalogue] no se pudo generar el catálogo: ${(error as Error).message}`);
    process.exitCode = 1;
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  void main();
}
