// The login store through the headless host: the token in "auth.json" when no secret service
// runs (said once in the log, never the token itself), and in a real keyring when one can be
// started for the test (gnome-keyring on a private session bus).
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { invoke } from '../platform/invoke';
import { setTransport } from '../platform/transport';
import { Store } from '../platform/store';
import { headlessBinary, releaseHeadlessHost, attachHeadlessHost, type HeadlessHost } from '../platform/testing/headlessHost';
import {
  clearToken,
  deleteAuthValue,
  forgetCachedToken,
  getAuthValue,
  getToken,
  resetFallbackNoticeForTests,
  setAuthValue,
  setToken,
} from './authStore';

const readAuthFile = (host: HeadlessHost): Record<string, unknown> => {
  const file = join(host.dataDir, 'auth.json');
  return existsSync(file) ? (JSON.parse(readFileSync(file, 'utf8')) as Record<string, unknown>) : {};
};

describe('the login store without a secret service', () => {
  let host: HeadlessHost;
  let previousBus: string | undefined;
  beforeAll(async () => {
    previousBus = process.env.DBUS_SESSION_BUS_ADDRESS;
    process.env.DBUS_SESSION_BUS_ADDRESS = 'disabled:';
    host = await attachHeadlessHost();
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
    if (previousBus === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
    else process.env.DBUS_SESSION_BUS_ADDRESS = previousBus;
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('keeps the token in an owner-only auth.json and says so once, without the token', async () => {
    resetFallbackNoticeForTests();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await getToken()).toBeNull();
    await setToken('t0ken-secreto');
    await setToken('t0ken-secreto-2');
    expect(await getToken()).toBe('t0ken-secreto-2');
    expect(await getAuthValue('appToken')).toBe('t0ken-secreto-2');

    expect(readAuthFile(host)).toEqual({ appToken: 't0ken-secreto-2' });
    expect(statSync(join(host.dataDir, 'auth.json')).mode & 0o777).toBe(0o600);

    const notices = warn.mock.calls.map((call) => call.map(String).join(' '));
    expect(notices).toHaveLength(1);
    expect(notices[0]).toMatch(/^\[auth\] .*auth\.json/);
    expect(notices[0]).toContain('almacén de secretos no disponible');
    expect(notices.join('\n')).not.toContain('t0ken');

    await clearToken();
    expect(await getToken()).toBeNull();
    expect(readAuthFile(host)).toEqual({});
    // Clearing again is harmless.
    await clearToken();
  });

  it('reads the stores once and keeps the token in memory, writing every change through', async () => {
    await setToken('t-inicial');
    forgetCachedToken();
    const commands: string[] = [];
    setTransport((channel, payload) => {
      const name = (payload as { cmd?: unknown; command?: unknown; name?: unknown } | null) ?? {};
      if (channel !== 'store') commands.push(String(name.cmd ?? name.command ?? name.name ?? channel));
      return host.post(channel, payload);
    });
    try {
      const reads = await Promise.all([getToken(), getToken(), getToken()]);
      expect(reads).toEqual(['t-inicial', 't-inicial', 't-inicial']);
      expect(commands.filter((c) => c === 'secret_get')).toHaveLength(1);
      await setToken('t-nuevo');
      expect(await getToken()).toBe('t-nuevo');
      await clearToken();
      expect(await getToken()).toBeNull();
      expect(commands.filter((c) => c === 'secret_get')).toHaveLength(1);
      // The stores stay the truth: read again, they agree with what was kept.
      await setToken('t-final');
      forgetCachedToken();
      expect(await getToken()).toBe('t-final');
      expect(readAuthFile(host)).toEqual({ appToken: 't-final' });
    } finally {
      setTransport(host.post);
      await clearToken();
    }
  });

  it('a read under way never brings back a token written or cleared meanwhile', async () => {
    await setToken('t-viejo');
    forgetCachedToken();
    const reading = getToken();
    await clearToken();
    await reading;
    expect(await getToken()).toBeNull();
    forgetCachedToken();
    expect(await getToken()).toBeNull();
  });

  it('reads, writes and deletes the account values', async () => {
    const cases: Array<{ key: string; value: string }> = [
      { key: 'userData', value: JSON.stringify({ id: 7, name: 'Ana' }) },
      { key: 'userId', value: '7' },
      { key: 'numeroFacilitador', value: '1041' },
      { key: 'accountType', value: 'free' },
    ];
    for (const { key, value } of cases) {
      expect(await getAuthValue(key), key).toBeNull();
      await setAuthValue(key, value);
      expect(await getAuthValue(key), key).toBe(value);
    }
    expect(readAuthFile(host)).toEqual(Object.fromEntries(cases.map((c) => [c.key, c.value])));
    // A value stored by an older version as a number still reads as text.
    await (await Store.load('auth.json', { autoSave: true })).set('numeroFacilitador', 1041);
    expect(await getAuthValue('numeroFacilitador')).toBe('1041');
    for (const { key } of cases) await deleteAuthValue(key);
    expect(readAuthFile(host)).toEqual({});
    // The token's key never lands beside them by another way than setToken's fallback.
    await setAuthValue('appToken', 'via-set');
    expect(await getToken()).toBe('via-set');
    await deleteAuthValue('appToken');
    expect(await getToken()).toBeNull();
  });
});

function findProgram(name: string): string | null {
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    if (folder && existsSync(join(folder, name))) return join(folder, name);
  }
  return null;
}

const keyringDaemon = findProgram('gnome-keyring-daemon');
const dbusRunSession = findProgram('dbus-run-session');

// Needs the Debian packages gnome-keyring and dbus-bin.
describe.skipIf(!keyringDaemon || !dbusRunSession)('the login store with a real keyring', () => {
  let host: HeadlessHost;
  let home: string;
  let previous: string | undefined;
  beforeAll(async () => {
    // The host starts inside a private session bus with a keyring daemon of its own, whose login
    // keyring is made and unlocked with a throwaway password in a temporary home.
    home = mkdtempSync(join(tmpdir(), 'kir-keyring-'));
    const wrapper = join(home, 'host-in-keyring.sh');
    const env = ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR']
      .map((name, i) => `${name}='${i === 0 ? home : join(home, name.toLowerCase())}'`)
      .join(' ');
    writeFileSync(
      wrapper,
      [
        '#!/bin/sh',
        `mkdir -p '${join(home, 'xdg_data_home')}' '${join(home, 'xdg_runtime_dir')}'`,
        `chmod 700 '${join(home, 'xdg_runtime_dir')}'`,
        `export ${env}`,
        'unset DBUS_SESSION_BUS_ADDRESS DISPLAY',
        `exec '${dbusRunSession}' -- /bin/sh -c 'printf %s kir-test | "$0" --unlock --components=secrets >/dev/null 2>&1 || exit 90; shift; exec "$@"' '${keyringDaemon}' x '${headlessBinary()}' "$@"`,
        '',
      ].join('\n'),
    );
    chmodSync(wrapper, 0o755);
    previous = process.env.KIR_HEADLESS;
    process.env.KIR_HEADLESS = wrapper;
    try {
      host = await attachHeadlessHost();
    } finally {
      if (previous === undefined) delete process.env.KIR_HEADLESS;
      else process.env.KIR_HEADLESS = previous;
    }
  });
  afterAll(async () => {
    await releaseHeadlessHost(host);
    rmSync(home, { recursive: true, force: true });
  });

  it('keeps the token out of auth.json and moves one left there by a run without a keyring', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    resetFallbackNoticeForTests();

    await setToken('en-el-llavero');
    expect(await invoke('secret_get', { key: 'appToken' })).toBe('en-el-llavero');
    expect(await getToken()).toBe('en-el-llavero');
    expect(readAuthFile(host)).not.toHaveProperty('appToken');

    // A token written in clear by an earlier run is still found, and leaves the file once the
    // next token goes into the keyring.
    await invoke('secret_delete', { key: 'appToken' });
    await (await Store.load('auth.json', { autoSave: true })).set('appToken', 'antiguo');
    forgetCachedToken(); // as at the start of a new run
    expect(await getToken()).toBe('antiguo');
    await setToken('nuevo');
    expect(readAuthFile(host)).not.toHaveProperty('appToken');
    expect(await getToken()).toBe('nuevo');

    await clearToken();
    expect(await getToken()).toBeNull();
    expect(await invoke('secret_get', { key: 'appToken' })).toBeNull();
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });
});
