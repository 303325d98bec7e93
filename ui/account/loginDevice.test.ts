// The login against the development server through the headless host: what each answer leaves
// in the login store.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { sampleAccounts } from '../../tools/devserver/accounts';
import { getToken, setAuthValue, setToken } from './authStore';
import { deviceDescription, loginDevice, loginRefused, loginWithoutToken, loginWithoutUser } from './loginDevice';
import { startAccountHarness, type AccountHarness } from './testSupport';

const ana = sampleAccounts[0];
const carla = sampleAccounts[2];

describe('loginDevice', () => {
  let harness: AccountHarness;
  beforeAll(async () => {
    harness = await startAccountHarness();
  });
  afterAll(async () => {
    await harness.stop();
  });
  beforeEach(async () => {
    await harness.control('reset');
    await harness.clearAuth();
  });

  it('stores the account and then the token', async () => {
    interface Case {
      name: string;
      account: { email: string; password: string };
      answer?: unknown; // a crafted answer of the server instead of the real login
      stored: Record<string, string>;
    }
    const cases: Case[] = [
      {
        name: 'a full account',
        account: ana,
        stored: {
          userData: JSON.stringify(ana.user),
          userId: '7',
          numeroFacilitador: '1041',
          accountType: 'premium',
        },
      },
      {
        name: 'without id_usuario and account_type: "0" and "free"',
        account: carla,
        stored: {
          userData: JSON.stringify(carla.user),
          userId: '9',
          numeroFacilitador: '0',
          accountType: 'free',
        },
      },
      {
        name: 'id_usuario null counts as absent',
        account: { email: 'x@kirelda.test', password: 'y' },
        answer: { success: true, token: 'tok-null', user: { id: 3, id_usuario: null, account_type: 'basic' } },
        stored: {
          userData: '{"id":3,"id_usuario":null,"account_type":"basic"}',
          userId: '3',
          numeroFacilitador: '0',
          accountType: 'basic',
        },
      },
    ];
    for (const c of cases) {
      await harness.clearAuth();
      if (c.answer !== undefined) {
        await harness.control('refuse', { path: 'auth/login-device', status: 200, body: c.answer });
      }
      const answer = await loginDevice({ email: c.account.email, password: c.account.password });
      expect(answer.success, c.name).toBe(true);
      const token = answer.token as string;
      expect(token, c.name).toMatch(/.+/);
      // The file keeps the order of writing: the token came last.
      const file = harness.authFile();
      expect(Object.keys(file), c.name).toEqual([
        'userData',
        'userId',
        'numeroFacilitador',
        'accountType',
        'appToken',
      ]);
      expect(file, c.name).toEqual({ ...c.stored, appToken: token });
      expect(await getToken(), c.name).toBe(token);
    }
  });

  it('leaves the store as it was when the answer is refused or incomplete', async () => {
    const cases: Array<{ name: string; status?: number; answer: unknown; error: unknown }> = [
      { name: 'success false', answer: { success: false, token: 'x', user: {} }, error: new Error(loginRefused) },
      { name: 'success not exactly true', answer: { success: 'true', token: 'x', user: {} }, error: new Error(loginRefused) },
      { name: 'no body at all', answer: 'texto', error: new Error(loginRefused) },
      { name: 'empty token', answer: { success: true, token: '', user: { id: 1 } }, error: new Error(loginWithoutToken) },
      { name: 'missing token', answer: { success: true, user: { id: 1 } }, error: new Error(loginWithoutToken) },
      // Without a user a token must not be stored on its own.
      { name: 'missing user', answer: { success: true, token: 'solo-token' }, error: new Error(loginWithoutUser) },
      {
        name: 'refused with a message',
        status: 401,
        answer: { success: false, message: 'Cuenta bloqueada' },
        error: expect.objectContaining({ response: expect.objectContaining({ status: 401, data: { success: false, message: 'Cuenta bloqueada' } }) }),
      },
    ];
    for (const c of cases) {
      await harness.clearAuth();
      await setAuthValue('userId', 'anterior');
      await setToken('token-anterior');
      const before = harness.authFile();
      await harness.control('refuse', { path: 'auth/login-device', status: c.status ?? 200, body: c.answer });
      await expect(loginDevice({ email: ana.email, password: ana.password }), c.name).rejects.toEqual(c.error);
      expect(harness.authFile(), c.name).toEqual(before);
    }
  });

  it('sends the credentials as typed with the fixed device description, in order and without a token', async () => {
    let seen: { body: string; authorization: string | undefined } | null = null;
    await setToken('token-de-antes');
    harness.devServer.route(
      'POST auth/login-device',
      (ctx) => {
        seen = { body: ctx.body.toString(), authorization: ctx.headers.authorization };
        return { status: 200, json: { success: true, token: 't', user: { id: 1 } } };
      },
      { public: true },
    );
    await loginDevice({ email: '  Ana@Kirelda.test ', password: ' pä ss ' });
    expect(seen).toEqual({
      body: JSON.stringify({ email: '  Ana@Kirelda.test ', password: ' pä ss ', ...deviceDescription }),
      authorization: undefined,
    });
    expect(Object.keys(JSON.parse(seen!.body))).toEqual([
      'email',
      'password',
      'device_id',
      'device_name',
      'device_type',
      'platform',
      'app_version',
      'device_manufacturer',
      'device_model',
      'os_version',
    ]);
  });
});
