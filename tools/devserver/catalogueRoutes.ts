// The catalogue export of the development server: "GET export/database" answers the small sample
// catalogue as one SQLite file for the logged-in account.
//
// The file is generated once into a cache folder and reused: its name carries a hash of the
// generator's script, so a change of the generator gives a new file and an unchanged one is never
// generated again. Generation starts when the routes are registered; the first request waits for it.
//
// Test control "POST __test/catalogue {variant}" makes the route answer, until the next change or
// "__test/reset", one of the faulty downloads the program must survive:
//   sample            the sample catalogue (the default)
//   html              an HTML error page with status 200
//   truncated         the first half of the sample file (an SQLite header, a broken body)
//   missing-lineas1   the sample without the table kir_lineas1
//   empty-temas       the sample with no rows in kir_temas
//   server-error      status 500 ("Internal Server Error")
//   cut               the sample's length announced, the connection dropped half-way through
import { createHash } from 'node:crypto';
import { copyFile, mkdir, readFile, rename, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { catalogueSql, generateCatalogue } from '../catalogue/generate';
import { runSqliteScript } from '../catalogue/sql';
import type { Route, TestControl } from './server';

export const catalogueVariants = [
  'sample',
  'html',
  'truncated',
  'missing-lineas1',
  'empty-temas',
  'server-error',
  'cut',
] as const;

export type CatalogueVariant = (typeof catalogueVariants)[number];

/** What the registration needs of the server. */
export interface CatalogueHost {
  route(key: string, handler: Route, options?: { public?: boolean }): void;
  control(name: string, control: TestControl): void;
}

export interface CatalogueRoutesOptions {
  /** Where generated files are kept (default: "kir-devserver-cache" in the system's temp folder). */
  cacheDir?: string;
  /** Generator seed of the sample (default 1). */
  seed?: number;
}

export interface CatalogueRoutes {
  /** The path of the sample file, once generated. */
  samplePath(): Promise<string>;
  /** The bytes the route answers for a variant (status 200 variants only). */
  bytesOf(variant: Exclude<CatalogueVariant, 'server-error'>): Promise<Buffer>;
}

export const defaultCacheDir = (): string => join(tmpdir(), 'kir-devserver-cache');

const HTML_PAGE =
  '<!DOCTYPE html>\n<html lang="es"><head><meta charset="utf-8"><title>Mantenimiento</title></head>' +
  '<body><h1>Servicio en mantenimiento</h1><p>Volvé a intentarlo en unos minutos.</p></body></html>\n';

// Statements that turn a copy of the sample into a faulty variant.
const DERIVED: Record<'missing-lineas1' | 'empty-temas', string> = {
  'missing-lineas1': 'DROP TABLE kir_lineas1;\n',
  'empty-temas': 'DELETE FROM kir_temas;\n',
};

async function present(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

// Writes a file through `make` beside its final name and moves it into place, so that servers
// started at the same time never read half a file.
async function produce(target: string, make: (partial: string) => Promise<void>): Promise<string> {
  if (await present(target)) return target;
  const partial = `${target}.partial-${process.pid}-${Math.random().toString(36).slice(2)}`;
  try {
    await make(partial);
    await rename(partial, target);
  } finally {
    await rm(partial, { force: true });
  }
  return target;
}

/** Registers "GET export/database" and the test control "__test/catalogue". */
export function registerCatalogueRoutes(server: CatalogueHost, options: CatalogueRoutesOptions = {}): CatalogueRoutes {
  const cacheDir = options.cacheDir ?? defaultCacheDir();
  const seed = options.seed ?? 1;
  const hash = createHash('sha256').update(catalogueSql('small', seed).sql).digest('hex').slice(0, 16);
  const base = join(cacheDir, `catalogue-small-${seed}-${hash}`);

  const files = new Map<string, Promise<string>>();
  const once = (key: string, make: () => Promise<string>): Promise<string> => {
    let file = files.get(key);
    if (!file) {
      file = make();
      files.set(key, file);
      // A failed generation is tried again on the next request.
      file.catch(() => files.delete(key));
    }
    return file;
  };

  const samplePath = () =>
    once('sample', async () => {
      await mkdir(cacheDir, { recursive: true });
      return produce(`${base}.db`, async (partial) => {
        await generateCatalogue({ size: 'small', seed, out: partial });
      });
    });

  const derivedPath = (variant: keyof typeof DERIVED) =>
    once(variant, async () => {
      const sample = await samplePath();
      return produce(`${base}-${variant}.db`, async (partial) => {
        await copyFile(sample, partial);
        await runSqliteScript(partial, DERIVED[variant]);
      });
    });

  const bytesOf = async (variant: Exclude<CatalogueVariant, 'server-error'>): Promise<Buffer> => {
    switch (variant) {
      case 'sample':
      case 'cut':
        return readFile(await samplePath());
      case 'html':
        return Buffer.from(HTML_PAGE, 'utf8');
      case 'truncated': {
        const whole = await readFile(await samplePath());
        return whole.subarray(0, Math.floor(whole.length / 2));
      }
      case 'missing-lineas1':
      case 'empty-temas':
        return readFile(await derivedPath(variant));
    }
  };

  // Generated now, so that the first download does not wait for it.
  samplePath().catch((e: unknown) => {
    console.error('[devserver] no se pudo generar el catálogo de ejemplo:', e);
  });

  let variant: CatalogueVariant = 'sample';

  server.route('GET export/database', async () => {
    if (variant === 'server-error') return { status: 500, json: { message: 'Error interno del servidor' } };
    try {
      const body = await bytesOf(variant);
      const type = variant === 'html' ? 'text/html; charset=utf-8' : 'application/octet-stream';
      const headers = { 'content-type': type, 'content-length': String(body.length) };
      // "cut": the whole file is announced, the connection drops half-way through it.
      if (variant === 'cut') return { status: 200, body, headers, cutAfter: Math.floor(body.length / 2) };
      return { status: 200, body, headers };
    } catch (e) {
      return { status: 500, json: { message: `no se pudo preparar el catálogo: ${(e as Error).message}` } };
    }
  });

  server.control('catalogue', {
    handle(data) {
      const wanted = (data as { variant?: unknown } | null)?.variant;
      if (!catalogueVariants.includes(wanted as CatalogueVariant)) {
        return { status: 400, json: { message: `variante desconocida: ${String(wanted)}`, variants: catalogueVariants } };
      }
      variant = wanted as CatalogueVariant;
      return { status: 200, json: { ok: true, variant } };
    },
    reset() {
      variant = 'sample';
    },
  });

  return { samplePath, bytesOf };
}
