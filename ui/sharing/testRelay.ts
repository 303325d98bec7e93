// A mail relay for tests: an in-process SMTP server on loopback that keeps what it receives, with
// certificates made by openssl at test time (a root, and leaves for the names the tests need).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { SMTPServer, type SMTPServerOptions } from 'smtp-server';

export interface TestRoot {
  dir: string;
  caFile: string;
  /** A key and certificate for `name`, signed by the root. */
  leaf(name: string): { key: string; cert: string };
}

const openssl = (args: string[], cwd: string) => execFileSync('openssl', args, { cwd, stdio: 'pipe' });

export function makeTestRoot(): TestRoot {
  const dir = mkdtempSync(join(tmpdir(), 'kir-relay-'));
  openssl(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Kir Test Root'], dir);
  let serial = 0;
  return {
    dir,
    caFile: join(dir, 'ca.pem'),
    leaf(name) {
      serial += 1;
      const base = `leaf${serial}`;
      writeFileSync(join(dir, `${base}.ext`), `subjectAltName=DNS:${name}\n`);
      openssl(['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${base}.key`, '-out', `${base}.csr`, '-subj', `/CN=${name}`], dir);
      openssl(['x509', '-req', '-in', `${base}.csr`, '-CA', 'ca.pem', '-CAkey', 'ca.key', '-set_serial', String(serial + 1), '-out', `${base}.pem`, '-days', '2', '-extfile', `${base}.ext`], dir);
      return { key: readFileSync(join(dir, `${base}.key`), 'utf8'), cert: readFileSync(join(dir, `${base}.pem`), 'utf8') };
    },
  };
}

export interface ReceivedMail {
  from: string;
  to: string[];
  raw: string;
  /** The name the client greeted with. */
  greeting: string;
  auth: { method: string; username: string; password: string } | null;
}

export interface TestRelay {
  port: number;
  mails: ReceivedMail[];
  /** Connections opened so far. */
  connections: number;
  /** Logins the relay was asked for, by mechanism. */
  logins: string[];
  close(): Promise<void>;
}

export interface RelayOptions {
  key?: string;
  cert?: string;
  /** Implicit TLS from the first byte (the default); false serves plain text. */
  secure?: boolean;
  /** Offer STARTTLS on a plain connection. */
  startTls?: boolean;
  authMethods?: string[];
  password?: string;
}

export async function startTestRelay(options: RelayOptions): Promise<TestRelay> {
  const relay: TestRelay = { port: 0, mails: [], connections: 0, logins: [], close: async () => undefined };
  const auths = new Map<string, ReceivedMail['auth']>();
  const secure = options.secure ?? true;
  const serverOptions: SMTPServerOptions = {
    secure,
    key: options.key,
    cert: options.cert,
    authMethods: options.authMethods ?? ['PLAIN', 'LOGIN'],
    disabledCommands: secure || !options.startTls ? ['STARTTLS'] : [],
    logger: false,
    onConnect(_session, done) {
      relay.connections += 1;
      done();
    },
    onAuth(auth, session, done) {
      relay.logins.push(auth.method);
      if (options.password !== undefined && auth.password !== options.password) return done(new Error('Invalid login'));
      auths.set(session.id, { method: auth.method, username: auth.username ?? '', password: auth.password ?? '' });
      done(null, { user: auth.username });
    },
    onData(stream, session, done) {
      const chunks: Buffer[] = [];
      stream.on('data', (chunk: Buffer) => chunks.push(chunk));
      stream.on('end', () => {
        relay.mails.push({
          from: session.envelope.mailFrom ? session.envelope.mailFrom.address : '',
          to: session.envelope.rcptTo.map((r) => r.address),
          raw: Buffer.concat(chunks).toString('latin1'),
          greeting: session.hostNameAppearsAs ?? '',
          auth: auths.get(session.id) ?? null,
        });
        done();
      });
    },
  };
  const server = new SMTPServer(serverOptions);
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', () => done()));
  const address = server.server.address();
  relay.port = typeof address === 'object' && address ? address.port : 0;
  relay.close = () => new Promise<void>((done) => server.close(() => done()));
  return relay;
}
