// The API client against the development server, through the headless host's HTTP bridge: the
// token refresh, the fixed headers, the public login call, axios' answers and errors, and the
// reachability probe.
import { createServer } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import axios from 'axios';
import { startDevServer, type DevServer } from '../../tools/devserver/server';
import { releaseHeadlessHost, attachHeadlessHost } from '../platform/testing/headlessHost';
import { clearToken, getToken, setToken } from './authStore';
import { apiClient, fixedHeaders, isPublicPath, isServerReachable } from './serverApi';
import { delay, startAccountHarness, type AccountHarness } from './testSupport';

// What the test routes do; reset before each case.
interface ServerState {
  /** The token the echo route accepts; the refresh replaces it with "fresh-N". */
  token: string;
  /** Status of a refused echo request. */
  refusal: number;
  /** Refuse even the renewed token. */
  alwaysRefuse: boolean;
  /** Hold refused echo requests until this many have arrived, then answer them together. */
  together: number;
  refreshMode: 'ok' | 'forbidden' | 'no-token' | 'unreachable';
  refreshes: Array<{ authorization: string | undefined; body: string }>;
  echoes: Array<{ n: string | null; authorization: string | undefined }>;
}

const freshState = (): ServerState => ({
  token: 'valid-token',
  refusal: 401,
  alwaysRefuse: false,
  together: 1,
  refreshMode: 'ok',
  refreshes: [],
  echoes: [],
});

let state = freshState();
let held: Array<() => void> = [];

function installRoutes(server: DevServer, onUnreachable: () => void): void {
  server.route(
    'GET t/echo',
    async (ctx) => {
      const n = ctx.query.get('n');
      state.echoes.push({ n, authorization: ctx.headers.authorization });
      if (!state.alwaysRefuse && ctx.headers.authorization === `Bearer ${state.token}`) {
        return { status: 200, json: { n } };
      }
      if (state.together > 1) {
        await new Promise<void>((release) => {
          held.push(release);
          if (held.length >= state.together) {
            for (const r of held) r();
            held = [];
          }
        });
      }
      if (state.refreshMode === 'unreachable') {
        // Stop listening now and close this connection after the answer: the refresh that
        // follows finds nothing on the port.
        onUnreachable();
        return { status: state.refusal, json: { message: 'rechazado' }, headers: { connection: 'close' } };
      }
      return { status: state.refusal, json: { message: 'rechazado' } };
    },
    { public: true },
  );
  server.route(
    'POST refresh',
    async (ctx) => {
      state.refreshes.push({ authorization: ctx.headers.authorization, body: ctx.body.toString() });
      // Slow enough that requests refused together all find the refresh running.
      await delay(150);
      if (state.refreshMode === 'forbidden') return { status: 403, json: { message: 'Token revocado' } };
      if (state.refreshMode === 'no-token') return { status: 200, json: { token_type: 'bearer' } };
      state.token = `fresh-${state.refreshes.length}`;
      return { status: 200, json: { access_token: state.token } };
    },
    { public: true },
  );
  server.route(
    'POST t/headers',
    (ctx) => ({ status: 200, json: { headers: ctx.headers, body: ctx.body.toString(), query: ctx.query.get('q') } }),
    { public: true },
  );
  server.route(
    'GET t/slow',
    async () => {
      await delay(1500);
      return { status: 200, json: { late: true } };
    },
    { public: true },
  );
  server.route(
    'POST t/fail',
    (ctx) => ({ status: 500, json: { message: 'falló', echo: ctx.json() } }),
    { public: true },
  );
}

type Outcome = { ok: unknown } | { status: number; url: string } | { error: string };

async function settle(call: Promise<{ data: unknown }>): Promise<Outcome> {
  try {
    return { ok: (await call).data };
  } catch (e) {
    if (axios.isAxiosError(e) && e.response) return { status: e.response.status, url: e.config?.url ?? '' };
    return { error: e instanceof Error ? e.message : String(e) };
  }
}

describe('the API client', () => {
  let harness: AccountHarness;
  let port: number;

  let stopped: Promise<void> | null = null;
  const stopListening = () => {
    const server = harness.devServer.server;
    stopped = new Promise<void>((done) => server.close(() => done()));
  };

  beforeAll(async () => {
    harness = await startAccountHarness();
    port = harness.devServer.port;
    installRoutes(harness.devServer, stopListening);
  });
  afterAll(async () => {
    await harness.stop();
  });
  beforeEach(() => {
    state = freshState();
    held = [];
  });

  it('renews a refused token once for every request waiting on it', async () => {
    interface Case {
      name: string;
      storedToken: string | null;
      set?: Partial<ServerState>;
      requests: number;
      outcomes: Outcome[];
      refreshes: number;
      tokenAfter: string | null;
      echoes?: number;
    }
    const cases: Case[] = [
      {
        name: 'three refused at once: one refresh, three repeats each with its own answer',
        storedToken: 'old-token',
        set: { together: 3 },
        requests: 3,
        outcomes: [{ ok: { n: '1' } }, { ok: { n: '2' } }, { ok: { n: '3' } }],
        refreshes: 1,
        tokenAfter: 'fresh-1',
        echoes: 6,
      },
      {
        name: '421 starts a refresh like 401',
        storedToken: 'old-token',
        set: { refusal: 421 },
        requests: 1,
        outcomes: [{ ok: { n: '1' } }],
        refreshes: 1,
        tokenAfter: 'fresh-1',
      },
      {
        name: '403 does not start a refresh',
        storedToken: 'old-token',
        set: { refusal: 403 },
        requests: 1,
        outcomes: [{ status: 403, url: 't/echo' }],
        refreshes: 0,
        tokenAfter: 'old-token',
      },
      {
        name: 'a refresh refused with 403 deletes the token; all fail with its failure',
        storedToken: 'old-token',
        set: { refreshMode: 'forbidden', together: 2 },
        requests: 2,
        outcomes: [
          { status: 403, url: expect.stringMatching(/\/api\/refresh$/) as unknown as string },
          { status: 403, url: expect.stringMatching(/\/api\/refresh$/) as unknown as string },
        ],
        refreshes: 1,
        tokenAfter: null,
      },
      {
        name: 'a refresh answered without access_token fails and keeps the token',
        storedToken: 'old-token',
        set: { refreshMode: 'no-token' },
        requests: 1,
        outcomes: [{ error: 'No token in refresh response' }],
        refreshes: 1,
        tokenAfter: 'old-token',
      },
      {
        name: 'a repeated request refused again fails with its own answer, without a second refresh',
        storedToken: 'old-token',
        set: { alwaysRefuse: true },
        requests: 1,
        outcomes: [{ status: 401, url: 't/echo' }],
        refreshes: 1,
        tokenAfter: 'fresh-1',
        echoes: 2,
      },
      {
        name: 'without a stored token the refresh fails with "No token to refresh"',
        storedToken: null,
        requests: 1,
        outcomes: [{ error: 'No token to refresh' }],
        refreshes: 0,
        tokenAfter: null,
      },
    ];

    for (const c of cases) {
      state = { ...freshState(), ...c.set };
      held = [];
      if (c.storedToken === null) await clearToken();
      else await setToken(c.storedToken);
      const calls = Array.from({ length: c.requests }, (_, i) =>
        settle(apiClient.get('t/echo', { params: { n: String(i + 1) } })),
      );
      expect(await Promise.all(calls), c.name).toEqual(c.outcomes);
      expect(state.refreshes.length, c.name).toBe(c.refreshes);
      expect(await getToken(), c.name).toBe(c.tokenAfter);
      if (c.echoes !== undefined) expect(state.echoes.length, c.name).toBe(c.echoes);
      for (const refresh of state.refreshes) {
        expect(refresh, c.name).toEqual({ authorization: `Bearer ${c.storedToken}`, body: '{}' });
      }
      if (c.tokenAfter?.startsWith('fresh-') && !c.set?.alwaysRefuse) {
        // Every repeat went out with the renewed token.
        const repeats = state.echoes.slice(c.requests);
        expect(repeats.every((e) => e.authorization === `Bearer ${c.tokenAfter}`), c.name).toBe(true);
      }
    }
  });

  it('keeps the token when the refresh cannot connect', async () => {
    state = { ...freshState(), refreshMode: 'unreachable' };
    await setToken('old-token');
    try {
      const outcome = await settle(apiClient.get('t/echo', { params: { n: '1' } }));
      expect(outcome).toEqual({ error: 'Network Error' });
      expect(state.refreshes).toHaveLength(0);
      expect(await getToken()).toBe('old-token');
    } finally {
      await stopped;
      harness.devServer = await startDevServer({ port });
      installRoutes(harness.devServer, stopListening);
    }
  });

  it('sets the fixed headers and the token, replacing what a caller set', async () => {
    await setToken('header-token');
    const { data } = await apiClient.post<{ headers: Record<string, string>; body: string; query: string }>(
      't/headers',
      { b: 1, a: 'ñ' },
      { params: { q: 'x y' }, headers: { Accept: 'text/html', 'User-Agent': 'otro', Authorization: 'Bearer mío' } },
    );
    expect(data.headers).toMatchObject({
      accept: fixedHeaders.Accept,
      'content-type': fixedHeaders['Content-Type'],
      'user-agent': fixedHeaders['User-Agent'],
      authorization: 'Bearer header-token',
    });
    expect(data.body).toBe('{"b":1,"a":"ñ"}');
    expect(data.query).toBe('x y');
  });

  it('sends the login call without a token and hands its refusal back unchanged', async () => {
    await setToken('stored-token');
    await harness.control('reset');
    const refused = apiClient.post('auth/login-device', { email: 'ana@kirelda.test', password: 'mal' });
    await expect(refused).rejects.toMatchObject({
      response: { status: 401, data: { success: false, message: 'Email o contraseña incorrectos' } },
    });
    const seen = await harness.log();
    expect(seen).toEqual([{ method: 'POST', path: 'auth/login-device', authorization: null }]);
    expect(state.refreshes).toHaveLength(0);
    expect(await getToken()).toBe('stored-token');
  });

  it('answers and fails as axios does', async () => {
    await setToken('valid-token');
    await expect(apiClient.post('t/fail', { x: [1, 2] })).rejects.toMatchObject({
      name: 'AxiosError',
      message: 'Request failed with status code 500',
      code: 'ERR_BAD_RESPONSE',
      response: { status: 500, statusText: 'Internal Server Error', data: { message: 'falló', echo: { x: [1, 2] } } },
    });
    await expect(apiClient.get('t/slow', { timeout: 300 })).rejects.toMatchObject({
      message: 'timeout of 300ms exceeded',
      code: 'ECONNABORTED',
    });
    const bytes = await apiClient.post<ArrayBuffer>('t/headers', {}, { responseType: 'arraybuffer' });
    expect(bytes.data).toBeInstanceOf(ArrayBuffer);
    expect(JSON.parse(new TextDecoder().decode(bytes.data)).body).toBe('{}');
    const cancelled = new AbortController();
    const slow = apiClient.get('t/slow', { signal: cancelled.signal });
    setTimeout(() => cancelled.abort(), 100);
    await expect(slow).rejects.toMatchObject({ name: 'CanceledError' });
  });

  it('counts any answer to the probe as reachable', async () => {
    // The development server answers the probe with 404.
    expect(await isServerReachable()).toBe(true);
  });
});

describe('the reachability probe without a server', () => {
  it('answers false when nothing listens', async () => {
    const port = await new Promise<number>((done) => {
      const probe = createServer().listen(0, '127.0.0.1', () => {
        const address = probe.address();
        probe.close(() => done(typeof address === 'object' && address ? address.port : 0));
      });
    });
    const previousBus = process.env.DBUS_SESSION_BUS_ADDRESS;
    process.env.DBUS_SESSION_BUS_ADDRESS = 'disabled:';
    const host = await attachHeadlessHost({ serverOrigin: `http://127.0.0.1:${port}/` });
    try {
      expect(await isServerReachable()).toBe(false);
    } finally {
      await releaseHeadlessHost(host);
      if (previousBus === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
      else process.env.DBUS_SESSION_BUS_ADDRESS = previousBus;
    }
  });
});

describe('public paths', () => {
  it('are the addresses that contain a public fragment', () => {
    const cases: Array<[string | undefined | null, boolean]> = [
      ['auth/login-device', true],
      ['/api/login', true],
      ['v1/kir-share/info', false],
      ['admin/is-admin', false],
      ['', false],
      [undefined, false],
      [null, false],
    ];
    for (const [url, expected] of cases) expect(isPublicPath(url), String(url)).toBe(expected);
  });
});
