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
  /**
   * This computer as the host knows it (a digest of the system's machine id, never the id
   * itself); "" when the system gives none. Absent from a host that predates it.
   */
  machineId?: string;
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

/**
 * A large answer the host kept for a one-time fetch instead of sending it in the reply: "json"
 * (JSON text), "bytes" (a file's contents) or "rows" (a select's rows as a binary body, read by
 * ui/platform/sql.ts). The program's page fetches it from its own scheme;
 * the tests' headless host from its pipe. Either way the body arrives as a Response.
 */
export interface BulkAnswer {
  kind: string;
  fetch: () => Promise<Response>;
  /**
   * In the program, when the host sent the answer to the page's process as shared memory: its
   * bytes, once, as one ArrayBuffer (copied from that memory in one step), or null when it is gone.
   */
  take?: () => ArrayBuffer | null;
}

/** The key under which a transport hands over a bulk answer (never a key of a JSON value). */
export const BULK = Symbol.for('kir.bulk');

function bulkOf(value: unknown): BulkAnswer | null {
  if (typeof value !== 'object' || value === null) return null;
  const bulk = (value as { [BULK]?: BulkAnswer })[BULK];
  return bulk ?? null;
}

const BULK_GONE = 'la respuesta ya no está disponible';

// Reads a bulk answer: JSON text as its value, any other kind as a Uint8Array over the fetched
// buffer.
async function readBulk(bulk: BulkAnswer): Promise<unknown> {
  if (bulk.take) {
    const buffer = bulk.take();
    if (!buffer) throw BULK_GONE;
    if (bulk.kind !== 'json') return new Uint8Array(buffer);
    return JSON.parse(new TextDecoder().decode(buffer));
  }
  let response: Response;
  try {
    response = await bulk.fetch();
  } catch {
    throw BULK_GONE;
  }
  if (!response.ok) throw BULK_GONE;
  if (bulk.kind !== 'json') return new Uint8Array(await response.arrayBuffer());
  return response.json();
}

export async function post<T = unknown>(channel: string, payload: unknown): Promise<T> {
  const send = transport ?? (typeof window !== 'undefined' ? window.kirHost?.post : undefined);
  if (!send) throw 'el host no está disponible';
  const answer = await send(channel, payload);
  const bulk = bulkOf(answer);
  return (bulk ? await readBulk(bulk) : answer) as T;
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
