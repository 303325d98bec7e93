// The API client: an axios instance on the API base whose bytes travel through the host's HTTP
// bridge. Its request step adds the bearer token and the fixed headers; its answer step renews
// an expired token once (single-flight: requests refused while a refresh runs wait for it) and
// sends the refused requests again. Also the reachability probe.
import axios, { type AxiosError, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios';
import { fetch as bridgeFetch } from '../platform/http';
import { clearToken, getToken, setToken } from './authStore';
import { bridgeAdapter } from './bridgeAdapter';
import { apiBase, getServerOrigin, probeAddress } from './serverConfig';
import { serverPaths } from './serverPaths';

declare module 'axios' {
  interface AxiosRequestConfig {
    /** Set on a request sent again after a token refresh: it never starts another one. */
    repeatedAfterRefresh?: boolean;
  }
}

/** Set on every request of the API client, replacing any value a caller set. */
export const fixedHeaders = Object.freeze({
  Accept: 'application/json, text/plain, */*',
  'Content-Type': 'application/json',
  'User-Agent':
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36',
});

/** Fragments of the addresses that are sent without a token and never start a refresh. */
export const publicPaths: readonly string[] = Object.freeze(['auth/login-device', 'login']);

/** True when the request's address contains one of the public fragments. */
export function isPublicPath(url: string | null | undefined): boolean {
  if (!url) return false;
  return publicPaths.some((fragment) => url.includes(fragment));
}

export const noTokenToRefresh = 'No token to refresh';
export const noTokenInRefreshResponse = 'No token in refresh response';

export const apiClient = axios.create({ adapter: bridgeAdapter });

// The refresh goes through a bare client: none of the steps below, so it is never refreshed.
const plainClient = axios.create({ adapter: bridgeAdapter });

apiClient.interceptors.request.use(async (config) => {
  config.baseURL ||= await apiBase();
  if (isPublicPath(config.url)) {
    config.headers.delete('Authorization');
  } else {
    const token = await getToken();
    if (token) config.headers.set('Authorization', `Bearer ${token}`);
  }
  for (const [name, value] of Object.entries(fixedHeaders)) config.headers.set(name, value);
  return config;
});

// ---------------------------------------------------------------------------------------------
// Token refresh, one at a time for the whole program

// The refresh under way, shared by every request refused while it runs (API client and HTTP
// bridge alike). Awaiting callers resume in the order they came, after the new token is stored.
let pendingRefresh: Promise<string> | null = null;

async function refreshToken(): Promise<string> {
  const old = await getToken();
  if (!old) throw new Error(noTokenToRefresh);
  const address = (await getServerOrigin()) + 'api/' + serverPaths.refresh.path;
  let answer: AxiosResponse<unknown>;
  try {
    answer = await plainClient.post<unknown>(
      address,
      {},
      {
        headers: {
          Authorization: `Bearer ${old}`,
          Accept: 'application/json',
          'Content-Type': 'application/json',
        },
      },
    );
  } catch (failure) {
    const refused = axios.isAxiosError(failure) ? (failure as AxiosError).response?.status : undefined;
    if (refused === 401 || refused === 403) {
      await clearToken().catch((e: unknown) => {
        console.error('[api] No se pudo borrar el token rechazado:', e);
      });
    }
    throw failure;
  }
  const body = answer.data as { access_token?: unknown } | null;
  const token = body && typeof body === 'object' ? body.access_token : undefined;
  if (typeof token !== 'string' || token === '') throw new Error(noTokenInRefreshResponse);
  await setToken(token);
  return token;
}

/** True while a token refresh runs. */
export function isRefreshing(): boolean {
  return pendingRefresh !== null;
}

/**
 * Renews the token: starts the one refresh, or joins the one under way. Answers the new token
 * (already stored); fails with the refresh's failure, after which a token that the server refused
 * (401 or 403) is gone.
 */
export function refreshTokenOnce(): Promise<string> {
  if (!pendingRefresh) {
    pendingRefresh = refreshToken().finally(() => {
      pendingRefresh = null;
    });
  }
  return pendingRefresh;
}

/** Whether a refused answer of a request to this address asks for a token refresh. */
export function needsRefresh(url: string, status: number | undefined): boolean {
  if (isPublicPath(url) || url.includes('/refresh')) return false;
  return status === 401 || status === 421;
}

function sendAgain(config: InternalAxiosRequestConfig, token: string): Promise<AxiosResponse> {
  config.headers.set('Authorization', `Bearer ${token}`);
  return apiClient.request(config);
}

async function onFailure(error: unknown): Promise<AxiosResponse> {
  if (!axios.isAxiosError(error) || !error.config) throw error;
  const config = error.config;
  if (!needsRefresh(config.url ?? '', error.response?.status) || config.repeatedAfterRefresh) throw error;
  // A request that joins a refresh under way is not marked: refused again, it may start a
  // refresh of its own. The one that starts it is sent again once, and only once.
  if (!isRefreshing()) config.repeatedAfterRefresh = true;
  return sendAgain(config, await refreshTokenOnce());
}

apiClient.interceptors.response.use((response) => response, onFailure);

// ---------------------------------------------------------------------------------------------
// Reachability

/**
 * True when the server answers the probe at all, whatever the status (also 404 or 500); false
 * when it cannot be reached within the connect time-out. Never fails.
 */
export async function isServerReachable(): Promise<boolean> {
  try {
    const response = await bridgeFetch(await probeAddress(), {
      method: serverPaths.probe.method,
      connectTimeout: serverPaths.probe.connectTimeout,
    });
    await response.cancel().catch(() => undefined);
    return true;
  } catch {
    return false;
  }
}
