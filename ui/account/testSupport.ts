// Shared set-up of the account tests: the development server on loopback and the headless host
// whose HTTP bridge may reach it. The host runs with no session bus, so that no secret service is
// found: the token then lives in "auth.json", which the tests read, and a keyring of the person
// running the tests is never touched.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDevServer, type DevServer, type DevServerOptions } from '../../tools/devserver/server';
import { Store } from '../platform/store';
import { forgetCachedToken } from './authStore';
import { releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';

export interface LoggedRequest {
  method: string;
  path: string;
  authorization: string | null;
}

export interface AccountHarness {
  devServer: DevServer;
  host: HeadlessHost;
  /** Calls a test control of the development server ("refuse", "log", "reset"...). */
  control<T = unknown>(name: string, body?: unknown): Promise<T>;
  log(): Promise<LoggedRequest[]>;
  /** The keys of "auth.json" as the file holds them, in their order; {} when there is no file. */
  authFile(): Record<string, unknown>;
  /** Empties "auth.json". */
  clearAuth(): Promise<void>;
  stop(): Promise<void>;
}

export async function controlOf<T>(origin: string, name: string, body?: unknown): Promise<T> {
  const response = await fetch(`${origin}__test/${name}`, {
    method: body === undefined && name === 'log' ? 'GET' : 'POST',
    headers: { 'content-type': 'application/json' },
    body: body === undefined && name === 'log' ? undefined : JSON.stringify(body ?? {}),
  });
  return (await response.json()) as T;
}

export async function startAccountHarness(options: DevServerOptions = {}): Promise<AccountHarness> {
  const previousBus = process.env.DBUS_SESSION_BUS_ADDRESS;
  process.env.DBUS_SESSION_BUS_ADDRESS = 'disabled:';
  const devServer = await startDevServer(options);
  const host = await attachHeadlessHost({ serverOrigin: devServer.origin });
  const harness: AccountHarness = {
    devServer,
    host,
    control: (name, body) => controlOf(harness.devServer.origin, name, body),
    log: () => controlOf<LoggedRequest[]>(harness.devServer.origin, 'log'),
    authFile() {
      try {
        return JSON.parse(readFileSync(join(host.dataDir, 'auth.json'), 'utf8')) as Record<string, unknown>;
      } catch {
        return {};
      }
    },
    async clearAuth() {
      await (await Store.load('auth.json', { autoSave: true })).clear();
      forgetCachedToken();
    },
    async stop() {
      await releaseHeadlessHost(host);
      await harness.devServer.close();
      if (previousBus === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
      else process.env.DBUS_SESSION_BUS_ADDRESS = previousBus;
    },
  };
  return harness;
}

export const delay = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));
