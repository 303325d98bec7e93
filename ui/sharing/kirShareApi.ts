// The server's session sharing calls, through the API client (bearer token, token refresh).
import { isAxiosError } from 'axios';
import { apiClient, serverPaths, shareSessionDownloadedPath } from '../account/auth';
import type { DestinationType, SharedSession } from './shareTypes';

export interface ShareInfo {
  /** Sessions sent to the account and not taken in yet. */
  undownloaded_count?: number;
  [field: string]: unknown;
}

/** The colleague a session is sent to. */
export interface ShareRecipient {
  id_usuario: number;
  name: string;
  source: unknown;
}

/** An error carrying a code the dialogs tell apart ("not_found"). */
export class ShareError extends Error {
  constructor(
    message: string,
    readonly code: string,
  ) {
    super(message);
    this.name = 'ShareError';
  }
}

/** An answer that is not the server's JSON of the expected shape (an HTML page, a bare text). */
export const UNEXPECTED_ANSWER = 'Respuesta inesperada del servidor';

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

/** The answer's body when it is a JSON object; anything else fails with `UNEXPECTED_ANSWER`. */
function objectBody(body: unknown): Record<string, unknown> {
  if (!isObject(body)) throw new ShareError(UNEXPECTED_ANSWER, 'bad_answer');
  return body;
}

/** What the server knows of the account's shares; the counters read `undownloaded_count`. */
export async function getShareInfo(): Promise<ShareInfo> {
  const answer = await apiClient.get<unknown>(serverPaths.shareInfo.path);
  return objectBody(answer.data) as ShareInfo;
}

/**
 * Checks that the number belongs to a colleague using that kind of program. Only a JSON answer
 * whose `found` is false means "not found"; any other answer without a boolean `found` (an HTML
 * page, a bare text) is an error of the check, never a verdict on the number.
 */
export async function validateDestination(
  number: number,
  destinationType: DestinationType,
): Promise<ShareRecipient> {
  const answer = await apiClient.post<{ found?: unknown; nombre?: unknown; source?: unknown }>(
    serverPaths.shareValidateDestination.path,
    { id_destino: number, destination_type: destinationType },
    { timeout: serverPaths.shareValidateDestination.timeout },
  );
  const body = objectBody(answer.data);
  if (typeof body.found !== 'boolean') throw new ShareError(UNEXPECTED_ANSWER, 'bad_answer');
  if (!body.found) throw new ShareError('Destino no encontrado', 'not_found');
  return { id_usuario: number, name: typeof body.nombre === 'string' ? body.nombre : '', source: body.source };
}

/**
 * The received list in one shape: a wrapped record as it is, a flat header with its items inside
 * unwrapped, anything else dropped with a warning.
 */
export function normalizeReceivedSessions(list: unknown): SharedSession[] {
  if (!Array.isArray(list)) return [];
  const records: SharedSession[] = [];
  list.forEach((entry, index) => {
    if (isObject(entry) && isObject(entry.cabecera) && entry.cabecera.id != null) {
      const items = Array.isArray(entry.ejercicios) ? entry.ejercicios : [];
      records.push({ cabecera: entry.cabecera, ejercicios: items.filter(isObject) });
    } else if (isObject(entry) && entry.id != null) {
      const { ejercicios, ...cabecera } = entry;
      records.push({ cabecera, ejercicios: Array.isArray(ejercicios) ? ejercicios.filter(isObject) : [] });
    } else {
      console.warn(`[KirShareAPI] Session ${index}: formato desconocido`);
    }
  });
  return records;
}

/**
 * The sessions colleagues sent to the account. Only a JSON success counts as the list (no `data`
 * is an empty one); a refusal (`success` not true), a `data` that is no list or an answer that
 * is not JSON fails, so that a failing server is never reported as "nothing received".
 */
export async function getReceivedSessions(): Promise<SharedSession[]> {
  const answer = await apiClient.get<unknown>(serverPaths.shareReceived.path);
  const body = objectBody(answer.data);
  if (body.success !== true) throw new ShareError(`${UNEXPECTED_ANSWER}: success = ${String(body.success)}`, 'bad_answer');
  if (body.data == null) return [];
  if (!Array.isArray(body.data)) throw new ShareError(UNEXPECTED_ANSWER, 'bad_answer');
  return normalizeReceivedSessions(body.data);
}

/** Hands a session to the server for its recipient. */
export async function createSharedSession(record: SharedSession): Promise<unknown> {
  const answer = await apiClient.post<{ success?: unknown; data?: unknown }>(serverPaths.shareSession.path, record);
  const body = answer.data;
  if (body?.success === true) return body.data ?? body;
  throw new Error('Failed to create session: ' + JSON.stringify(body ?? null));
}

/** Tells the server the received session was taken in; true when it says so. */
export async function markSessionAsDownloaded(id: number | string): Promise<boolean> {
  const answer = await apiClient.post<{ success?: unknown }>(shareSessionDownloadedPath(id), {});
  return answer.data?.success === true;
}

/** The HTTP status of a failed API call, when an answer came. */
export function httpStatusOf(error: unknown): number | undefined {
  return isAxiosError(error) ? error.response?.status : undefined;
}
