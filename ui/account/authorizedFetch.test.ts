// Calls through the HTTP bridge that carry the token, against the development server's real
// tokens (issued at login, expired on demand, renewed by "refresh"), through the headless host.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import axios from 'axios';
import { apiAddress } from './serverConfig';
import { getToken, setToken } from './authStore';
import { authorizedFetch } from './authorizedFetch';
import { startAccountHarness, type AccountHarness } from './testSupport';

describe('calls through the HTTP bridge with the token', () => {
  let harness: AccountHarness;
  beforeAll(async () => {
    harness = await startAccountHarness();
  });
  afterAll(() => harness.stop());

  const logIn = async (): Promise<string> => {
    const answer = await fetch(`${harness.devServer.origin}api/auth/login-device`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'ana@kirelda.test', password: 'kirelda' }),
    });
    const { token } = (await answer.json()) as { token: string };
    await setToken(token);
    return token;
  };
  const requestsTo = async (path: string) => (await harness.log()).filter((e) => e.path === path);

  beforeEach(async () => {
    await harness.clearAuth();
    await harness.control('reset');
  });

  it('renews an expired token once for calls refused together, and sends each again with the new one', async () => {
    const old = await logIn();
    await harness.control('expire-tokens');
    const me = await apiAddress('me');
    const answers = await Promise.all([authorizedFetch(me), authorizedFetch(me), authorizedFetch(me)]);
    expect(answers.map((a) => a.status)).toEqual([200, 200, 200]);
    for (const a of answers) expect(await a.json()).toMatchObject({ user: { name: 'Ana Morales' } });

    const renewed = await getToken();
    expect(renewed).not.toBe(old);
    expect(harness.authFile().appToken).toBe(renewed);
    expect(await requestsTo('refresh')).toEqual([{ method: 'POST', path: 'refresh', authorization: `Bearer ${old}` }]);
    const calls = (await requestsTo('me')).map((e) => e.authorization);
    expect(calls).toEqual([...Array(3).fill(`Bearer ${old}`), ...Array(3).fill(`Bearer ${renewed}`)]);
  });

  it('a refresh the server refuses deletes the token, and the call fails with the refresh failure', async () => {
    for (const status of [401, 403]) {
      await harness.clearAuth();
      await harness.control('reset');
      await logIn();
      await harness.control('expire-tokens');
      await harness.control('refuse', { path: 'refresh', status });
      const failure = await authorizedFetch(await apiAddress('me')).then(
        () => null,
        (e: unknown) => e,
      );
      expect(axios.isAxiosError(failure) && failure.response?.status, `refresh ${status}`).toBe(status);
      expect(await getToken(), `refresh ${status}`).toBeNull();
      expect(harness.authFile(), `refresh ${status}`).not.toHaveProperty('appToken');
    }
  });

  it('a refresh that fails otherwise keeps the token', async () => {
    const token = await logIn();
    await harness.control('expire-tokens');
    await harness.control('refuse', { path: 'refresh', status: 500 });
    await expect(authorizedFetch(await apiAddress('me'))).rejects.toMatchObject({ response: { status: 500 } });
    expect(await getToken()).toBe(token);
  });

  it('sends a call again once only, and public calls without the token and without a refresh', async () => {
    const token = await logIn();
    await harness.control('refuse', { path: 'me', status: 421, times: 2 });
    const refusedTwice = await authorizedFetch(await apiAddress('me'));
    expect(refusedTwice.status).toBe(421);
    expect(await requestsTo('refresh')).toHaveLength(1);
    expect(await requestsTo('me')).toHaveLength(2);

    await harness.control('reset');
    await setToken(token);
    await harness.control('refuse', { path: 'me', status: 403 });
    expect((await authorizedFetch(await apiAddress('me'))).status).toBe(403);

    const login = await authorizedFetch(await apiAddress('auth/login-device'), {
      method: 'POST',
      headers: { Authorization: 'Bearer caller-set' },
      body: { kind: 'json', value: { email: 'ana@kirelda.test', password: 'mal' } },
    });
    expect(login.status).toBe(401);
    expect(await requestsTo('auth/login-device')).toEqual([
      { method: 'POST', path: 'auth/login-device', authorization: null },
    ]);
    expect(await requestsTo('refresh')).toHaveLength(0);
  });
});
