// The server's session sharing calls, through the API client (bearer token, token refresh).
import { isAxiosError } from 'axios';
import { apiClient, serverPaths, shareSessionDownloadedPath } from '../account/auth';
import type { DestinationType, SharedSession } from './shareTypes';

export interface ShareInfo {
  /** Sessions sent to the account and not taken in yet. */
  undownloaded_count?: number;
  [field: string]: unknown;
}

/** What the server knows of the account's shares; the counters read `undownloaded_count`. */
export async function getShareInfo(): Promise<ShareInfo> {
  const answer = await apiClient.get<ShareInfo>(serverPaths.shareInfo.path);
  return answer.data ?? {};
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

/** Checks that the number belongs to a colleague using that kind of program. */
export async function validateDestination(
  number: number,
  destinationType: DestinationType,
): Promise<ShareRecipient> {
  const answer = await apiClient.post<{ found?: unknown; nombre?: unknown; source?: unknown }>(
    serverPaths.shareValidateDestination.path,
    { id_destino: number, destination_type: destinationType },
    { timeout: serverPaths.shareValidateDestination.timeout },
  );
  const body = answer.data ?? {};
  if (body.found !== true) throw new ShareError('Destino no encontrado', 'not_found');
  return { id_usuario: number, name: typeof body.nombre === 'string' ? body.nombre : '', source: body.source };
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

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

/** The sessions colleagues sent to the account. */
export async function getReceivedSessions(): Promise<SharedSession[]> {
  const answer = await apiClient.get<{ success?: unknown; data?: unknown }>(serverPaths.shareReceived.path);
  const body = answer.data;
  if (body?.success === true && body.data != null) return normalizeReceivedSessions(body.data);
  return [];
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
