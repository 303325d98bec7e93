// A Vitest pool that runs each end-to-end file in a child process of its own, as the "forks" pool
// does, but inside a network namespace of its own with only a loopback. The program reaches the
// development server on a port compiled into it (127.0.0.1:8787), so files that each start that
// server can only run side by side when each has a loopback of its own. WebKitWebDriver, Xvfb
// (its abstract socket) and the program all start from the worker and stay in its namespace.
import { execFileSync, fork, type ChildProcess } from 'node:child_process';
import { resolve } from 'node:path';
import type { PoolOptions, PoolRunnerInitializer, PoolWorker, WorkerRequest } from 'vitest/node';

export const NETWORK_NAMESPACE_POOL = 'network-namespace-forks';

// unshare(1) starts the shell in a new network namespace; the shell brings its loopback up and
// becomes node, so that the child process Vitest talks to (and ends) is node itself.
const UNSHARE_ARGS = ['--net', '--', 'sh', '-c', 'ip link set lo up && exec "$@"', 'kir-e2e-worker'];

/** Whether this user may make network namespaces here (root, or CAP_SYS_ADMIN) with a loopback. */
export function networkNamespacesAvailable(): boolean {
  try {
    execFileSync('unshare', [...UNSHARE_ARGS, 'true'], { stdio: 'ignore', timeout: 10000 });
    return true;
  } catch {
    return false;
  }
}

class NetworkNamespaceWorker implements PoolWorker {
  readonly name = NETWORK_NAMESPACE_POOL;
  readonly cacheFs = true;
  private child: ChildProcess | null = null;

  constructor(private readonly options: PoolOptions) {}

  private get process(): ChildProcess {
    if (!this.child) throw new Error('el proceso de las pruebas no está en marcha');
    return this.child;
  }

  on(event: string, callback: (arg: unknown) => void): void {
    this.process.on(event, callback);
  }

  off(event: string, callback: (arg: unknown) => void): void {
    this.process.off(event, callback);
  }

  send(message: WorkerRequest): void {
    this.process.send(message);
  }

  deserialize(data: unknown): unknown {
    return data;
  }

  async start(): Promise<void> {
    if (this.child) return;
    // fork() runs `execPath ...execArgv module`: here unshare, with node and its own arguments
    // after the shell's. The IPC channel's descriptor passes through both unchanged.
    this.child = fork(resolve(this.options.distPath, 'workers/forks.js'), [], {
      execPath: 'unshare',
      execArgv: [...UNSHARE_ARGS, process.execPath, ...this.options.execArgv],
      env: this.options.env,
      stdio: 'pipe',
      serialization: 'advanced',
    });
    const { outputStream, errorStream } = this.options.project.vitest.logger;
    outputStream.setMaxListeners(outputStream.getMaxListeners() + 1);
    errorStream.setMaxListeners(errorStream.getMaxListeners() + 1);
    this.child.stdout?.pipe(outputStream, { end: false });
    this.child.stderr?.pipe(errorStream, { end: false });
  }

  async stop(): Promise<void> {
    const child = this.child;
    if (!child) return;
    const exited = new Promise<void>((done) => {
      if (child.exitCode !== null || child.signalCode !== null) done();
      else child.once('exit', () => done());
    });
    const kill = setTimeout(() => child.kill('SIGKILL'), 10000);
    child.kill();
    await exited;
    clearTimeout(kill);
    const { outputStream, errorStream } = this.options.project.vitest.logger;
    if (child.stdout) child.stdout.unpipe(outputStream);
    if (child.stderr) child.stderr.unpipe(errorStream);
    outputStream.setMaxListeners(outputStream.getMaxListeners() - 1);
    errorStream.setMaxListeners(errorStream.getMaxListeners() - 1);
    this.child = null;
  }
}

/** The pool, for the `pool` option of a Vitest configuration. */
export const networkNamespacePool: PoolRunnerInitializer = {
  name: NETWORK_NAMESPACE_POOL,
  createPoolWorker: (options) => new NetworkNamespaceWorker(options),
};
