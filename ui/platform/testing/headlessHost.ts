// Starts the headless host (build/kir-headless) for interface tests: the real C++ bridges and
// commands, answering the same channel as the program, one JSON line per request and answer. A
// large answer comes as a bulk token, whose body the transport then fetches once on the pipe (a
// length line and that many bytes), as the program's page fetches it from its own scheme.
import { isAscii } from 'node:buffer';
import { spawn, spawnSync, type ChildProcessByStdio } from 'node:child_process';
import { closeSync, constants, mkdtempSync, openSync, readSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Readable, Writable } from 'node:stream';
import { resetPathCache } from '../path';
import { BULK, resetHostConfig, setTransport, type Transport } from '../transport';

export interface HeadlessOptions {
  /** The application data folder; a new temporary folder when not given. */
  dataDir?: string;
  cacheDir?: string;
  /** The server origin the HTTP bridge accepts (a loopback development server in tests). */
  serverOrigin?: string;
  caFile?: string;
  /** The mail relay the mail command connects to, and the mailbox it sends from. */
  smtpRelayHost?: string;
  smtpSender?: string;
  /**
   * The largest file the host may write, in bytes (rounded down to 512-byte blocks). A write past
   * it fails with the system's "file too large" instead of ending the process.
   */
  fileSizeLimit?: number;
  /** How long an unfetched bulk answer is kept, in milliseconds (the host's default otherwise). */
  bulkLifetimeMs?: number;
  /**
   * The computer's identity the host gives the page, in place of this system's (tests that play
   * two computers); "" for a computer whose identity cannot be read.
   */
  machineId?: string;
}

export interface HeadlessHost {
  post: Transport;
  /** The process id of the host (its memory can be read from /proc). */
  pid: number;
  dataDir: string;
  cacheDir: string;
  /** Scripts the answers of the next dialogs: each {ok: value} or {err: text}. */
  scriptDialogs(answers: Array<{ ok?: unknown; err?: string }>): Promise<void>;
  /** The opener operations the host was asked for so far. */
  openerCalls(): Promise<unknown[]>;
  /** The bulk answers the host still keeps, after freeing the lapsed ones. */
  bulkHeld(): Promise<{ count: number; bytes: number }>;
  /** Fetches a bulk answer's body by token, as the transport does (for tests of the path). */
  fetchBulk(token: string): Promise<Response>;
  stop(): Promise<void>;
  /**
   * Ends the host at once (SIGKILL), as a crash or a closed window would: no clean-up runs, the
   * data and cache folders stay as they are, and requests still pending fail.
   */
  kill(): Promise<void>;
}

export const headlessBinary = (): string =>
  resolve(process.env.KIR_HEADLESS ?? join(process.cwd(), 'build', 'kir-headless'));

// The text of a body: JSON from the host is plain ASCII (other characters as escapes), which
// becomes a string by a straight copy instead of a UTF-8 decoding.
function bodyText(data: Buffer): string {
  return isAscii(data) ? data.toString('latin1') : data.toString('utf8');
}

/**
 * A fetched bulk body as a Response over the bytes or the text it holds: Node's own Response would
 * copy the body into a stream and decode it as UTF-8 byte by byte.
 */
class BodyResponse extends Response {
  readonly #data: Buffer | string;
  #used = false;

  constructor(data: Buffer | string) {
    super(null, { status: 200 });
    this.#data = data;
  }

  #take(): Buffer | string {
    if (this.#used) throw new TypeError('el cuerpo ya se leyó');
    this.#used = true;
    return this.#data;
  }

  override get bodyUsed(): boolean {
    return this.#used;
  }

  override arrayBuffer(): Promise<ArrayBuffer> {
    const taken = this.#take();
    const data = typeof taken === 'string' ? Buffer.from(taken, 'utf8') : taken;
    const whole = data.byteOffset === 0 && data.byteLength === data.buffer.byteLength;
    const buffer = whole ? data.buffer : data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
    return Promise.resolve(buffer as ArrayBuffer);
  }

  override text(): Promise<string> {
    const taken = this.#take();
    return Promise.resolve(typeof taken === 'string' ? taken : bodyText(taken));
  }

  override async json(): Promise<unknown> {
    return JSON.parse(await this.text()) as unknown;
  }
}

export async function startHeadlessHost(options: HeadlessOptions = {}): Promise<HeadlessHost> {
  const temp = mkdtempSync(join(tmpdir(), 'kir-headless-'));
  const dataDir = options.dataDir ?? join(temp, 'data');
  const cacheDir = options.cacheDir ?? join(temp, 'cache');
  const args = ['--data-dir', dataDir, '--cache-dir', cacheDir, '--bulk-fd', '3'];
  if (options.serverOrigin) args.push('--server-origin', options.serverOrigin);
  if (options.caFile) args.push('--ca-file', options.caFile);
  if (options.smtpRelayHost) args.push('--smtp-relay-host', options.smtpRelayHost);
  if (options.smtpSender) args.push('--smtp-sender', options.smtpSender);
  if (options.bulkLifetimeMs !== undefined) {
    args.push('--bulk-lifetime-ms', String(options.bulkLifetimeMs));
  }
  if (options.machineId !== undefined) args.push('--machine-id', options.machineId);

  // Bulk bodies come on a pipe of their own (descriptor 3 of the host), read here straight into
  // the body's buffer: no stream pieces to allocate and copy. The reading end does not wait, so
  // that a host that ends mid-body is seen as the end of the pipe, never as a hang.
  const bodyPipe = join(temp, 'bulk.pipe');
  const made = spawnSync('mkfifo', ['-m', '600', bodyPipe]);
  if (made.status !== 0) throw new Error(`mkfifo falló: ${made.stderr?.toString() ?? ''}`);
  const bodyReader = openSync(bodyPipe, constants.O_RDONLY | constants.O_NONBLOCK);
  const bodyWriter = openSync(bodyPipe, constants.O_WRONLY);
  // Standard input, output and error are pipes, so their streams are there.
  type HostProcess = ChildProcessByStdio<Writable, Readable, Readable>;
  const stdio = ['pipe', 'pipe', 'pipe', bodyWriter] as const;
  const child = (
    options.fileSizeLimit === undefined
      ? spawn(headlessBinary(), args, { stdio: [...stdio] })
      : spawn(
          '/bin/sh',
          [
            '-c',
            `trap '' XFSZ; ulimit -f ${Math.floor(options.fileSizeLimit / 512)}; exec "$0" "$@"`,
            headlessBinary(),
            ...args,
          ],
          { stdio: [...stdio] },
        )
  ) as HostProcess;
  closeSync(bodyWriter);
  // `asText`: the request fetches a JSON body, which is wanted as text only.
  const pending = new Map<
    number,
    { resolve: (v: unknown) => void; reject: (e: unknown) => void; asText?: boolean }
  >();
  let nextId = 1;
  let exited = false;
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => {
    stderr += chunk.toString();
  });
  const settle = (
    answer: { id: number; ok?: unknown; err?: string; bulk?: BulkToken },
    body?: Buffer | string,
  ) => {
    const waiter = pending.get(answer.id);
    if (!waiter) return;
    pending.delete(answer.id);
    if (Object.prototype.hasOwnProperty.call(answer, 'err')) waiter.reject(answer.err);
    else if (body !== undefined) waiter.resolve(body);
    else if (answer.bulk) waiter.resolve(bulkAnswer(answer.bulk));
    else waiter.resolve(answer.ok);
  };
  // Standard output is lines of JSON. A line {"id", "bytes": N} announces N bytes of a bulk body
  // on the body pipe, which the host is writing now: they are read at once into a buffer of that
  // length. Bytes get a buffer of their own, handed to the caller. A JSON body is wanted as text
  // only, so it lands in one buffer kept for every such body: memory touched for the first time
  // costs more than the copy itself.
  let pendingLine: Buffer | null = null;
  let textRoom = Buffer.alloc(0);
  const pause = new Int32Array(new SharedArrayBuffer(4));
  // Fills `data` from the body pipe; false when the host ended first.
  const readBody = (data: Buffer): boolean => {
    let filled = 0;
    while (filled < data.length) {
      let count: number;
      try {
        count = readSync(bodyReader, data, filled, data.length - filled, null);
      } catch (e) {
        if ((e as NodeJS.ErrnoException).code !== 'EAGAIN') throw e;
        Atomics.wait(pause, 0, 0, 0.2); // the host is still writing
        continue;
      }
      if (count === 0) return false;
      filled += count;
    }
    return true;
  };
  const readLine = (line: Buffer) => {
    const answer = JSON.parse(line.toString('utf8')) as { id: number; bytes?: number };
    if (typeof answer.bytes !== 'number') return settle(answer);
    const asText = pending.get(answer.id)?.asText === true;
    let data: Buffer;
    if (!asText) {
      data = Buffer.allocUnsafeSlow(answer.bytes);
    } else {
      if (textRoom.length < answer.bytes) textRoom = Buffer.allocUnsafeSlow(answer.bytes);
      data = textRoom.subarray(0, answer.bytes);
    }
    if (!readBody(data)) return settle({ id: answer.id, err: `el host terminó: ${stderr}` });
    settle(answer, asText ? bodyText(data) : data);
  };
  child.stdout.on('data', (chunk: Buffer) => {
    let start = 0;
    while (start < chunk.length) {
      const end = chunk.indexOf(10, start);
      if (end < 0) {
        const rest = chunk.subarray(start);
        pendingLine = pendingLine ? Buffer.concat([pendingLine, rest]) : Buffer.from(rest);
        break;
      }
      const piece = chunk.subarray(start, end);
      start = end + 1;
      if (pendingLine) {
        const line = Buffer.concat([pendingLine, piece]);
        pendingLine = null;
        readLine(line);
      } else {
        readLine(piece);
      }
    }
  });
  const exitPromise = new Promise<void>((done) => {
    child.on('exit', () => {
      exited = true;
      closeSync(bodyReader);
      for (const waiter of pending.values()) waiter.reject(`el host terminó: ${stderr}`);
      pending.clear();
      done();
    });
  });

  const fetchBody = async (token: string, asText: boolean): Promise<Response> => {
    const body = (await send('bulk', { token }, asText).catch(() => null)) as Buffer | string | null;
    // A refused token answers as a failed fetch does in the program.
    if (body === null) return new Response(null, { status: 404 });
    return new BodyResponse(body);
  };
  const fetchBulk = (token: string) => fetchBody(token, false);
  interface BulkToken {
    token: string;
    kind: string;
  }
  const bulkAnswer = (bulk: BulkToken) => ({
    [BULK]: { kind: bulk.kind, fetch: () => fetchBody(bulk.token, bulk.kind === 'json') },
  });

  const send = (channel: string, payload: unknown, asText = false): Promise<unknown> =>
    new Promise((resolvePost, rejectPost) => {
      if (exited) return rejectPost(`el host terminó: ${stderr}`);
      const id = nextId++;
      pending.set(id, { resolve: resolvePost, reject: rejectPost, asText });
      child.stdin.write(JSON.stringify({ id, channel, payload }) + '\n');
    });
  const post: Transport = (channel, payload) => send(channel, payload);

  return {
    post,
    pid: child.pid ?? 0,
    dataDir,
    cacheDir,
    async scriptDialogs(answers) {
      await post('script', { op: 'dialogs', answers });
    },
    async openerCalls() {
      return (await post('script', { op: 'opener_calls' })) as unknown[];
    },
    async bulkHeld() {
      return (await post('script', { op: 'bulk_held' })) as { count: number; bytes: number };
    },
    fetchBulk,
    async stop() {
      if (!exited) {
        child.stdin.end();
        await exitPromise;
      }
      rmSync(temp, { recursive: true, force: true });
    },
    async kill() {
      if (!exited) {
        child.kill('SIGKILL');
        await exitPromise;
      }
    },
  };
}

/**
 * Starts a headless host and makes it the interface's transport for the duration of a test
 * file: call inside describe() or at the top level of a test file.
 */
export async function attachHeadlessHost(options: HeadlessOptions = {}): Promise<HeadlessHost> {
  const host = await startHeadlessHost(options);
  setTransport(host.post);
  resetHostConfig();
  resetPathCache();
  return host;
}

/** Undoes attachHeadlessHost. */
export async function releaseHeadlessHost(host: HeadlessHost): Promise<void> {
  setTransport(null);
  resetHostConfig();
  resetPathCache();
  await host.stop();
}
