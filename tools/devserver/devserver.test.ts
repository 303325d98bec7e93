import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDevServer, type DevServer } from './server';

describe('development server', () => {
  let server: DevServer;
  beforeAll(async () => {
    server = await startDevServer({ tokenLifetimeMs: 60_000 });
  });
  afterAll(() => server.close());

  const call = (method: string, path: string, body?: unknown, token?: string) =>
    fetch(server.origin + path, {
      method,
      headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });

  it('logs in the sample accounts and refuses a wrong password with a message', async () => {
    const ok = (await (await call('POST', 'api/auth/login-device', { email: 'ana@kirelda.test', password: 'kirelda' })).json()) as { token: string };
    expect(ok).toMatchObject({ success: true, user: { id_usuario: 1041, name: 'Ana Morales' } });
    expect(typeof ok.token).toBe('string');
    const bad = await call('POST', 'api/auth/login-device', { email: 'ana@kirelda.test', password: 'x' });
    expect(bad.status).toBe(401);
    expect(((await bad.json()) as { message: string }).message).toBe('Email o contraseña incorrectos');
  });

  it('expires tokens and refreshes them from the old token', async () => {
    const { token } = (await (await call('POST', 'api/auth/login-device', { email: 'bruno@kirelda.test', password: 'kirelda' })).json()) as { token: string };
    expect((await call('GET', 'api/me', undefined, token)).status).toBe(200);
    await call('POST', '__test/expire-tokens');
    expect((await call('GET', 'api/me', undefined, token)).status).toBe(401);
    const refreshed = (await (await call('POST', 'api/refresh', {}, token)).json()) as { access_token: string };
    expect(typeof refreshed.access_token).toBe('string');
    expect((await call('GET', 'api/me', undefined, refreshed.access_token)).status).toBe(200);
    // The old token is spent.
    expect((await call('POST', 'api/refresh', {}, token)).status).toBe(401);
  });

  it('answers refusals on demand, then normally again', async () => {
    const { token } = (await (await call('POST', 'api/auth/login-device', { email: 'ana@kirelda.test', password: 'kirelda' })).json()) as { token: string };
    // (Node's fetch repeats a 421 by itself, so this uses another status; the server's rule is
    // the same for every status.)
    await call('POST', '__test/refuse', { path: 'me', status: 401, times: 2 });
    expect((await call('GET', 'api/me', undefined, token)).status).toBe(401);
    expect((await call('GET', 'api/me', undefined, token)).status).toBe(401);
    expect((await call('GET', 'api/me', undefined, token)).status).toBe(200);
  });

  it('answers an HTML page or a late answer on demand, once unless told more', async () => {
    const { token } = (await (await call('POST', 'api/auth/login-device', { email: 'ana@kirelda.test', password: 'kirelda' })).json()) as { token: string };
    await call('POST', '__test/refuse', { path: 'me', status: 200, html: '<!DOCTYPE html><p>Mantenimiento</p>' });
    const page = await call('GET', 'api/me', undefined, token);
    expect([page.status, page.headers.get('content-type'), await page.text()]).toEqual([
      200,
      'text/html; charset=utf-8',
      '<!DOCTYPE html><p>Mantenimiento</p>',
    ]);
    expect((await call('GET', 'api/me', undefined, token)).headers.get('content-type')).toBe('application/json');

    await call('POST', '__test/slow', { path: 'me', delayMs: 400 });
    const started = Date.now();
    expect((await call('GET', 'api/me', undefined, token)).status).toBe(200);
    expect(Date.now() - started).toBeGreaterThanOrEqual(390);
    // A delay does not keep the other routes waiting.
    await call('POST', '__test/slow', { path: 'me', delayMs: 2000 });
    const late = call('GET', 'api/me', undefined, token);
    expect((await call('POST', 'api/admin/is-admin', {}, token)).status).toBe(200);
    expect((await late).status).toBe(200);
  });

  it('handles a request whose reply it cuts on demand, once unless told more', async () => {
    const { token } = (await (await call('POST', 'api/auth/login-device', { email: 'ana@kirelda.test', password: 'kirelda' })).json()) as { token: string };
    await call('POST', '__test/cut', { path: 'me' });
    // The reply never arrives whole: reading it fails.
    await expect(call('GET', 'api/me', undefined, token).then((r) => r.text())).rejects.toThrow();
    expect((await call('GET', 'api/me', undefined, token)).status).toBe(200);
    // Both requests reached the server.
    const log = (await (await call('GET', '__test/log')).json()) as Array<{ path: string }>;
    expect(log.filter((e) => e.path === 'me').length).toBeGreaterThanOrEqual(2);
  });

  it('answers the reachability probe with 404', async () => {
    expect((await call('GET', 'api')).status).toBe(404);
  });
});
