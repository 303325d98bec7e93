// The HTTP bridge through the headless host, against a node:http server on loopback that stands
// in for the program's server.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bodyChunks, decodeBase64, encodeBase64, fetch } from './http';
import { setTransport } from './transport';
import {
  releaseHeadlessHost,
  startHeadlessHost,
  attachHeadlessHost,
  type HeadlessHost,
} from './testing/headlessHost';

interface Seen {
  method: string;
  url: string;
  headers: IncomingMessage['headers'];
  body: Buffer;
}

interface FormPart {
  name: string;
  filename?: string;
  contentType?: string;
  content: Buffer;
}

// Splits a multipart/form-data body into its parts.
function parseMultipart(contentType: string, body: Buffer): FormPart[] {
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/.exec(contentType);
  if (!boundary) throw new Error(`no boundary in ${contentType}`);
  const delimiter = Buffer.from(`--${boundary[1] ?? boundary[2]}`);
  const parts: FormPart[] = [];
  let pos = body.indexOf(delimiter);
  while (pos >= 0) {
    pos += delimiter.length;
    if (body.subarray(pos, pos + 2).toString() === '--') break;
    pos += 2; // CRLF
    const headEnd = body.indexOf('\r\n\r\n', pos);
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headEnd);
    const head = body.subarray(pos, headEnd).toString();
    const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] ?? '';
    parts.push({
      name: /name="([^"]*)"/.exec(disposition)?.[1] ?? '',
      filename: /filename="([^"]*)"/.exec(disposition)?.[1],
      contentType: /content-type:\s*([^\r\n]*)/i.exec(head)?.[1],
      content: body.subarray(headEnd + 4, next),
    });
    pos = next + 2;
  }
  return parts;
}

// 50 MB that are not all alike, made the same way on both sides.
const BIG_SIZE = 50 * 1024 * 1024;
function bigBody(): Buffer {
  const out = Buffer.alloc(BIG_SIZE);
  let x = 0x12345678;
  for (let i = 0; i < BIG_SIZE; i += 4) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out.writeInt32LE(x | 0, i);
  }
  return out;
}

function listen(server: Server): Promise<number> {
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve((server.address() as AddressInfo).port));
  });
}

function close(server: Server): Promise<void> {
  return new Promise((resolve) => server.close(() => resolve()));
}

describe('HTTP bridge through the headless host', () => {
  const seen: Seen[] = [];
  const big = bigBody();
  const bigSha = createHash('sha256').update(big).digest('hex');
  let server: Server;
  let other: Server;
  let otherRequests = 0;
  let port = 0;
  let otherPort = 0;
  let host: HeadlessHost;
  let temp: string;
  const base = () => `http://127.0.0.1:${port}/`;

  const handle = (req: IncomingMessage, res: ServerResponse, body: Buffer) => {
    const path = req.url ?? '/';
    if (path === '/api/echo') {
      res.writeHead(200, { 'Content-Type': 'application/json', 'X-Served-By': 'test' });
      const contentType = req.headers['content-type'] ?? null;
      res.end(JSON.stringify({ method: req.method, contentType, body: body.toString() }));
    } else if (path === '/api/text') {
      res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('¡Hola, ñandú! 🎵');
    } else if (path === '/api/bytes') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      res.end(Buffer.from(Array.from({ length: 256 }, (_, i) => i)));
    } else if (path === '/api/export/database') {
      res.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'Content-Length': BIG_SIZE,
      });
      let offset = 0;
      const pump = () => {
        while (offset < BIG_SIZE) {
          const end = Math.min(offset + 1024 * 1024, BIG_SIZE);
          const more = res.write(big.subarray(offset, end));
          offset = end;
          if (!more) return void res.once('drain', pump);
        }
        res.end();
      };
      pump();
    } else if (path === '/api/v1/backup-desktop/upload') {
      const parts = parseMultipart(req.headers['content-type'] ?? '', body);
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(
        JSON.stringify(
          parts.map((p) => ({
            name: p.name,
            filename: p.filename,
            contentType: p.contentType,
            sha: createHash('sha256').update(p.content).digest('hex'),
            size: p.content.length,
          })),
        ),
      );
    } else if (path === '/api/login') {
      res.writeHead(200, { 'Set-Cookie': 'sesion=k1r; Path=/; HttpOnly' });
      res.end();
    } else if (path === '/api/whoami') {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end(req.headers.cookie ?? '');
    } else {
      res.writeHead(404, 'Nada por aquí');
      res.end('missing');
    }
  };

  beforeAll(async () => {
    temp = mkdtempSync(join(tmpdir(), 'kir-http-test-'));
    server = createServer((req, res) => {
      const chunks: Buffer[] = [];
      req.on('data', (c: Buffer) => chunks.push(c));
      req.on('end', () => {
        const body = Buffer.concat(chunks);
        seen.push({ method: req.method ?? '', url: req.url ?? '', headers: req.headers, body });
        handle(req, res, body);
      });
    });
    other = createServer((_req, res) => {
      otherRequests++;
      res.end('should never be asked');
    });
    port = await listen(server);
    otherPort = await listen(other);
    host = await attachHeadlessHost({ serverOrigin: base() });
  });

  afterAll(async () => {
    if (host) await releaseHeadlessHost(host);
    await close(server);
    await close(other);
    rmSync(temp, { recursive: true, force: true });
  });

  it('sends JSON, text and bytes bodies and reads each kind of answer', async () => {
    const cases: Array<{
      init: Parameters<typeof fetch>[1];
      method: string;
      contentType: string | null;
      body: string;
    }> = [
      {
        init: {
          method: 'POST',
          body: { kind: 'json', value: { zeta: 1, alfa: 'ñ', lista: [1, 2] } },
        },
        method: 'POST',
        contentType: 'application/json',
        body: '{"zeta":1,"alfa":"ñ","lista":[1,2]}',
      },
      {
        init: {
          method: 'POST',
          headers: { 'content-type': 'application/merge-patch+json' },
          body: { kind: 'json', value: [] },
        },
        method: 'POST',
        contentType: 'application/merge-patch+json',
        body: '[]',
      },
      {
        init: { method: 'PUT', body: { kind: 'text', text: 'texto plano' } },
        method: 'PUT',
        contentType: 'text/plain;charset=UTF-8',
        body: 'texto plano',
      },
      {
        init: { method: 'POST', body: { kind: 'bytes', bytes: new TextEncoder().encode('crudo') } },
        method: 'POST',
        contentType: null,
        body: 'crudo',
      },
      { init: undefined, method: 'GET', contentType: null, body: '' },
    ];
    for (const c of cases) {
      const response = await fetch(`${base()}api/echo`, c.init);
      expect(response.status).toBe(200);
      expect(response.ok).toBe(true);
      expect(response.statusText).toBe('OK');
      expect(response.url).toBe(`${base()}api/echo`);
      expect(response.headers['x-served-by']).toBe('test');
      expect(await response.json()).toEqual({
        method: c.method,
        contentType: c.contentType,
        body: c.body,
      });
    }

    const text = await fetch(`${base()}api/text`);
    expect(await text.text()).toBe('¡Hola, ñandú! 🎵');
    await expect(text.text()).rejects.toThrow('el cuerpo de la respuesta ya se leyó');

    const bytes = await (await fetch(`${base()}api/bytes`)).bytes();
    expect(Array.from(bytes)).toEqual(Array.from({ length: 256 }, (_, i) => i));

    const missing = await fetch(`${base()}api/nothing`, { connectTimeout: 15000 });
    expect([missing.status, missing.statusText, missing.ok]).toEqual([
      404,
      'Nada por aquí',
      false,
    ]);
    await missing.cancel();
  });

  it('receives a 50 MB body whole and intact, in chunks as it arrives', async () => {
    const response = await fetch(`${base()}api/export/database`, {
      connectTimeout: 120000,
      headers: { Authorization: 'Bearer t', Accept: '*/*' },
    });
    expect(response.headers['content-length']).toBe(String(BIG_SIZE));
    const body = await response.bytes();
    expect(body.length).toBe(BIG_SIZE);
    expect(createHash('sha256').update(body).digest('hex')).toBe(bigSha);

    const streamed = await fetch(`${base()}api/export/database`);
    const hash = createHash('sha256');
    let chunks = 0;
    let total = 0;
    for await (const chunk of bodyChunks(streamed)) {
      expect(chunk.length).toBeLessThanOrEqual(8 * 1024 * 1024);
      hash.update(chunk);
      total += chunk.length;
      chunks++;
    }
    expect(total).toBe(BIG_SIZE);
    expect(chunks).toBeGreaterThan(1);
    expect(hash.digest('hex')).toBe(bigSha);

    // Leaving the loop early cancels the transfer.
    const cut = await fetch(`${base()}api/export/database`);
    for await (const chunk of bodyChunks(cut)) {
      expect(chunk.length).toBeGreaterThan(0);
      break;
    }
    const unknown = host.post('http', { op: 'read_body', rid: 999999 });
    await expect(unknown).rejects.toContain('desconocida');
    // Three 50 MB bodies through the channel: slow on a busy machine, so a longer limit.
  }, 120000);

  it('uploads a file as one multipart part with its file name and type', async () => {
    const archive = Buffer.concat([
      Buffer.from('PK\u0003\u0004'),
      big.subarray(0, 3 * 1024 * 1024 + 17),
    ]);
    const filename = 'dbBackup_1234_Desktop.zip';
    const contentType = 'application/zip';
    const sha = createHash('sha256').update(archive).digest('hex');
    const expected = [{ name: 'backup', filename, contentType, sha, size: archive.length }];
    const file = join(host.dataDir, 'cloud_backup.tmp.zip');
    writeFileSync(file, archive);

    const fromDisk = await fetch(`${base()}api/v1/backup-desktop/upload`, {
      method: 'POST',
      connectTimeout: 120000,
      body: {
        kind: 'multipart',
        parts: [{ name: 'backup', filePath: file, filename, contentType }],
      },
    });
    expect(await fromDisk.json()).toEqual(expected);

    const fromMemory = await fetch(`${base()}api/v1/backup-desktop/upload`, {
      method: 'POST',
      body: {
        kind: 'multipart',
        parts: [{ name: 'backup', bytes: new Uint8Array(archive), filename, contentType }],
      },
    });
    expect(await fromMemory.json()).toEqual(expected);
  });

  it('refuses an address of another port without reaching it', async () => {
    const before = seen.length;
    const refused = [
      `http://127.0.0.1:${otherPort}/api/echo`,
      `https://127.0.0.1:${port}/api/echo`,
      `http://localhost:${port}/api/echo`,
    ];
    for (const url of refused) {
      await expect(fetch(url)).rejects.toBe(
        'http.fetch no está permitido para esa dirección: solo el origen del servidor',
      );
    }
    expect(otherRequests).toBe(0);
    expect(seen.length).toBe(before);
  });

  it('rejects with the host text when nothing listens', async () => {
    // A port of the server origin's host where the test server is not: refused by the system.
    const closed = createServer();
    const closedPort = await listen(closed);
    await close(closed);
    const elsewhere = await startHeadlessHost({ serverOrigin: `http://127.0.0.1:${closedPort}/` });
    setTransport(elsewhere.post);
    try {
      const attempt = fetch(`http://127.0.0.1:${closedPort}/api`, { connectTimeout: 15000 });
      await expect(attempt).rejects.toBe("Couldn't connect to server");
    } finally {
      setTransport(host.post);
      await elsewhere.stop();
    }
  });

  it('sends cookies set by the server back on the next request', async () => {
    expect(await (await fetch(`${base()}api/whoami`)).text()).toBe('');
    await (await fetch(`${base()}api/login`, { method: 'POST' })).bytes();
    expect(await (await fetch(`${base()}api/whoami`)).text()).toBe('sesion=k1r');
  });
});

describe('base64 helpers', () => {
  it('round-trips every length and byte value', () => {
    for (const length of [0, 1, 2, 3, 4, 5, 255, 256, 1000]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 37 + length) & 255);
      const text = encodeBase64(bytes);
      expect(text).toBe(Buffer.from(bytes).toString('base64'));
      expect(Array.from(decodeBase64(text))).toEqual(Array.from(bytes));
      expect(Array.from(decodeBase64(text.replace(/=+$/, '')))).toEqual(Array.from(bytes));
    }
    expect(() => decodeBase64('abc$')).toThrow();
    expect(() => decodeBase64('a')).toThrow();
  });
});
