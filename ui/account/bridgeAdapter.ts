// An axios adapter over the host's HTTP bridge. The web view would refuse the page's own
// requests to the server (another origin), so the bytes travel through the host, while axios
// keeps its interceptors, transforms, status check and errors: an `AxiosError` with
// `response.status` and `response.data` for a refused status, "Network Error" when no answer came,
// "timeout of Nms exceeded" when the request's time-out passed.
import axios, {
  AxiosError,
  AxiosHeaders,
  CanceledError,
  type AxiosAdapter,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from 'axios';
import { fetch as bridgeFetch, type HttpRequestInit, type HttpResponse } from '../platform/http';

/** What an error's `request` holds: the request as it went to the bridge. */
export interface BridgeRequest {
  method: string;
  url: string;
}

function requestBody(data: unknown, config: InternalAxiosRequestConfig): HttpRequestInit['body'] {
  if (data === undefined || data === null) return undefined;
  if (typeof data === 'string') return { kind: 'text', text: data };
  if (data instanceof URLSearchParams) return { kind: 'text', text: data.toString() };
  if (data instanceof ArrayBuffer) return { kind: 'bytes', bytes: new Uint8Array(data) };
  if (ArrayBuffer.isView(data)) {
    return { kind: 'bytes', bytes: new Uint8Array(data.buffer, data.byteOffset, data.byteLength) };
  }
  throw new AxiosError(
    'el puente HTTP no admite este cuerpo de petición (use el puente directamente para multipart)',
    AxiosError.ERR_BAD_OPTION_VALUE,
    config,
  );
}

function requestHeaders(config: InternalAxiosRequestConfig): Record<string, string> {
  const headers: Record<string, string> = {};
  const all = AxiosHeaders.from(config.headers).toJSON(true) as Record<string, unknown>;
  for (const [name, value] of Object.entries(all)) {
    if (value !== undefined && value !== null && value !== false) headers[name] = String(value);
  }
  return headers;
}

function isTimeout(text: string): boolean {
  return /timed? ?out|timeout was reached/i.test(text);
}

// A failure of the bridge (a plain text from the host) as axios reports a request without an
// answer; the host's own text is kept as the cause.
function noAnswer(reason: unknown, config: InternalAxiosRequestConfig, request: BridgeRequest): AxiosError {
  const text = typeof reason === 'string' ? reason : reason instanceof Error ? reason.message : String(reason);
  const cause = reason instanceof Error ? reason : new Error(text);
  let error: AxiosError;
  if (isTimeout(text) && config.timeout) {
    error = new AxiosError(
      config.timeoutErrorMessage || `timeout of ${config.timeout}ms exceeded`,
      config.transitional?.clarifyTimeoutError ? AxiosError.ETIMEDOUT : AxiosError.ECONNABORTED,
      config,
      request,
    );
  } else if (isTimeout(text)) {
    error = new AxiosError(text, AxiosError.ETIMEDOUT, config, request);
  } else {
    error = new AxiosError('Network Error', AxiosError.ERR_NETWORK, config, request);
  }
  error.cause = cause;
  return error;
}

async function responseData(response: HttpResponse, config: InternalAxiosRequestConfig): Promise<unknown> {
  switch (config.responseType) {
    case 'arraybuffer':
      return response.arrayBuffer();
    case 'blob':
      return new Blob([(await response.bytes()) as Uint8Array<ArrayBuffer>], {
        type: response.headers['content-type'] ?? '',
      });
    case 'stream':
      return response.bytes();
    default:
      // Text; axios' own transform turns it into JSON as it would for any adapter.
      return response.text();
  }
}

// Rejects when the request is cancelled through its signal or cancel token.
function cancellation(config: InternalAxiosRequestConfig): { promise: Promise<never>; done(): void } {
  let done = () => {};
  const promise = new Promise<never>((_, reject) => {
    const { signal, cancelToken } = config;
    const onAbort = () => reject(new CanceledError(undefined, config));
    const onCancel = (cancel: unknown) => reject(cancel ?? new CanceledError(undefined, config));
    if (signal?.aborted) return onAbort();
    signal?.addEventListener?.('abort', onAbort);
    cancelToken?.subscribe(onCancel);
    done = () => {
      signal?.removeEventListener?.('abort', onAbort);
      cancelToken?.unsubscribe(onCancel);
    };
  });
  promise.catch(() => undefined); // observed by the race below; never unhandled
  return { promise, done: () => done() };
}

export const bridgeAdapter: AxiosAdapter = async (config) => {
  const url = axios.getUri({
    baseURL: config.baseURL,
    url: config.url,
    params: config.params,
    paramsSerializer: config.paramsSerializer,
    allowAbsoluteUrls: config.allowAbsoluteUrls,
    adapter: bridgeAdapter,
  });
  const method = (config.method ?? 'get').toUpperCase();
  const request: BridgeRequest = { method, url };
  const init: HttpRequestInit = {
    method,
    headers: requestHeaders(config),
    body: requestBody(config.data, config),
  };
  if (config.timeout && config.timeout > 0) init.timeout = config.timeout;

  const cancelled = cancellation(config);
  try {
    const sent = bridgeFetch(url, init);
    let response: HttpResponse;
    try {
      response = await Promise.race([sent, cancelled.promise]);
    } catch (reason) {
      if (axios.isCancel(reason)) {
        // The answer may still come: drop its body then.
        sent.then((late) => late.cancel()).catch(() => undefined);
        throw reason;
      }
      throw noAnswer(reason, config, request);
    }

    let data: unknown;
    try {
      data = await Promise.race([responseData(response, config), cancelled.promise]);
    } catch (reason) {
      if (axios.isCancel(reason)) {
        await response.cancel().catch(() => undefined);
        throw reason;
      }
      throw noAnswer(reason, config, request);
    }

    const answer: AxiosResponse = {
      data,
      status: response.status,
      statusText: response.statusText,
      headers: AxiosHeaders.from(response.headers),
      config,
      request,
    };
    const validate = config.validateStatus;
    if (!answer.status || !validate || validate(answer.status)) return answer;
    throw new AxiosError(
      'Request failed with status code ' + answer.status,
      answer.status >= 400 && answer.status < 500 ? AxiosError.ERR_BAD_REQUEST : AxiosError.ERR_BAD_RESPONSE,
      config,
      request,
      answer,
    );
  } finally {
    cancelled.done();
  }
};
