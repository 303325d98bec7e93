// Every path the program calls on its server, relative to the API base (the probe alone is
// relative to the origin), with the channel that carries it:
//   "client"  the API client (JSON, bearer token, token refresh);
//   "plain"   a bare client without the API client's steps (the token refresh itself);
//   "bridge"  the host's HTTP bridge directly, for a connect time-out, an answer of raw bytes or
//             a multipart body; such a call adds "Authorization: Bearer <token>" on its own.
// Time-outs are in milliseconds.

export type ServerChannel = 'client' | 'plain' | 'bridge';

export interface ServerPath {
  readonly path: string;
  readonly method: 'GET' | 'POST';
  readonly channel: ServerChannel;
  /** Relative to the origin instead of the API base. */
  readonly fromOrigin?: boolean;
  /** Sent without a token; a refusal never starts a token refresh. */
  readonly public?: boolean;
  /** Carries no Authorization header at all. */
  readonly noToken?: boolean;
  readonly connectTimeout?: number;
  /** Time-out of the whole request. */
  readonly timeout?: number;
  readonly multipart?: boolean;
}

export const serverPaths = {
  loginDevice: { path: 'auth/login-device', method: 'POST', channel: 'client', public: true },
  refresh: { path: 'refresh', method: 'POST', channel: 'plain' },
  probe: { path: 'api', method: 'GET', channel: 'bridge', fromOrigin: true, noToken: true, connectTimeout: 15_000 },
  exportDatabase: { path: 'export/database', method: 'GET', channel: 'bridge', connectTimeout: 120_000 },
  bibliotecaDrip: { path: 'desktop/biblioteca/drip', method: 'POST', channel: 'bridge' },
  enlacesSyncIncremental: { path: 'enlaces/sync-incremental', method: 'POST', channel: 'client' },
  adminIsAdmin: { path: 'admin/is-admin', method: 'POST', channel: 'client' },
  adminBibliotecaNotas: { path: 'admin/biblioteca/notas', method: 'POST', channel: 'client' },
  shareValidateDestination: {
    path: 'v1/kir-share/validate-destination',
    method: 'POST',
    channel: 'client',
    timeout: 10_000,
  },
  shareInfo: { path: 'v1/kir-share/info', method: 'GET', channel: 'client' },
  shareReceived: { path: 'v1/kir-share/received', method: 'GET', channel: 'client' },
  shareSession: { path: 'v1/kir-share/session', method: 'POST', channel: 'client' },
  /** The path itself comes from shareSessionDownloadedPath(id). */
  shareSessionDownloaded: { path: 'v1/kir-share/session/{id}/downloaded', method: 'POST', channel: 'client' },
  licenseSessionEmail: { path: 'license/session-email', method: 'POST', channel: 'bridge', connectTimeout: 15_000 },
  musicaSmtpConfig: { path: 'desktop/musica/smtp-config', method: 'POST', channel: 'bridge' },
  musicaBuscarDestinatario: { path: 'desktop/musica/buscar-destinatario', method: 'POST', channel: 'bridge' },
  backupUpload: {
    path: 'v1/backup-desktop/upload',
    method: 'POST',
    channel: 'bridge',
    connectTimeout: 120_000,
    multipart: true,
  },
  backupStatus: { path: 'v1/backup-desktop/status', method: 'GET', channel: 'bridge', connectTimeout: 120_000 },
  backupDownload: { path: 'v1/backup-desktop/download', method: 'GET', channel: 'bridge', connectTimeout: 120_000 },
} as const satisfies Record<string, ServerPath>;

export type ServerPathName = keyof typeof serverPaths;

/**
 * The path that marks a received session as downloaded. The id comes from the server, so it is
 * encoded: it can only ever name one path segment.
 */
export function shareSessionDownloadedPath(id: string | number): string {
  return `v1/kir-share/session/${encodeURIComponent(String(id))}/downloaded`;
}
