import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Store } from './store';
import { releaseHeadlessHost, startHeadlessHost, attachHeadlessHost, type HeadlessHost } from './testing/headlessHost';

describe('the key-value store through the headless host', () => {
  let host: HeadlessHost;
  beforeAll(async () => {
    host = await attachHeadlessHost();
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
  });

  const fileOf = (name: string) => readFileSync(join(host.dataDir, name), 'utf8');

  it('saves after every change, two-space indented, in the order written, owner-only', async () => {
    const config = await Store.load('config.json');
    expect(await config.get('musicBasePath')).toBeUndefined();
    await config.set('musicBasePath', '/home/ana/Música');
    await config.set('theme', { mode: 'dark', fontSize: 14 });
    expect(fileOf('config.json')).toBe(
      '{\n  "musicBasePath": "/home/ana/Música",\n' +
        '  "theme": {\n    "mode": "dark",\n    "fontSize": 14\n  }\n}',
    );
    expect(statSync(join(host.dataDir, 'config.json')).mode & 0o777).toBe(0o600);
    expect(await config.get<{ mode: string }>('theme')).toEqual({ mode: 'dark', fontSize: 14 });
    expect(await config.has('theme')).toBe(true);
    expect(await config.keys()).toEqual(['musicBasePath', 'theme']);
    expect(await config.values()).toEqual(['/home/ana/Música', { mode: 'dark', fontSize: 14 }]);
    expect(await config.entries()).toEqual([
      ['musicBasePath', '/home/ana/Música'],
      ['theme', { mode: 'dark', fontSize: 14 }],
    ]);
    expect(await config.length()).toBe(2);
    expect(await config.delete('theme')).toBe(true);
    expect(await config.delete('theme')).toBe(false);
    expect(JSON.parse(fileOf('config.json'))).toEqual({ musicBasePath: '/home/ana/Música' });
    await config.set('nada', undefined);
    expect(await config.get('nada')).toBeUndefined();
    expect(await config.has('nada')).toBe(true);
    await config.clear();
    expect(fileOf('config.json')).toBe('{}');
    await config.set('x', 1);
    await config.reset();
    expect(await config.length()).toBe(0);
  });

  it('keeps changes in order without waiting for each', async () => {
    const auth = await Store.load('auth.json');
    const sets = Array.from({ length: 20 }, (_, i) => auth.set('n', i));
    const last = auth.get<number>('n');
    await Promise.all(sets);
    expect(await last).toBe(19);
    expect(JSON.parse(fileOf('auth.json'))).toEqual({ n: 19 });
  });

  it('without automatic saving writes on save, and reload drops what was not saved', async () => {
    const draft = await Store.load('draft.json', { autoSave: false });
    await draft.set('kept', true);
    await draft.save();
    await draft.set('lost', true);
    expect(fileOf('draft.json')).toBe('{\n  "kept": true\n}');
    await draft.reload();
    expect(await draft.keys()).toEqual(['kept']);
    expect(await draft.get('lost')).toBeUndefined();
  });

  it('reads a restored file again on reload', async () => {
    const config = await Store.load('config.json');
    await config.set('language', 'es');
    writeFileSync(join(host.dataDir, 'config.json'), '{"language": "pt"}');
    await config.reload();
    expect(await config.get('language')).toBe('pt');
  });

  it('reports a file that is not JSON and never writes over it', async () => {
    const broken = '{"language": "es",';
    writeFileSync(join(host.dataDir, 'broken.json'), broken);
    let loadError: unknown;
    await Store.load('broken.json').catch((e: unknown) => {
      loadError = e;
    });
    expect(typeof loadError).toBe('string');
    expect(loadError as string).toContain('broken.json');
    // A handle got earlier (or by another module) cannot change it either.
    writeFileSync(join(host.dataDir, 'broken.json'), '{}');
    const handle = await Store.load('broken.json');
    writeFileSync(join(host.dataDir, 'broken.json'), broken);
    await expect(handle.reload()).rejects.toContain('broken.json');
    await expect(handle.set('a', 1)).rejects.toContain('broken.json');
    expect(fileOf('broken.json')).toBe(broken);
  });

  it('refuses names that are not plain file names', async () => {
    for (const name of ['', '../config.json', 'sub/config.json', '..\\x.json', '..']) {
      await expect(Store.load(name), name).rejects.toBeTypeOf('string');
    }
    expect(readdirSync(host.dataDir).filter((n) => n.includes('tmp'))).toEqual([]);
  });
});

describe('a save of the store replaces the file whole or not at all', () => {
  it('keeps the old file whole when a write fails midway', async () => {
    const temp = mkdtempSync(join(tmpdir(), 'kir-store-limit-'));
    const dataDir = join(temp, 'data');
    mkdirSync(dataDir);
    const old = '{\n  "musicBasePath": "/home/ana/Música"\n}';
    writeFileSync(join(dataDir, 'config.json'), old);
    // A host that may write files of 16 KiB at most: a save of 64 KiB stops part-way.
    const limited = await startHeadlessHost({ dataDir, fileSizeLimit: 16 * 1024 });
    try {
      await limited.post('store', { op: 'load', name: 'config.json', autoSave: true });
      const failure = limited.post('store', { op: 'set', name: 'config.json', key: 'big', value: 'x'.repeat(64 * 1024) });
      await expect(failure).rejects.toMatch(/^no se pudo guardar el almacén .*config\.json: .* \(os error 27\)$/);
      expect(readFileSync(join(dataDir, 'config.json'), 'utf8')).toBe(old);
      expect(readdirSync(dataDir)).toEqual(['config.json']);
      // The store itself still holds what the file holds.
      expect(await limited.post('store', { op: 'keys', name: 'config.json' })).toEqual(['musicBasePath']);
    } finally {
      await limited.stop();
      rmSync(temp, { recursive: true, force: true });
    }
  });

  it('never lets a reader see part of a file while large saves repeat', async () => {
    const host = await startHeadlessHost();
    try {
      const file = join(host.dataDir, 'config.json');
      await host.post('store', { op: 'load', name: 'config.json', autoSave: true });
      await host.post('store', { op: 'set', name: 'config.json', key: 'n', value: -1 });
      const saves = 30;
      let done = false;
      const writes = Promise.all(
        Array.from({ length: saves }, (_, n) =>
          host.post('store', { op: 'set', name: 'config.json', key: 'n', value: `${n}:${'x'.repeat(256 * 1024 + n)}` }),
        ),
      ).finally(() => {
        done = true;
      });
      const torn: string[] = [];
      let reads = 0;
      while (!done) {
        const text = readFileSync(file, 'utf8');
        reads += 1;
        try {
          JSON.parse(text);
        } catch {
          torn.push(`${text.length} bytes: ${text.slice(0, 20)}…`);
        }
        await new Promise((next) => setImmediate(next));
      }
      await writes;
      expect(torn).toEqual([]);
      expect(reads).toBeGreaterThan(10);
      const last = JSON.parse(readFileSync(file, 'utf8')) as { n: string };
      expect(last.n.startsWith(`${saves - 1}:`)).toBe(true);
    } finally {
      await host.stop();
    }
  }, 30_000);
});
