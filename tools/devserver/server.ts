// The development server: stands in for the program's server on a loopback address over plain
// HTTP, for the README's run command and for the tests. Routes live under "api/".
//
// Test controls (never part of the real server), under "__test/":
//   POST __test/refuse {path, status, times?, body?, html?}: the next `times` (default 1)
//        requests to api/<path> are answered with `status` (and `body` as JSON when given, or
//        the text `html` as an HTML page when given: a proxy's or a host's error page).
//   POST __test/slow {path, delayMs, times?}: the next `times` (default 1) requests to
//        api/<path> wait `delayMs` before they are handled as usual (a refusal included).
//   POST __test/cut {path, times?, after?}: the next `times` (default 1) requests to api/<path>
//        are handled as usual (an upload is stored), and their reply's connection drops after
//        `after` bytes (default 0) of its body: a reply lost on its way.
//   POST __test/expire-tokens: every token issued so far expires now.
//   GET  __test/log: the requests seen so far ({method, path, authorization}).
//   POST __test/reset: forgets refusals, tokens and the log.
//   POST __test/catalogue {variant}: see catalogueRoutes.ts.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { randomBytes } from 'node:crypto';
import { findAccount, sampleAccounts, type SampleAccount } from './accounts';
import { registerBackupRoutes } from './backupRoutes';
import { registerCatalogueRoutes } from './catalogueRoutes';
import { registerContentRoutes } from './contentRoutes';
import { registerShareRoutes } from './shareRoutes';

export interface DevServerOptions {
  /** Port on 127.0.0.1; 0 picks a free one. */
  port?: number;
  /** How long a token lives, in milliseconds (default 15 minutes). */
  tokenLifetimeMs?: number;
  /** The tokens issued so far; pass a stopped server's `tokens` to keep its logins valid. */
  tokens?: TokenStore;
}

export interface RequestContext {
  method: string;
  path: string; // below "api/", without the query
  query: URLSearchParams;
  headers: IncomingMessage['headers'];
  body: Buffer;
  json(): unknown;
  /** The account of a valid bearer token, if any. */
  account: SampleAccount | null;
  /** The values of a pattern route's "{name}" segments. */
  params: Record<string, string>;
}

export type RouteAnswer = {
  status: number;
  json?: unknown;
  body?: Buffer | string;
  headers?: Record<string, string>;
  /** Drops the connection after this many bytes of the body: a transfer cut short. */
  cutAfter?: number;
};
export type Route = (ctx: RequestContext) => RouteAnswer | Promise<RouteAnswer>;

export interface DevServer {
  origin: string; // "http://127.0.0.1:PORT/"
  port: number;
  server: Server;
  /**
   * Adds or replaces a route: "METHOD path" below "api/", e.g. "GET export/database". A segment
   * "{name}" matches any one segment, handed to the route as `params.name`.
   */
  route(key: string, handler: Route, options?: { public?: boolean }): void;
  /** Adds a test control "POST __test/<name>"; `reset` runs on "__test/reset". */
  control(name: string, control: TestControl): void;
  /** The tokens it issued (see DevServerOptions.tokens). */
  tokens: TokenStore;
  close(): Promise<void>;
}

export interface TestControl {
  handle(data: unknown): RouteAnswer | Promise<RouteAnswer>;
  reset?(): void;
}

export type TokenStore = Map<string, { account: SampleAccount; expiresAt: number }>;

interface Refusal {
  status: number;
  times: number;
  body?: unknown;
  html?: string;
}

interface Slowdown {
  delayMs: number;
  times: number;
}

interface Cut {
  after: number;
  times: number;
}

/** Takes one use of a per-path fault; answers it while uses are left. */
function takeOne<T extends { times: number }>(faults: Map<string, T>, path: string): T | null {
  const fault = faults.get(path);
  if (!fault || fault.times <= 0) return null;
  fault.times -= 1;
  if (fault.times === 0) faults.delete(path);
  return fault;
}

export async function startDevServer(options: DevServerOptions = {}): Promise<DevServer> {
  const lifetime = options.tokenLifetimeMs ?? 15 * 60 * 1000;
  const tokens: TokenStore = options.tokens ?? new Map();
  const refusals = new Map<string, Refusal>();
  const slowdowns = new Map<string, Slowdown>();
  const cuts = new Map<string, Cut>();
  const routes = new Map<string, { handler: Route; public: boolean }>();
  const controls = new Map<string, TestControl>();
  let log: Array<{ method: string; path: string; authorization: string | null }> = [];

  const issueToken = (account: SampleAccount) => {
    const token = randomBytes(24).toString('hex');
    tokens.set(token, { account, expiresAt: Date.now() + lifetime });
    return token;
  };
  const bearer = (headers: IncomingMessage['headers']) => {
    const value = headers.authorization ?? '';
    return value.startsWith('Bearer ') ? value.slice(7) : null;
  };

  const route = (key: string, handler: Route, opts: { public?: boolean } = {}) => {
    routes.set(key, { handler, public: opts.public ?? false });
  };

  route(
    'POST auth/login-device',
    (ctx) => {
      const body = (ctx.json() ?? {}) as Record<string, unknown>;
      const account = findAccount(body.email, body.password);
      if (!account) return { status: 401, json: { success: false, message: 'Email o contraseña incorrectos' } };
      return { status: 200, json: { success: true, token: issueToken(account), user: account.user } };
    },
    { public: true },
  );
  // The refresh takes the old token, even an expired one, and answers a new one.
  route(
    'POST refresh',
    (ctx) => {
      const old = bearer(ctx.headers);
      const entry = old ? tokens.get(old) : undefined;
      if (!entry) return { status: 401, json: { message: 'Token inválido' } };
      tokens.delete(old!);
      return { status: 200, json: { access_token: issueToken(entry.account) } };
    },
    { public: true },
  );
  // A route that needs a valid token, so that the refresh can be exercised.
  route('GET me', (ctx) => ({ status: 200, json: { user: ctx.account!.user } }));
  route('POST admin/is-admin', (ctx) => ({ status: 200, json: { is_admin: ctx.account!.admin } }));

  // The exact route first; else the first pattern route whose segments all match.
  const findRoute = (key: string) => {
    const exact = routes.get(key);
    if (exact) return { entry: exact, params: {} as Record<string, string> };
    const asked = key.split('/');
    for (const [pattern, entry] of routes) {
      if (!pattern.includes('{')) continue;
      const parts = pattern.split('/');
      if (parts.length !== asked.length) continue;
      const params: Record<string, string> = {};
      const matches = parts.every((part, i) => {
        const name = /^\{(\w+)\}$/.exec(part);
        if (!name) return part === asked[i];
        if (asked[i] === '') return false;
        params[name[1]] = decodeURIComponent(asked[i]);
        return true;
      });
      if (matches) return { entry, params };
    }
    return null;
  };

  const server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      handle(req, res, Buffer.concat(chunks)).catch((e) => {
        res.writeHead(500, { 'content-type': 'text/plain' });
        res.end(String(e));
      });
    });
  });

  async function handle(req: IncomingMessage, res: ServerResponse, body: Buffer) {
    const url = new URL(req.url ?? '/', 'http://localhost');
    const method = req.method ?? 'GET';
    const send = (answer: RouteAnswer) => {
      const headers: Record<string, string> = { ...(answer.headers ?? {}) };
      let payload: Buffer | string = answer.body ?? '';
      if (answer.json !== undefined) {
        headers['content-type'] ??= 'application/json';
        payload = JSON.stringify(answer.json);
      }
      res.writeHead(answer.status, headers);
      if (answer.cutAfter !== undefined) {
        const part = Buffer.from(payload).subarray(0, answer.cutAfter);
        res.write(part, () => res.destroy());
        return;
      }
      res.end(payload);
    };

    if (url.pathname.startsWith('/__test/')) {
      const control = url.pathname.slice('/__test/'.length);
      const data = body.length ? JSON.parse(body.toString()) : {};
      if (control === 'refuse') {
        refusals.set(String(data.path), {
          status: Number(data.status),
          times: Number(data.times ?? 1),
          body: data.body,
          html: typeof data.html === 'string' ? data.html : undefined,
        });
        return send({ status: 200, json: { ok: true } });
      }
      if (control === 'slow') {
        slowdowns.set(String(data.path), { delayMs: Number(data.delayMs ?? 0), times: Number(data.times ?? 1) });
        return send({ status: 200, json: { ok: true } });
      }
      if (control === 'cut') {
        cuts.set(String(data.path), { after: Math.max(0, Number(data.after ?? 0)), times: Number(data.times ?? 1) });
        return send({ status: 200, json: { ok: true } });
      }
      if (control === 'expire-tokens') {
        for (const entry of tokens.values()) entry.expiresAt = 0;
        return send({ status: 200, json: { ok: true } });
      }
      if (control === 'log') return send({ status: 200, json: log });
      if (control === 'reset') {
        refusals.clear();
        slowdowns.clear();
        cuts.clear();
        tokens.clear();
        log = [];
        for (const extra of controls.values()) extra.reset?.();
        return send({ status: 200, json: { ok: true } });
      }
      const extra = controls.get(control);
      if (extra) return send(await extra.handle(data));
      return send({ status: 404, json: { message: 'control desconocido' } });
    }

    if (url.pathname === '/api') return send({ status: 404, json: { message: 'Not Found' } });
    if (!url.pathname.startsWith('/api/')) return send({ status: 404, json: { message: 'Not Found' } });
    const path = url.pathname.slice('/api/'.length);
    log.push({ method, path, authorization: req.headers.authorization ?? null });

    const slowdown = takeOne(slowdowns, path);
    if (slowdown) await new Promise((done) => setTimeout(done, slowdown.delayMs));

    const refusal = takeOne(refusals, path);
    if (refusal) {
      if (refusal.html !== undefined) {
        return send({ status: refusal.status, body: refusal.html, headers: { 'content-type': 'text/html; charset=utf-8' } });
      }
      return send({ status: refusal.status, json: refusal.body ?? { message: `Rechazado (${refusal.status})` } });
    }

    const found = findRoute(`${method} ${path}`);
    if (!found) return send({ status: 404, json: { message: 'Not Found' } });
    const { entry, params } = found;
    const token = bearer(req.headers);
    const held = token ? tokens.get(token) : undefined;
    const account = held && held.expiresAt > Date.now() ? held.account : null;
    if (!entry.public && !account) return send({ status: 401, json: { message: 'Unauthenticated.' } });
    const ctx: RequestContext = {
      method,
      path,
      query: url.searchParams,
      headers: req.headers,
      body,
      json: () => (body.length ? JSON.parse(body.toString()) : null),
      account,
      params,
    };
    const answer = await entry.handler(ctx);
    const cut = takeOne(cuts, path);
    send(cut ? { ...answer, cutAfter: cut.after } : answer);
  }

  const control = (name: string, extra: TestControl) => {
    controls.set(name, extra);
  };
  registerCatalogueRoutes({ route, control });
  registerContentRoutes({ route, control });
  registerBackupRoutes({ route, control });
  registerShareRoutes({ route, control });

  await new Promise<void>((done) => server.listen(options.port ?? 0, '127.0.0.1', done));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    origin: `http://127.0.0.1:${port}/`,
    port,
    server,
    tokens,
    route,
    control,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

export { sampleAccounts };
