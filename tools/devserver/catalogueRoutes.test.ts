import { execFileSync } from 'node:child_process';
import { mkdtemp, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerCatalogueRoutes } from './catalogueRoutes';
import { startDevServer, type DevServer } from './server';

/** Counts through the sqlite3 shell; a failure answers the shell's message. */
function count(file: string, table: string): number | string {
  try {
    return Number(execFileSync('sqlite3', ['-readonly', file, `SELECT COUNT(*) FROM ${table}`], { encoding: 'utf8', stdio: 'pipe' }).trim());
  } catch (e) {
    return String((e as { stderr?: string }).stderr ?? e).trim();
  }
}

describe('catalogue export of the development server', () => {
  let server: DevServer;
  let dir: string;
  let token: string;

  beforeAll(async () => {
    dir = await mkdtemp(join(tmpdir(), 'kir-catalogue-route-'));
    server = await startDevServer();
    // The same routes, with a cache folder of this test's own.
    registerCatalogueRoutes(server, { cacheDir: join(dir, 'cache') });
    const login = await fetch(server.origin + 'api/auth/login-device', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'ana@kirelda.test', password: 'kirelda' }),
    });
    token = ((await login.json()) as { token: string }).token;
  });
  afterAll(async () => {
    await server.close();
    await rm(dir, { recursive: true, force: true });
  });

  const choose = (variant: unknown) =>
    fetch(server.origin + '__test/catalogue', { method: 'POST', body: JSON.stringify({ variant }) });
  const download = (withToken = true) =>
    fetch(server.origin + 'api/export/database', { headers: withToken ? { authorization: `Bearer ${token}` } : {} });
  const saved = async (name: string, response: Response) => {
    const file = join(dir, name);
    await writeFile(file, Buffer.from(await response.arrayBuffer()));
    return file;
  };

  it('answers each variant as asked, and the sample again after a reset', async () => {
    const sample = await download();
    expect(sample.status).toBe(200);
    expect(sample.headers.get('content-type')).toBe('application/octet-stream');
    const sampleFile = await saved('sample.db', sample);
    const sampleSize = (await stat(sampleFile)).size;
    expect(count(sampleFile, 'kir_temas')).toBeGreaterThan(0);
    expect(count(sampleFile, 'kir_lineas1')).toBeGreaterThan(0);
    expect(count(sampleFile, 'kir_idiomas')).toBeGreaterThan(0);

    const cases: Array<{ variant: string; check: (r: Response) => Promise<void> }> = [
      {
        variant: 'html',
        check: async (r) => {
          expect(r.status).toBe(200);
          expect(await r.text()).toMatch(/^<!DOCTYPE html>/);
        },
      },
      {
        variant: 'truncated',
        check: async (r) => {
          expect(r.status).toBe(200);
          const file = await saved('truncated.db', r);
          expect((await stat(file)).size).toBe(Math.floor(sampleSize / 2));
          expect(count(file, 'kir_temas')).toMatch(/malformed/);
        },
      },
      {
        variant: 'missing-lineas1',
        check: async (r) => {
          const file = await saved('missing.db', r);
          expect(count(file, 'kir_lineas1')).toMatch(/no such table: kir_lineas1/);
          expect(count(file, 'kir_temas')).toBe(count(sampleFile, 'kir_temas'));
        },
      },
      {
        variant: 'empty-temas',
        check: async (r) => {
          const file = await saved('empty.db', r);
          expect(count(file, 'kir_temas')).toBe(0);
          expect(count(file, 'kir_lineas1')).toBe(count(sampleFile, 'kir_lineas1'));
        },
      },
      {
        variant: 'server-error',
        check: async (r) => {
          expect(r.status).toBe(500);
          expect(r.statusText).toBe('Internal Server Error');
          await r.arrayBuffer();
        },
      },
    ];
    for (const { variant, check } of cases) {
      expect((await choose(variant)).status, variant).toBe(200);
      await check(await download());
      // The variant stays until it is changed.
      await check(await download());
    }

    await fetch(server.origin + '__test/reset', { method: 'POST' });
    // The reset forgot the token too.
    expect((await download()).status).toBe(401);
    token = (
      (await (
        await fetch(server.origin + 'api/auth/login-device', {
          method: 'POST',
          body: JSON.stringify({ email: 'ana@kirelda.test', password: 'kirelda' }),
        })
      ).json()) as { token: string }
    ).token;
    const again = await saved('again.db', await download());
    expect(count(again, 'kir_temas')).toBe(count(sampleFile, 'kir_temas'));
  });

  it('refuses a request without a token and an unknown variant', async () => {
    const refused = await download(false);
    expect(refused.status).toBe(401);
    const unknown = await choose('nope');
    expect(unknown.status).toBe(400);
    expect(((await unknown.json()) as { message: string }).message).toBe('variante desconocida: nope');
  });

  it('generates each file once and reuses it from the cache folder', async () => {
    const cache = join(dir, 'cache');
    const before = (await readdir(cache)).sort();
    expect(before.filter((n) => n.includes('.partial-'))).toEqual([]);
    const times = await Promise.all(before.map(async (n) => (await stat(join(cache, n))).mtimeMs));
    // A second registration over the same folder finds the files in place.
    const second = registerCatalogueRoutes(server, { cacheDir: cache });
    await choose('empty-temas');
    await (await download()).arrayBuffer();
    expect(await second.samplePath()).toMatch(/^.*catalogue-small-1-[0-9a-f]{16}\.db$/);
    expect((await readdir(cache)).sort()).toEqual(before);
    expect(await Promise.all(before.map(async (n) => (await stat(join(cache, n))).mtimeMs))).toEqual(times);
  });
});
