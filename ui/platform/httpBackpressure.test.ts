// A server answer the page never reads must not grow the host: an HTTP/2 server over TLS on
// loopback offers 1.5 GB, and the host's resident memory stays bounded while the server's
// sending waits for the reading. The host's memory is read from /proc (Linux).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createSecureServer, type Http2SecureServer } from 'node:http2';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fetch } from './http';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from './testing/headlessHost';

const total = 1.5 * 1024 * 1024 * 1024;

function residentMegabytes(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const match = /^VmRSS:\s+(\d+) kB/m.exec(status);
  if (!match) throw new Error(`no VmRSS for ${pid}`);
  return Number(match[1]) / 1024;
}

describe('an answer the page never reads', () => {
  let temp: string;
  let server: Http2SecureServer;
  let host: HeadlessHost;
  let sent = 0;

  beforeAll(async () => {
    temp = mkdtempSync(join(tmpdir(), 'kir-http2-'));
    const key = join(temp, 'key.pem');
    const cert = join(temp, 'cert.pem');
    execFileSync('openssl', [
      'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=127.0.0.1',
      '-addext', 'subjectAltName=IP:127.0.0.1',
    ], { stdio: 'ignore' });
    // Speaks HTTP/2 and, to clients that ask for it, HTTP/1.1.
    server = createSecureServer(
      { key: readFileSync(key), cert: readFileSync(cert), allowHTTP1: true },
      (_req, res) => {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(total) });
        const chunk = Buffer.alloc(1024 * 1024, 0x5a);
        const pump = (): void => {
          while (sent < total) {
            sent += chunk.length;
            if (!res.write(chunk)) {
              res.once('drain', pump);
              return;
            }
          }
          res.end();
        };
        pump();
      },
    );
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    const { port } = server.address() as AddressInfo;
    host = await attachHeadlessHost({ serverOrigin: `https://127.0.0.1:${port}/`, caFile: cert });
  });

  afterAll(async () => {
    if (host) await releaseHeadlessHost(host);
    await new Promise<void>((done) => server.close(() => done()));
    rmSync(temp, { recursive: true, force: true });
  });

  it('keeps the host bounded while the server waits', async () => {
    const before = residentMegabytes(host.pid);
    const { port } = server.address() as AddressInfo;
    const response = await fetch(`https://127.0.0.1:${port}/api/export/database`);
    expect(response.status).toBe(200);
    let largest = 0;
    for (let i = 0; i < 12; i++) {
      await new Promise((done) => setTimeout(done, 500));
      largest = Math.max(largest, residentMegabytes(host.pid));
    }
    // The bridge holds at most its 32 MB buffer of a body nobody reads, plus the transfer's own.
    expect(largest - before).toBeLessThan(120);
    expect(sent).toBeLessThan(total / 4);
    // The request can still be ended, and the host goes on.
    await response.cancel();
    expect((await host.post('app', { op: 'config' })) as object).toHaveProperty('version');
  }, 60000);
});
