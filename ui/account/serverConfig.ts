// The server's address: the origin is a compiled-in setting the host hands to the interface
// (HTTPS, or a loopback origin over plain HTTP in development); the API lives under "api/".
import { hostConfig } from '../platform/transport';

/** The server's origin with its trailing slash, e.g. "https://servidor.example/". */
export async function getServerOrigin(): Promise<string> {
  const { serverOrigin } = await hostConfig();
  return serverOrigin.endsWith('/') ? serverOrigin : serverOrigin + '/';
}

/** The API base: the origin followed by "api/". Every server path is relative to it. */
export async function apiBase(): Promise<string> {
  return (await getServerOrigin()) + 'api/';
}

/** The reachability probe: the API base without its trailing slash. */
export async function probeAddress(): Promise<string> {
  return (await getServerOrigin()) + 'api';
}

/** The full address of a path relative to the API base, for calls through the HTTP bridge. */
export async function apiAddress(path: string): Promise<string> {
  return (await apiBase()) + path.replace(/^\/+/, '');
}
