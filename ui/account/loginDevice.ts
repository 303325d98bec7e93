// The account login: the credentials travel with a fixed description of the device; a
// successful answer is stored in the login store.
import { setAuthValue, setToken } from './authStore';
import { apiClient } from './serverApi';
import { serverPaths } from './serverPaths';

export interface LoginCredentials {
  email: string;
  password: string;
}

/** The same on every login and every computer. */
export const deviceDescription = Object.freeze({
  device_id: 'desktop-windows',
  device_name: 'KireldaMusica Desktop',
  device_type: 'tablet',
  platform: 'android',
  app_version: '1.0.0',
  device_manufacturer: 'PC',
  device_model: 'Desktop',
  os_version: 'Windows',
});

export interface LoginUser {
  id?: number | string;
  id_usuario?: number | string | null;
  name?: string;
  account_type?: string;
  idioma?: string;
  [field: string]: unknown;
}

export interface LoginAnswer {
  success?: unknown;
  token?: unknown;
  user?: unknown;
  [field: string]: unknown;
}

export const loginRefused = 'Login fallido: success = false';
export const loginWithoutToken = 'No token en la respuesta del servidor';
export const loginWithoutUser = 'No hay datos de usuario en la respuesta del servidor';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Sends the login request and stores the answer. The whole answer is checked before anything is
 * stored, and the token is stored last: a login that fails half-way never leaves a token behind
 * without the account data that goes with it. Answers the server's body.
 */
export async function loginDevice({ email, password }: LoginCredentials): Promise<LoginAnswer> {
  const { data } = await apiClient.post<LoginAnswer>(serverPaths.loginDevice.path, {
    email,
    password,
    ...deviceDescription,
  });
  const answer: LoginAnswer = isRecord(data) ? data : {};
  if (answer.success !== true) throw new Error(loginRefused);
  if (typeof answer.token !== 'string' || answer.token === '') throw new Error(loginWithoutToken);
  if (!isRecord(answer.user)) throw new Error(loginWithoutUser);

  const token = answer.token;
  const user = answer.user as LoginUser;
  await setAuthValue('userData', JSON.stringify(user));
  await setAuthValue('userId', user.id === undefined || user.id === null ? '' : String(user.id));
  await setAuthValue(
    'numeroFacilitador',
    user.id_usuario === undefined || user.id_usuario === null ? '0' : String(user.id_usuario),
  );
  await setAuthValue(
    'accountType',
    user.account_type === undefined || user.account_type === null ? 'free' : String(user.account_type),
  );
  await setToken(token);
  return answer;
}
