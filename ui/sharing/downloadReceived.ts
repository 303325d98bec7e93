// Taking in the sessions colleagues sent: each pending record is stored in the share tables,
// imported as a new session and marked downloaded on the server, one record after another.
import { isServerReachable } from '../account/auth';
import { useNotifications } from '../content/notificationsStore';
import { clearSessionsCache } from '../sessions/keptState';
import { importSharedSession } from './importSession';
import { getReceivedSessions, markSessionAsDownloaded } from './kirShareApi';
import { getShareHeader, markShareHeaderDownloaded, saveCompleteSession } from './shareTables';
import type { SharedSession } from './shareTypes';

export class NoInternetError extends Error {
  readonly code = 'no_internet';
  constructor() {
    super('no_internet');
    this.name = 'NoInternetError';
  }
}

export interface DownloadResult {
  imported: number;
  errors: number;
}

export interface DownloadProgress {
  current: number;
  total: number;
}

// The records meant for this account and not taken in yet.
function pendingFor(records: SharedSession[], ownNumber: number): SharedSession[] {
  return records.filter((record) => {
    const header = record.cabecera;
    if (header.descargado !== 0) return false;
    if (header.id_destino !== ownNumber) {
      console.warn('[downloadReceived] id_destino mismatch:', header.id);
      return false;
    }
    return true;
  });
}

async function markOnServer(id: unknown): Promise<void> {
  try {
    if (!(await markSessionAsDownloaded(id as number))) throw new Error('respuesta sin success');
  } catch (error) {
    console.warn('[downloadReceived] markSessionAsDownloaded falló:', id, error);
  }
}

// Records imported in this run whose local taken-in mark failed: they are never imported again,
// and their mark is tried again before anything else is imported.
const unmarkedImports = new Set<number>();

async function markLocally(id: number): Promise<boolean> {
  try {
    await markShareHeaderDownloaded(id);
    unmarkedImports.delete(id);
    return true;
  } catch (error) {
    unmarkedImports.add(id);
    console.warn('[downloadReceived] markShareHeaderDownloaded falló:', id, error);
    return false;
  }
}

async function retryLocalMarks(): Promise<void> {
  for (const id of [...unmarkedImports]) await markLocally(id);
}

/**
 * Takes one record in. A record stored here earlier as taken in, or imported in this run though
 * its local mark failed, is not imported a second time (the server offers it again when its mark
 * was lost): it is only marked again. An import that succeeded is marked on the server whatever
 * the local mark did.
 */
async function takeIn(record: SharedSession): Promise<void> {
  const id = Number(record.cabecera.id);
  if (Number.isFinite(id) && unmarkedImports.has(id)) {
    await markLocally(id);
    await markOnServer(record.cabecera.id);
    return;
  }
  const stored = Number.isFinite(id) ? await getShareHeader(id) : null;
  if (stored && Number(stored.descargado) === 1) {
    await markOnServer(record.cabecera.id);
    return;
  }
  const storedId = await saveCompleteSession(record);
  await importSharedSession(record);
  await markLocally(storedId);
  await markOnServer(record.cabecera.id);
}

export async function downloadReceived(
  ownNumber: number,
  onProgress?: (progress: DownloadProgress) => void,
): Promise<DownloadResult> {
  if (!(ownNumber > 0)) throw new Error('Número de facilitador no válido');
  if (!(await isServerReachable())) throw new NoInternetError();
  await retryLocalMarks();
  const pending = pendingFor(await getReceivedSessions(), ownNumber);
  let imported = 0;
  let errors = 0;
  for (const [index, record] of pending.entries()) {
    onProgress?.({ current: index + 1, total: pending.length });
    try {
      await takeIn(record);
      imported += 1;
    } catch (error) {
      console.error('[downloadReceived] error importando sesión:', record.cabecera.id, error);
      errors += 1;
    }
  }
  try {
    clearSessionsCache();
  } catch {
    // The list reloads on its next visit either way.
  }
  const notifications = useNotifications.getState();
  await notifications.refreshSesionesPendientes();
  notifications.bumpSessionsRefresh();
  return { imported, errors };
}
