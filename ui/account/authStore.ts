// The login store: the key-value file "auth.json" of the data folder (opened by name with
// automatic saving on every access) holds the account data written at login. The bearer token
// `appToken` is a secret: it is kept in the system's secret store when one runs; where none
// runs it falls back to "auth.json", which the store bridge writes readable by the owner only,
// and the log says so once. The token itself is never logged.
import { invoke } from '../platform/invoke';
import { Store } from '../platform/store';

export const authStoreFile = 'auth.json';
export const tokenKey = 'appToken';

/** The keys written at login, besides the token. */
export type AuthKey = 'userData' | 'userId' | 'numeroFacilitador' | 'accountType';

const openAuthStore = () => Store.load(authStoreFile, { autoSave: true });

let fallbackReported = false;

function reportFallback(reason: unknown): void {
  if (fallbackReported) return;
  fallbackReported = true;
  console.warn(
    `[auth] Sin almacén de secretos del sistema (${String(reason)}); el token de sesión se guarda en ` +
      `${authStoreFile}, legible solo por el usuario`,
  );
}

// The token as last read or written in this run. The secret store answers slowly at times (it may
// have to start or unlock), so it is read once and then kept here; every write goes through to the
// store, which stays the truth at the next start. `tokenWrites` tells a read that a write came
// while it was under way, so that its older answer is not kept.
let cachedToken: string | null | undefined;
let pendingRead: Promise<string | null> | null = null;
let tokenWrites = 0;

// A read that overlapped a write, at its start or its end, keeps nothing.
function keepWritten(token: string | null): void {
  tokenWrites++;
  cachedToken = token;
}

async function readStoredToken(): Promise<string | null> {
  try {
    const secret = await invoke<string | null>('secret_get', { key: tokenKey });
    if (typeof secret === 'string' && secret !== '') return secret;
  } catch (reason) {
    reportFallback(reason);
  }
  const stored = await (await openAuthStore()).get<unknown>(tokenKey);
  return typeof stored === 'string' && stored !== '' ? stored : null;
}

/** The stored token, or null. The secret store is asked first, then "auth.json". */
export async function getToken(): Promise<string | null> {
  if (cachedToken !== undefined) return cachedToken;
  if (!pendingRead) {
    const writesBefore = tokenWrites;
    pendingRead = readStoredToken()
      .then((token) => {
        if (tokenWrites === writesBefore) cachedToken = token;
        return token;
      })
      .finally(() => {
        pendingRead = null;
      });
  }
  const token = await pendingRead;
  // A write that came meanwhile knows better than the read.
  return cachedToken !== undefined ? cachedToken : token;
}

/**
 * Stores the token: in the secret store, removing any copy left in "auth.json" by an earlier run
 * without one; or, when no secret store can be used, in "auth.json".
 */
export async function setToken(token: string): Promise<void> {
  tokenWrites++;
  cachedToken = undefined;
  try {
    await invoke('secret_set', { key: tokenKey, value: token });
  } catch (reason) {
    reportFallback(reason);
    await (await openAuthStore()).set(tokenKey, token);
    keepWritten(token);
    return;
  }
  await (await openAuthStore()).delete(tokenKey);
  keepWritten(token);
}

/** Deletes the token from both places. */
export async function clearToken(): Promise<void> {
  tokenWrites++;
  cachedToken = undefined;
  try {
    await invoke('secret_delete', { key: tokenKey });
  } catch (reason) {
    reportFallback(reason);
  }
  await (await openAuthStore()).delete(tokenKey);
  keepWritten(null);
}

function asText(value: unknown): string | null {
  if (value === undefined || value === null) return null;
  return typeof value === 'string' ? value : JSON.stringify(value);
}

/**
 * The stored text of `key`, or null. The token's key goes to getToken, so that it is read
 * wherever it is kept.
 */
export async function getAuthValue(key: string): Promise<string | null> {
  if (key === tokenKey) return getToken();
  return asText(await (await openAuthStore()).get<unknown>(key));
}

/** Stores a text under `key`; the token's key goes to setToken and never lands in clear. */
export async function setAuthValue(key: string, value: string): Promise<void> {
  if (key === tokenKey) return setToken(value);
  await (await openAuthStore()).set(key, value);
}

/** Deletes `key`; the token's key goes to clearToken. */
export async function deleteAuthValue(key: string): Promise<void> {
  if (key === tokenKey) return clearToken();
  await (await openAuthStore()).delete(key);
}

/** Lets a test see the one-time fallback notice again. */
export function resetFallbackNoticeForTests(): void {
  fallbackReported = false;
}

/**
 * Forgets the token kept in memory, so that the next getToken reads the stores again: for tests
 * that change the stores behind the program's back, and after the stores were reloaded.
 */
export function forgetCachedToken(): void {
  tokenWrites++;
  cachedToken = undefined;
}
