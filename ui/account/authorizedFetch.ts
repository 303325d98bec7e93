// Requests to the server through the host's HTTP bridge that carry the login token: the calls that
// need a long connect time-out, raw bytes or a multipart body. They follow the API client's token
// rules: the bearer token on every address but the public ones, and an answer 401 or 421 renews
// the token through the one shared refresh and sends the request once more with the new token.
import { fetch as bridgeFetch, type HttpRequestInit, type HttpResponse } from '../platform/http';
import { getToken } from './authStore';
import { isPublicPath, needsRefresh, refreshTokenOnce } from './serverApi';

function withToken(init: HttpRequestInit, token: string | null): HttpRequestInit {
  const headers: Record<string, string> = {};
  for (const [name, value] of Object.entries(init.headers ?? {})) {
    if (name.toLowerCase() !== 'authorization') headers[name] = value;
  }
  if (token) headers.Authorization = `Bearer ${token}`;
  return { ...init, headers };
}

/**
 * Sends one request to the server with the stored token. When the server refuses the token (401
 * or 421), the token is renewed and the request sent again, once; its answer, whatever it is, is
 * the result. Fails with the refresh's failure when the token cannot be renewed (a token the
 * server refused is then gone), and as the bridge's `fetch` does when no answer comes.
 */
export async function authorizedFetch(url: string, init: HttpRequestInit = {}): Promise<HttpResponse> {
  if (isPublicPath(url)) return bridgeFetch(url, withToken(init, null));
  const first = await bridgeFetch(url, withToken(init, await getToken()));
  if (!needsRefresh(url, first.status)) return first;
  await first.cancel().catch(() => undefined);
  const token = await refreshTokenOnce();
  return bridgeFetch(url, withToken(init, token));
}
