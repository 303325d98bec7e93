// Random channel messages for the fuzz run of the headless host: well-formed requests of every
// bridge and command with hostile values, the same requests with parts missing, wrong types or
// deep nesting, and texts that are not JSON at all. Every path named lies inside the run's own
// folder, so that the host's file work cannot touch anything else.
import { Random } from '../catalogue/random';

const storeOps = ['load', 'get', 'set', 'has', 'delete', 'clear', 'reset', 'keys', 'values', 'entries', 'length', 'reload', 'save'];
const fsOps = ['read_dir', 'stat', 'read_file', 'read_text_file', 'write_file', 'write_text_file', 'create', 'exists', 'copy_file', 'rename', 'remove', 'truncate', 'paths', 'mkdir'];
const sqlOps = ['load', 'execute', 'select', 'close'];
const httpOps = ['fetch', 'read_body', 'cancel', 'cancel_body'];
const openerOps = ['open_path', 'open_url', 'reveal'];
const dialogOps = ['open', 'save', 'message', 'ask'];
const commands = ['file_exists', 'ensure_dir', 'copy_file', 'rename_file', 'delete_file', 'read_file_bytes', 'write_file_text', 'list_subdirs', 'media_source', 'zip_files', 'unzip_file', 'scan_music_folder', 'nada'];
const keys = ['path', 'from', 'to', 'data', 'text', 'append', 'create', 'recursive', 'len', 'src', 'dst', 'content', 'key', 'value', 'name', 'autoSave', 'rid', 'url', 'db', 'sql', 'values'];

const statements = [
  'CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, n TEXT)',
  'INSERT INTO t (n) VALUES ($1)',
  'SELECT * FROM t WHERE n = $1',
  'SELECT $1, $2, ?3',
  'PRAGMA journal_mode = WAL',
  'PRAGMA foreign_keys = ON',
  'PRAGMA table_info(t)',
  'PRAGMA writable_schema = ON',
  "SELECT fts3_tokenizer('simple', x'4141414141414141')",
  "SELECT fts3_tokenizer('simple')",
  "ATTACH DATABASE 'otra.db' AS o",
  'DETACH DATABASE main',
  'BEGIN; INSERT INTO t (n) VALUES (1); INSERT INTO nada VALUES (1)',
  'BEGIN',
  'COMMIT',
  'ROLLBACK',
  "VACUUM INTO 'copia.db'",
  'CREATE VIRTUAL TABLE IF NOT EXISTS f USING fts4(x)',
  "SELECT load_extension('libc.so.6')",
  'SELECT zeroblob(1000000)',
  'SELECT printf(\'%.*c\', 100000, \'x\')',
  'DROP TABLE t',
  ';;; -- nada',
  '',
];

/** Builds one message line at a time; `root` is the run's own folder. */
export class MessageSource {
  private next = 1;

  constructor(
    private readonly random: Random,
    private readonly root: string,
    private readonly origin: string,
  ) {}

  /** One line for the host: never empty and without a line break. */
  line(): string {
    const r = this.random;
    const message = this.request();
    const roll = r.next();
    let text: string;
    if (roll < 0.6) {
      text = JSON.stringify(message);
    } else if (roll < 0.8) {
      text = JSON.stringify(this.damage(message));
    } else if (roll < 0.9) {
      text = this.cut(JSON.stringify(message));
    } else if (roll < 0.95) {
      text = JSON.stringify({ id: message.id, channel: message.channel, payload: this.nest(r.int(200, 400)) });
    } else {
      text = this.garbage();
    }
    text = text.replace(/[\r\n]/g, ' ');
    return text.length > 0 ? text : '?';
  }

  private request(): { id: number; channel: unknown; payload: unknown } {
    const r = this.random;
    const id = this.next++;
    const channel = r.pick(['store', 'store', 'fs', 'fs', 'sql', 'sql', 'invoke', 'invoke', 'http', 'opener', 'dialog', 'script', 'app', 'nada']);
    let payload: Record<string, unknown>;
    switch (channel) {
      case 'store':
        payload = { op: r.pick(storeOps), name: r.pick(['config.json', 'auth.json', 'x.json', '../x.json', '']), key: this.text(), value: this.value(4) };
        if (r.chance(0.3)) payload.autoSave = r.chance(0.5);
        break;
      case 'fs':
        payload = { op: r.pick(fsOps), path: this.path(), from: this.path(), to: this.path(), data: this.base64(), text: this.text(), append: r.chance(0.3), create: r.chance(0.5), recursive: r.chance(0.5), len: r.int(-2, 100) };
        break;
      case 'sql':
        payload = { op: r.pick(sqlOps), db: r.pick(['sqlite:fuzz.db', 'sqlite:fuzz.db', 'sqlite:sub/b.db', 'sqlite:../x.db', 'sqlite:', `sqlite:${this.root}/c.db`, 'mysql://x']), sql: r.chance(0.85) ? r.pick(statements) : this.text(), values: this.list(3) };
        break;
      case 'invoke':
        payload = { cmd: r.pick(commands), args: { path: this.path(), src: this.path(), dst: this.path(), from: this.path(), to: this.path(), content: this.text(), dstDir: this.path(), sources: [{ src: this.path(), name: this.text() }] } };
        break;
      case 'http':
        payload = { op: r.pick(httpOps), url: r.chance(0.8) ? `${this.origin}${this.text()}` : this.text(), rid: r.int(-1, 5), method: r.pick(['GET', 'POST', 'PUT', 'HEAD', 'G T', '']), maxBodyBytes: r.pick([undefined, 0, 10, 1.5, -1]), timeout: r.pick([undefined, 1, 500, -1]) };
        if (r.chance(0.3)) payload.body = { kind: 'multipart', parts: [{ name: 'f', filePath: r.pick(['/etc/passwd', this.path()]) }] };
        break;
      case 'opener':
        payload = { op: r.pick(openerOps), path: r.chance(0.8) ? this.path() : this.text(), url: r.pick(['mailto:a@x.org?attach=/etc/passwd', 'https://x.org', 'javascript:alert(1)', this.text()]) };
        break;
      case 'dialog':
        payload = { op: r.pick(dialogOps), title: this.text(), filters: this.value(3) };
        break;
      case 'script':
        payload = r.chance(0.5) ? { op: 'dialogs', answers: this.list(3) } : { op: r.pick(['opener_calls', 'nada']) };
        break;
      default:
        payload = { op: r.pick(['config', 'nada']) };
    }
    return { id, channel, payload };
  }

  /** The request with one part missing, of another type, or nested deep. */
  private damage(message: { id: number; channel: unknown; payload: unknown }): unknown {
    const r = this.random;
    const copy: Record<string, unknown> = { ...message };
    const field = r.pick(['id', 'channel', 'payload', 'nonce']);
    if (r.chance(0.4)) delete copy[field];
    else copy[field] = this.value(3);
    const payload = copy.payload;
    if (payload && typeof payload === 'object' && !Array.isArray(payload) && r.chance(0.5)) {
      const inner: Record<string, unknown> = { ...(payload as Record<string, unknown>) };
      inner[r.pick(keys.concat(['op']))] = r.chance(0.2) ? this.nest(r.int(50, 300)) : this.value(3);
      copy.payload = inner;
    }
    return copy;
  }

  /** The text cut short, or with a number too large for a double. */
  private cut(text: string): string {
    const r = this.random;
    if (r.chance(0.3)) return text.replace(/\d+/, '1e999');
    if (r.chance(0.3)) return text.replace(/"([^"\\]*)"/, '"\\ud800$1"');
    return text.slice(0, r.int(1, Math.max(1, text.length - 1)));
  }

  private garbage(): string {
    const r = this.random;
    const pieces = ['{', '}', '[', ']', '"', '\\', 'u', 'd800', ':', ',', 'null', '1e999', '-', '0', 'é', '\u0000', ' '];
    let out = '';
    for (let i = r.int(1, 60); i > 0; i--) out += r.pick(pieces);
    return out;
  }

  private nest(depth: number): unknown {
    let value: unknown = this.random.chance(0.5) ? [] : 1;
    for (let i = 0; i < depth; i++) value = this.random.chance(0.7) ? [value] : { a: value };
    return value;
  }

  /** A path inside the run's folder, or a relative or empty one (refused by the host). */
  private path(): string {
    const r = this.random;
    if (r.chance(0.1)) return r.pick(['', 'relativo.txt', 'a/b']);
    const names = ['a', 'b.txt', 'c.mp3', 'd.zip', 'config.json', 'app.db', 'Música', 'x y', '.oculto', 'data', 'data/config.json', 'sub/dir/e.txt'];
    let path = `${this.root}/${r.pick(names)}`;
    if (r.chance(0.2)) path += `/${r.pick(names)}`;
    if (r.chance(0.1)) path += '/';
    return path;
  }

  private text(): string {
    const r = this.random;
    const pieces = ['a', 'ñ', '😀', '\ud800', '\udc00', '\u0000', '/', '%', '?', '&', '"', ' ', 'api/', 'x.db', '..'];
    let out = '';
    for (let i = r.int(0, 12); i > 0; i--) out += r.pick(pieces);
    if (r.chance(0.02)) out += 'x'.repeat(r.int(1000, 200000));
    return out;
  }

  private base64(): string {
    return Buffer.from(this.text()).toString('base64') + (this.random.chance(0.1) ? '@@' : '');
  }

  private list(size: number): unknown[] {
    const out: unknown[] = [];
    for (let i = this.random.int(0, size); i > 0; i--) out.push(this.value(2));
    return out;
  }

  private value(depth: number): unknown {
    const r = this.random;
    const kind = r.int(0, depth > 0 ? 9 : 6);
    switch (kind) {
      case 0:
        return null;
      case 1:
        return r.chance(0.5);
      case 2:
        return r.pick([0, -1, 1, 2 ** 53, -(2 ** 63), 2 ** 64, 1e308, -0, 0.5, 255, 256]);
      case 3:
      case 4:
        return this.text();
      case 5:
        return { $bytes: this.base64() };
      case 6:
        return { ok: this.text(), err: r.chance(0.5) ? this.text() : 5 };
      case 7:
        return this.list(3).map(() => this.value(depth - 1));
      default: {
        const out: Record<string, unknown> = {};
        for (let i = r.int(0, 4); i > 0; i--) out[r.pick(keys)] = this.value(depth - 1);
        return out;
      }
    }
  }
}
