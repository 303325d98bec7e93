// @vitest-environment jsdom
// The login form against the development server through the headless host.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { AxiosError } from 'axios';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleAccounts } from '../../tools/devserver/accounts';
import { initI18n } from '../i18n/setup';
import { LoginScreen, loginErrorText } from './LoginScreen';
import { delay, startAccountHarness, type AccountHarness } from './testSupport';

const ana = sampleAccounts[0];

function renderScreen() {
  const onLoginSuccess = vi.fn();
  render(<LoginScreen onLoginSuccess={onLoginSuccess} />);
  return {
    onLoginSuccess,
    email: screen.getByLabelText('Email') as HTMLInputElement,
    password: screen.getByLabelText('Contraseña') as HTMLInputElement,
    button: screen.getByRole('button') as HTMLButtonElement,
  };
}

describe('LoginScreen', () => {
  let harness: AccountHarness;
  const loginRequests = async () => (await harness.log()).filter((r) => r.path === 'auth/login-device').length;

  beforeAll(async () => {
    vi.stubGlobal('navigator', { language: 'es-AR', languages: ['es-AR'] });
    await initI18n();
    vi.unstubAllGlobals();
    harness = await startAccountHarness();
  });
  afterAll(async () => {
    await harness.stop();
  });
  beforeEach(async () => {
    await harness.control('reset');
    await harness.clearAuth();
  });
  afterEach(cleanup);

  it('asks for both fields before sending anything', async () => {
    const cases: Array<[string, string]> = [
      ['', ''],
      [ana.email, ''],
      ['', ana.password],
    ];
    for (const [email, password] of cases) {
      const view = renderScreen();
      fireEvent.change(view.email, { target: { value: email } });
      fireEvent.change(view.password, { target: { value: password } });
      fireEvent.click(view.button);
      expect(screen.getByRole('alert').textContent).toBe('Verifica las credenciales');
      cleanup();
    }
    expect(await loginRequests()).toBe(0);
  });

  it('sends one request for a double submit and is disabled while busy', async () => {
    // The answer is held back so that the busy state can be seen.
    let release = () => {};
    const held = new Promise<void>((done) => (release = done));
    harness.devServer.route(
      'POST auth/login-device',
      async () => {
        await held;
        return { status: 200, json: { success: true, token: 'tok-doble', user: ana.user } };
      },
      { public: true },
    );
    const view = renderScreen();
    fireEvent.change(view.email, { target: { value: ana.email } });
    fireEvent.change(view.password, { target: { value: ana.password } });
    fireEvent.click(view.button);
    fireEvent.click(view.button);
    fireEvent.keyDown(view.password, { key: 'Enter' });
    expect(view.button.disabled).toBe(true);
    expect(view.email.disabled).toBe(true);
    expect(view.password.disabled).toBe(true);
    expect(view.button.textContent).toBe('Iniciando...');
    await waitFor(async () => expect(await loginRequests()).toBe(1));
    release();
    await waitFor(() => expect(view.onLoginSuccess).toHaveBeenCalledTimes(1));
    expect(await loginRequests()).toBe(1);
    expect(harness.authFile().appToken).toBe('tok-doble');
    expect(view.button.textContent).toBe('Ingresar');
    // Put the real login back for the other cases.
    harness.devServer.route(
      'POST auth/login-device',
      () => ({ status: 200, json: { success: true, token: 'tok-real', user: ana.user } }),
      { public: true },
    );
  });

  it('submits on Enter in the password field only', async () => {
    const view = renderScreen();
    fireEvent.change(view.email, { target: { value: ana.email } });
    fireEvent.change(view.password, { target: { value: ana.password } });
    fireEvent.keyDown(view.email, { key: 'Enter' });
    await act(() => delay(150));
    expect(await loginRequests()).toBe(0);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(view.onLoginSuccess).not.toHaveBeenCalled();

    fireEvent.keyDown(view.password, { key: 'Enter' });
    await waitFor(() => expect(view.onLoginSuccess).toHaveBeenCalledTimes(1));
    expect(await loginRequests()).toBe(1);
  });

  it('shows why a login failed', async () => {
    const cases: Array<{ name: string; password?: string; status: number; body: unknown; shown: string }> = [
      {
        name: 'the server message of a refusal',
        status: 401,
        body: { success: false, message: 'Email o contraseña incorrectos' },
        shown: 'Email o contraseña incorrectos',
      },
      {
        name: 'a message beside success false',
        status: 200,
        body: { success: false, message: 'Cuenta vencida' },
        shown: 'Login fallido: success = false',
      },
      { name: 'success false', status: 200, body: { success: false }, shown: 'Login fallido: success = false' },
      { name: 'no token', status: 200, body: { success: true, token: '' }, shown: 'No token en la respuesta del servidor' },
      { name: 'a refusal without a message', status: 500, body: { error: 'x' }, shown: 'Request failed with status code 500' },
      {
        // Blanks are text: the request goes out, and the server's refusal is shown. (An e-mail
        // input drops surrounding blanks itself, so the password shows it.)
        name: 'a password of blanks',
        password: '   ',
        status: 422,
        body: { message: 'La contraseña no es válida' },
        shown: 'La contraseña no es válida',
      },
    ];
    for (const c of cases) {
      await harness.control('refuse', { path: 'auth/login-device', status: c.status, body: c.body });
      const view = renderScreen();
      fireEvent.change(view.email, { target: { value: ana.email } });
      fireEvent.change(view.password, { target: { value: c.password ?? ana.password } });
      fireEvent.click(view.button);
      await waitFor(() => expect(screen.getByRole('alert').textContent, c.name).toBe(c.shown));
      expect(view.button.disabled, c.name).toBe(false);
      expect(view.onLoginSuccess, c.name).not.toHaveBeenCalled();
      expect(harness.authFile(), c.name).toEqual({});
      cleanup();
    }
  });
});

describe('loginErrorText', () => {
  it('prefers the server message, then the failure text, then the fallback', () => {
    const refused = (data: unknown) =>
      new AxiosError('Request failed with status code 401', 'ERR_BAD_REQUEST', undefined, null, {
        status: 401,
        statusText: 'Unauthorized',
        data,
        headers: {},
        config: { headers: {} } as never,
      });
    const cases: Array<[string, unknown, string]> = [
      ['server message', refused({ message: 'Bloqueada' }), 'Bloqueada'],
      ['empty server message', refused({ message: '' }), 'Request failed with status code 401'],
      ['message not a text', refused({ message: 5 }), 'Request failed with status code 401'],
      ['body not JSON', refused('<html>'), 'Request failed with status code 401'],
      ['no answer', new AxiosError('Network Error', 'ERR_NETWORK'), 'Network Error'],
      ['own failure', new Error('No token en la respuesta del servidor'), 'No token en la respuesta del servidor'],
      ['failure without message', new Error(''), 'Error'],
      ['a host text', 'el host no está disponible', 'el host no está disponible'],
      ['nothing', undefined, 'Error'],
    ];
    for (const [name, error, expected] of cases) expect(loginErrorText(error, 'Error'), name).toBe(expected);
  });
});
