// The one place that knows how messages reach the host. In the program the host puts
// `window.kirHost` into the page; the interface tests set a transport of their own that talks to
// the headless host. Every answer is a value, or a rejection whose reason is a plain string.

export type Transport = (channel: string, payload: unknown) => Promise<unknown>;

interface KirHost {
  post: Transport;
  config: HostConfig;
}

/** The compiled-in settings the host hands to the interface. */
export interface HostConfig {
  productName: string;
  version: string;
  identifier: string;
  serverOrigin: string;
  appDataDir: string;
  separator: string;
}

declare global {
  interface Window {
    kirHost?: KirHost;
  }
}

let transport: Transport | null = null;

/** Used by the tests to talk to the headless host. */
export function setTransport(next: Transport | null): void {
  transport = next;
}

export function post<T = unknown>(channel: string, payload: unknown): Promise<T> {
  const send = transport ?? (typeof window !== 'undefined' ? window.kirHost?.post : undefined);
  if (!send) return Promise.reject('el host no está disponible');
  return send(channel, payload) as Promise<T>;
}

let configPromise: Promise<HostConfig> | null = null;

/** The host's settings: from the page's host object, or asked on the "app" channel. */
export function hostConfig(): Promise<HostConfig> {
  if (!transport && typeof window !== 'undefined' && window.kirHost) {
    return Promise.resolve(window.kirHost.config);
  }
  configPromise ??= post<HostConfig>('app', { op: 'config' }).catch((e) => {
    configPromise = null;
    throw e;
  });
  return configPromise;
}

/** Forgets the cached settings (tests that switch hosts). */
export function resetHostConfig(): void {
  configPromise = null;
}
