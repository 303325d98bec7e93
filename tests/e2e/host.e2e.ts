import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { appBinary, postInPage, startApp, type RunningApp } from './harness';

describe('the program', () => {
  let app: RunningApp | null = null;
  afterEach(async (context) => {
    await app?.stop(context);
    app = null;
  });

  it('opens its window on the embedded interface and answers named commands', async () => {
    app = await startApp();
    const { browser } = app;
    expect(await browser.getTitle()).toBe('Kir Tavelin Desktop');
    expect(await browser.getUrl()).toBe('kir://app/index.html');
    expect(await browser.$('#root').isExisting()).toBe(true);

    expect(await postInPage(browser, 'invoke', { cmd: 'nope', args: {} })).toEqual({ err: 'Command nope not found' });
    mkdirSync(app.dataDir, { recursive: true });
    const file = join(app.dataDir, 'here.txt');
    writeFileSync(file, 'x');
    expect(await postInPage(browser, 'invoke', { cmd: 'file_exists', args: { path: file } })).toEqual({ ok: true });
    expect(await postInPage(browser, 'invoke', { cmd: 'file_exists', args: { path: join(app.dataDir, 'nada', 'x') } })).toEqual({
      ok: false,
    });
    expect(await postInPage(browser, 'invoke', { cmd: 'file_exists', args: {} })).toEqual({
      err: 'invalid args `path` for command `file_exists`: command file_exists missing required key path',
    });

    // The page's responses carry a strict Content-Security-Policy, and the page runs under it.
    const policy = await browser.executeAsync((done: (p: string | null) => void) => {
      void fetch('/index.html').then((r) => done(r.headers.get('content-security-policy')));
    });
    expect(policy).toContain("script-src 'self';");
    expect(policy).toContain("object-src 'none';");
    expect(
      await browser.execute(() => {
        const attempt = (run: () => unknown) => {
          try {
            return String(run());
          } catch (e) {
            return (e as Error).name;
          }
        };
        return [attempt(() => window.eval('1 + 1')), attempt(() => new Function('return 2')())];
      }),
    ).toEqual(['EvalError', 'EvalError']);

    // The host's message handler is out of reach of the page's own scripts and of any frame it
    // makes; the page's post still answers.
    expect(
      await browser.execute(() => {
        type WithHandlers = { webkit?: { messageHandlers?: Record<string, unknown> } };
        const frame = document.createElement('iframe');
        document.body.appendChild(frame);
        const inFrame = typeof (frame.contentWindow as unknown as WithHandlers).webkit?.messageHandlers?.kir;
        const inPage = typeof (window as unknown as WithHandlers).webkit?.messageHandlers?.kir;
        frame.remove();
        return [inFrame, inPage];
      }),
    ).toEqual(['undefined', 'undefined']);

    // Writes go only where the data folder or a dialog of the host allows.
    expect(await postInPage(browser, 'invoke', { cmd: 'write_file_text', args: { path: join(app.profileDir, 'planted'), content: 'x' } })).toEqual({
      err: `escritura no permitida fuera de las carpetas autorizadas: ${join(app.profileDir, 'planted')} (elegí la carpeta con el diálogo del programa)`,
    });
    expect(existsSync(join(app.profileDir, 'planted'))).toBe(false);
  }, 120000);

  it('keeps the page inside its own origin and refuses bridge operations outside the capability', async () => {
    app = await startApp();
    const { browser } = app;
    // Refused by the capability check itself, before any bridge acts (no lookup, no request).
    expect(await postInPage(browser, 'fs', { op: 'mkdir', path: '/tmp/x' })).toEqual({ err: 'fs.mkdir no está permitido' });
    const notTheServer = { err: 'http.fetch no está permitido para esa dirección: solo el origen del servidor' };
    expect(await postInPage(browser, 'http', { op: 'fetch', url: 'https://elsewhere.invalid/' })).toEqual(notTheServer);
    expect(await postInPage(browser, 'opener', { op: 'open_url', url: 'javascript:alert(1)' })).toEqual({
      err: 'opener.open_url no está permitido para esa dirección',
    });

    // A navigation to another origin that answers is refused: no request reaches it, and the page
    // stays where it is.
    let requests = 0;
    const elsewhere = createServer((_req, res) => {
      requests += 1;
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!DOCTYPE html><title>fuera</title><p>fuera</p>');
    });
    await new Promise<void>((done) => elsewhere.listen(0, '127.0.0.1', done));
    try {
      const address = elsewhere.address();
      const target = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}/`;
      expect((await fetch(target)).status).toBe(200);
      requests = 0;
      await browser.execute((url: string) => {
        window.location.href = url;
      }, target);
      const log = join(app.profileDir, 'program.log');
      const refused = `[host] navegación rechazada: ${target}`;
      for (let i = 0; i < 100 && !(existsSync(log) && readFileSync(log, 'utf8').includes(refused)); i++) {
        expect(await browser.getUrl()).toBe('kir://app/index.html');
        await new Promise((r) => setTimeout(r, 50));
      }
      expect(readFileSync(log, 'utf8')).toContain(refused);
      expect(await browser.getUrl()).toBe('kir://app/index.html');
      expect(await browser.getTitle()).toBe('Kir Tavelin Desktop');
      expect(requests).toBe(0);
    } finally {
      await new Promise((done) => elsewhere.close(done));
    }
    // New windows are refused.
    expect(await browser.execute(() => window.open('kir://app/index.html') === null)).toBe(true);
    expect((await browser.getWindowHandles()).length).toBe(1);
  });

  it('runs an SQL round trip, a store round trip and large answers on the bulk path through the page', async () => {
    app = await startApp();
    const { browser } = app;
    const db = `sqlite:${join(app.dataDir, 'prueba.db')}`;
    expect(await postInPage(browser, 'sql', { op: 'load', db })).toEqual({ ok: db });
    await postInPage(browser, 'sql', { op: 'execute', db, sql: 'CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b REAL)', values: [] });
    expect(
      await postInPage(browser, 'sql', { op: 'execute', db, sql: 'INSERT INTO t (a, b) VALUES ($2, $1)', values: [1.5, 'ñandú'] }),
    ).toEqual({ ok: { rowsAffected: 1, lastInsertId: 1 } });
    expect(await postInPage(browser, 'sql', { op: 'select', db, sql: 'SELECT a AS nombre, b FROM t', values: [] })).toEqual({
      ok: [{ nombre: 'ñandú', b: 1.5 }],
    });
    expect(await postInPage(browser, 'store', { op: 'set', name: 'config.json', key: 'musicBasePath', value: '/música' })).toEqual({ ok: null });
    expect(await postInPage(browser, 'store', { op: 'get', name: 'config.json', key: 'musicBasePath' })).toEqual({ ok: '/música' });
    expect(JSON.parse(readFileSync(join(app.dataDir, 'config.json'), 'utf8'))).toMatchObject({ musicBasePath: '/música' });

    // Large answers: fetched once from a one-time address of the page's own scheme.
    const every = Buffer.from(Uint8Array.from({ length: 256 }, (_, i) => i));
    const pattern = Uint8Array.from({ length: 251 }, (_, i) => (i * 97 + 13) & 0xff);
    const large = Buffer.alloc(50 * 1024 * 1024, pattern);
    writeFileSync(join(app.dataDir, 'every.bin'), every);
    writeFileSync(join(app.dataDir, 'large.bin'), large);
    for (let i = 0; i < 12; i++) writeFileSync(join(app.dataDir, `part${i}.bin`), Buffer.alloc(70_000 + i, i));
    const checks = await browser.executeAsync(
      (folder: string, done: (r: unknown) => void) => {
        type Bulk = { kind: string; fetch: () => Promise<Response> };
        const bulkOf = (answer: unknown) => (answer as Record<symbol, Bulk>)[Symbol.for('kir.bulk')];
        const read = (name: string) => window.kirHost!.post('fs', { op: 'read_file', path: `${folder}/${name}`, binary: true });
        const outcome = (p: Promise<unknown>) => p.then(() => 'leída', () => 'rechazada');
        void (async () => {
          const everyBulk = bulkOf(await read('every.bin'));
          // An address that was never handed out answers nothing.
          const foreign = await outcome(fetch(`kir://app/bulk/${'0'.repeat(32)}`));
          const everyBytes = Array.from(new Uint8Array(await (await everyBulk.fetch()).arrayBuffer()));
          const reused = await outcome(everyBulk.fetch());
          const largeBytes = new Uint8Array(await (await bulkOf(await read('large.bin')).fetch()).arrayBuffer());
          let sum = 0;
          for (let i = 0; i < largeBytes.length; i++) sum = (sum * 31 + largeBytes[i]) >>> 0;
          const parts = await Promise.all(
            Array.from({ length: 12 }, async (_, i) => {
              const bytes = new Uint8Array(await (await bulkOf(await read(`part${i}.bin`)).fetch()).arrayBuffer());
              return bytes.length === 70_000 + i && bytes.every((b) => b === i);
            }),
          );
          done({ kind: everyBulk.kind, foreign, everyBytes, reused, largeLength: largeBytes.length, sum, parts });
        })().catch((e) => done({ error: String(e) }));
      },
      app.dataDir,
    );
    let sum = 0;
    for (let i = 0; i < large.length; i++) sum = (sum * 31 + large[i]) >>> 0;
    expect(checks).toEqual({
      kind: 'bytes',
      foreign: 'rechazada',
      everyBytes: Array.from(every),
      reused: 'rechazada',
      largeLength: large.length,
      sum,
      parts: Array(12).fill(true),
    });
    expect(readFileSync(join(app.profileDir, 'program.log'), 'utf8')).toContain('[host] respuesta en bloque rechazada');
  });

  it('ends with status 0 when its window is closed', async () => {
    app = await startApp();
    await app.browser.closeWindow().catch(() => undefined);
    expect(await app.exitStatus()).toBe(0);
  });

  it('ends with status 101 and one line on standard error when it cannot start', () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = spawnSync(appBinary, [], { env, encoding: 'utf8', timeout: 20000 });
    expect(result.status).toBe(101);
    expect(result.stderr.trim().split('\n')).toHaveLength(1);
  });
});
