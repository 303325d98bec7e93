// The server backup of the development server: one archive per account.
//   POST v1/backup-desktop/upload     multipart form body with the file part "backup"
//   GET  v1/backup-desktop/status     {data: {has_backup, fecha_backup, size_mb}}
//   GET  v1/backup-desktop/download   the archive's bytes; 404 when the account has none
//
// Test controls:
//   POST __test/backup {email}        {has_backup, bytes (base64), fecha_backup, filename}
//   POST __test/backup-put {email, base64, fecha_backup?}
//                                     stores an archive for the account as if it had been uploaded
//   POST __test/backup-status-seconds {on}
//                                     the status words its date to the second, the upload's
//                                     reply with milliseconds
import type { RouteAnswer, Route, TestControl } from './server';

export interface BackupHost {
  route(key: string, handler: Route, options?: { public?: boolean }): void;
  control(name: string, control: TestControl): void;
}

interface StoredBackup {
  bytes: Buffer;
  filename: string;
  fechaBackup: string;
}

export interface MultipartFile {
  name: string;
  filename: string | null;
  contentType: string | null;
  data: Buffer;
}

/** The boundary of a multipart/form-data content type, or null. */
export function multipartBoundary(contentType: string | undefined): string | null {
  if (!contentType || !/^multipart\/form-data/i.test(contentType)) return null;
  const match = /boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(contentType);
  return match ? (match[1] ?? match[2] ?? null) : null;
}

/** The parts of a multipart/form-data body; a malformed body gives the parts read before. */
export function parseMultipart(body: Buffer, boundary: string): MultipartFile[] {
  const delimiter = Buffer.from(`--${boundary}`);
  const parts: MultipartFile[] = [];
  let start = body.indexOf(delimiter);
  while (start >= 0) {
    let cursor = start + delimiter.length;
    if (body.subarray(cursor, cursor + 2).toString() === '--') break;
    cursor += 2; // CRLF after the delimiter
    const headerEnd = body.indexOf('\r\n\r\n', cursor);
    if (headerEnd < 0) break;
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headerEnd + 4);
    if (next < 0) break;
    const headers = body.subarray(cursor, headerEnd).toString('utf8').split('\r\n');
    let name = '';
    let filename: string | null = null;
    let contentType: string | null = null;
    for (const line of headers) {
      const [key, ...rest] = line.split(':');
      const value = rest.join(':').trim();
      if (/^content-disposition$/i.test(key.trim())) {
        name = /\bname="([^"]*)"/i.exec(value)?.[1] ?? '';
        filename = /\bfilename="([^"]*)"/i.exec(value)?.[1] ?? null;
      } else if (/^content-type$/i.test(key.trim())) {
        contentType = value;
      }
    }
    parts.push({ name, filename, contentType, data: body.subarray(headerEnd + 4, next) });
    start = next + 2;
  }
  return parts;
}

function sizeMb(bytes: number): number {
  return Math.round((bytes / 1_048_576) * 100) / 100;
}

export function registerBackupRoutes(host: BackupHost): void {
  const backups = new Map<string, StoredBackup>();

  host.route('POST v1/backup-desktop/upload', (ctx): RouteAnswer => {
    const boundary = multipartBoundary(ctx.headers['content-type']);
    if (!boundary) return { status: 422, json: { success: false, error: 'Se esperaba multipart/form-data' } };
    const part = parseMultipart(ctx.body, boundary).find((p) => p.name === 'backup' && p.filename !== null);
    if (!part || part.data.length === 0) {
      return { status: 422, json: { success: false, error: 'Falta el archivo "backup"' } };
    }
    const fechaBackup = new Date().toISOString();
    backups.set(ctx.account!.email, {
      bytes: Buffer.from(part.data),
      filename: part.filename ?? '',
      fechaBackup,
    });
    return {
      status: 200,
      json: { success: true, data: { fecha_backup: fechaBackup, size_mb: sizeMb(part.data.length) } },
    };
  });

  // With "backup-status-seconds" on, the status words its date to the second (as a server that
  // stores seconds would), while the upload's reply keeps the milliseconds.
  let statusInSeconds = false;
  host.route('GET v1/backup-desktop/status', (ctx): RouteAnswer => {
    const stored = backups.get(ctx.account!.email);
    if (!stored) return { status: 200, json: { data: { has_backup: false } } };
    const fecha = statusInSeconds ? stored.fechaBackup.replace(/\.\d+Z$/, 'Z') : stored.fechaBackup;
    return {
      status: 200,
      json: {
        data: { has_backup: true, fecha_backup: fecha, size_mb: sizeMb(stored.bytes.length) },
      },
    };
  });

  host.route('GET v1/backup-desktop/download', (ctx): RouteAnswer => {
    const stored = backups.get(ctx.account!.email);
    if (!stored) return { status: 404, json: { message: 'No hay backup' } };
    return { status: 200, body: stored.bytes, headers: { 'content-type': 'application/zip' } };
  });

  host.control('backup', {
    handle: (data) => {
      const email = String((data as { email?: unknown })?.email ?? '');
      const stored = backups.get(email);
      if (!stored) return { status: 200, json: { has_backup: false } };
      return {
        status: 200,
        json: {
          has_backup: true,
          base64: stored.bytes.toString('base64'),
          fecha_backup: stored.fechaBackup,
          filename: stored.filename,
        },
      };
    },
    reset: () => backups.clear(),
  });

  host.control('backup-status-seconds', {
    handle: (data) => {
      statusInSeconds = (data as { on?: unknown })?.on === true;
      return { status: 200, json: { ok: true } };
    },
    reset: () => {
      statusInSeconds = false;
    },
  });

  host.control('backup-put', {
    handle: (data) => {
      const { email, base64, fecha_backup } = (data ?? {}) as Record<string, unknown>;
      backups.set(String(email), {
        bytes: Buffer.from(String(base64 ?? ''), 'base64'),
        filename: 'dbBackup_test_Desktop.zip',
        fechaBackup: typeof fecha_backup === 'string' ? fecha_backup : new Date().toISOString(),
      });
      return { status: 200, json: { ok: true } };
    },
  });
}
