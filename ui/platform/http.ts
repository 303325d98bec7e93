// The host's HTTP bridge: requests to the server origin with connect time-outs, bodies of raw
// bytes and multipart uploads. `fetch` answers once the status and headers have arrived; the body
// is then read from the host in chunks (base64 on the channel), as a whole or as it arrives.
import { base64ToBytes as decodeBase64, bytesToBase64 as encodeBase64 } from './base64';
import { post } from './transport';

export type MultipartPart =
  | { name: string; value: string }
  | { name: string; filePath: string; filename?: string; contentType?: string }
  | { name: string; bytes: Uint8Array; filename: string; contentType?: string };

export interface HttpRequestInit {
  method?: string;
  headers?: Record<string, string>;
  body?:
    | { kind: 'json'; value: unknown }
    | { kind: 'text'; text: string }
    | { kind: 'bytes'; bytes: Uint8Array }
    | { kind: 'multipart'; parts: MultipartPart[] };
  /** Milliseconds to wait for the connection (name lookup, TCP and TLS). */
  connectTimeout?: number;
  /** Milliseconds for the whole exchange, body included. */
  timeout?: number;
  /**
   * The most body bytes the answer may bring; past it the reading of the body fails with the
   * host's text ("la respuesta pasa del límite ..."). No limit when not given.
   */
  maxBodyBytes?: number;
}

export interface HttpResponse {
  status: number;
  statusText: string;
  ok: boolean;
  /** The address that answered, after the redirects followed. */
  url: string;
  /** Header names in lower case. */
  headers: Record<string, string>;
  bytes(): Promise<Uint8Array>;
  arrayBuffer(): Promise<ArrayBuffer>;
  text(): Promise<string>;
  json<T = unknown>(): Promise<T>;
  /** Stops the transfer; the rest of the body is dropped. */
  cancel(): Promise<void>;
}

interface FetchHead {
  rid: number;
  status: number;
  statusText: string;
  ok: boolean;
  url: string;
  headers: Record<string, string>;
}

interface BodyChunk {
  data: string;
  done: boolean;
}

export { decodeBase64, encodeBase64 };

// ---------------------------------------------------------------------------------------------
// Requests

function hasHeader(headers: Record<string, string> | undefined, name: string): boolean {
  const lower = name.toLowerCase();
  return Object.keys(headers ?? {}).some((key) => key.toLowerCase() === lower);
}

function wireBody(body: HttpRequestInit['body']): unknown {
  if (!body) return undefined;
  switch (body.kind) {
    case 'json':
      // Serialised here so that the server receives the object's keys in their own order.
      return { kind: 'text', text: JSON.stringify(body.value) ?? 'null' };
    case 'text':
      return { kind: 'text', text: body.text };
    case 'bytes':
      return { kind: 'bytes', base64: encodeBase64(body.bytes) };
    case 'multipart':
      return {
        kind: 'multipart',
        parts: body.parts.map((part) => {
          if ('bytes' in part) {
            const { bytes, ...rest } = part;
            return { ...rest, base64: encodeBase64(bytes) };
          }
          return part;
        }),
      };
  }
}

function wireHeaders(init: HttpRequestInit): Record<string, string> | undefined {
  if (init.body?.kind !== 'json' || hasHeader(init.headers, 'content-type')) return init.headers;
  return { ...init.headers, 'Content-Type': 'application/json' };
}

// ---------------------------------------------------------------------------------------------
// Responses

interface BodyState {
  rid: number;
  used: boolean; // a reader was started
  ended: boolean; // the host has forgotten the request
}

const bodies = new WeakMap<HttpResponse, BodyState>();

// A response dropped without reading or cancelling its body would keep its transfer in the host
// until the program ends: cancel it when the response is collected.
const abandoned =
  typeof FinalizationRegistry === 'undefined'
    ? null
    : new FinalizationRegistry<number>((rid) => {
        post('http', { op: 'cancel_body', rid }).catch(() => undefined);
      });

const bodyUsed = 'el cuerpo de la respuesta ya se leyó';

async function* readChunks(response: HttpResponse, state: BodyState): AsyncGenerator<Uint8Array> {
  if (state.used) throw new Error(bodyUsed);
  state.used = true;
  try {
    while (!state.ended) {
      const chunk = await post<BodyChunk>('http', { op: 'read_body', rid: state.rid });
      if (chunk.done) state.ended = true;
      if (chunk.data.length > 0) yield decodeBase64(chunk.data);
    }
  } catch (e) {
    state.ended = true; // a failed read has already ended the request in the host
    throw e;
  } finally {
    abandoned?.unregister(response);
    if (!state.ended) {
      // The reader stopped early (a break out of the loop): drop the rest.
      state.ended = true;
      await post('http', { op: 'cancel_body', rid: state.rid });
    }
  }
}

/** The body as it arrives, chunk by chunk. A body can be read once. */
export function bodyChunks(response: HttpResponse): AsyncIterable<Uint8Array> {
  const state = bodies.get(response);
  if (!state) throw new Error('no es una respuesta del puente HTTP');
  return readChunks(response, state);
}

function concat(chunks: Uint8Array[]): Uint8Array {
  if (chunks.length === 1) return chunks[0];
  let total = 0;
  for (const c of chunks) total += c.length;
  const out = new Uint8Array(total);
  let offset = 0;
  for (const c of chunks) {
    out.set(c, offset);
    offset += c.length;
  }
  return out;
}

function makeResponse(head: FetchHead): HttpResponse {
  const state: BodyState = { rid: head.rid, used: false, ended: false };
  const bytes = async (): Promise<Uint8Array> => {
    const chunks: Uint8Array[] = [];
    for await (const chunk of bodyChunks(response)) chunks.push(chunk);
    return chunks.length === 0 ? new Uint8Array(0) : concat(chunks);
  };
  const text = async (): Promise<string> => new TextDecoder().decode(await bytes());
  const response: HttpResponse = {
    status: head.status,
    statusText: head.statusText,
    ok: head.ok,
    url: head.url,
    headers: head.headers,
    bytes,
    async arrayBuffer() {
      const b = await bytes();
      return b.byteOffset === 0 && b.byteLength === b.buffer.byteLength
        ? (b.buffer as ArrayBuffer)
        : (b.slice().buffer as ArrayBuffer);
    },
    text,
    async json<T = unknown>() {
      return JSON.parse(await text()) as T;
    },
    async cancel() {
      state.used = true;
      if (state.ended) return;
      state.ended = true;
      abandoned?.unregister(response);
      await post('http', { op: 'cancel_body', rid: state.rid });
    },
  };
  bodies.set(response, state);
  abandoned?.register(response, head.rid, response);
  return response;
}

/**
 * Sends one request through the host. Only addresses of the server origin are allowed; any
 * other is refused with the host's text. Rejects with libcurl's text when the server cannot be
 * reached, the TLS check fails or a time-out passes before the headers arrive.
 */
export async function fetch(url: string, init: HttpRequestInit = {}): Promise<HttpResponse> {
  const head = await post<FetchHead>('http', {
    op: 'fetch',
    url,
    method: init.method ?? 'GET',
    headers: wireHeaders(init),
    body: wireBody(init.body),
    connectTimeout: init.connectTimeout,
    timeout: init.timeout,
    maxBodyBytes: init.maxBodyBytes,
  });
  return makeResponse(head);
}
