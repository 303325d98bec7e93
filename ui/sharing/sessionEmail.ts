// The session summary mail: the server writes and sends it to the account's own address.
import { apiAddress, authorizedFetch, getToken, serverPaths } from '../account/auth';

export interface SummaryData {
  nombre: string;
  fecha: string;
  grupo: string;
  tematica: string;
  objetivo: string;
}

export interface SummaryLine {
  ejercicio: string;
  tema: string;
  artista: string;
  duracion: string;
  consigna: string;
}

export interface SessionEmailResult {
  ok: boolean;
  message?: string;
  mail?: string;
}

/** Asks the server to mail the summary of a session; never fails. */
export async function sendSessionEmail(
  sessionData: SummaryData,
  items: SummaryLine[],
  lang: string,
): Promise<SessionEmailResult> {
  try {
    if (!(await getToken())) return { ok: false };
    const path = serverPaths.licenseSessionEmail;
    const response = await authorizedFetch(await apiAddress(path.path), {
      method: path.method,
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
      body: { kind: 'json', value: { sessionData, items, lang } },
      connectTimeout: path.connectTimeout,
    });
    if (response.status === 403) {
      await response.cancel().catch(() => undefined);
      return { ok: false };
    }
    let body: { success?: unknown; message?: unknown; mail?: unknown } = {};
    try {
      body = ((await response.json()) as typeof body | null) ?? {};
    } catch {
      body = {};
    }
    const message = typeof body.message === 'string' ? body.message : undefined;
    if (response.status === 200 && body.success === true) {
      return { ok: true, message, mail: typeof body.mail === 'string' ? body.mail : '' };
    }
    return { ok: false, message };
  } catch {
    return { ok: false };
  }
}
