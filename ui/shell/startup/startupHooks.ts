// The points of the start-up sequence that belong to other subsystems. Each answers "nothing to
// do" until its subsystem is built, which then fills in the body here (and only here).
import { checkIsAdmin } from '../../content/adminService';
import { markAllAsRead as markAllBibliotecaRead } from '../../content/bibliotecaQueries';
import { markAllAsRead as markAllEnlacesRead } from '../../content/enlacesQueries';
import { useNotifications } from '../../content/notificationsStore';
import {
  autoBackupHold as autoBackupHoldOf,
  needsAutoCloudBackup as needsAutoCloudBackupAt,
  settlePendingUpload as settlePendingCloudUpload,
  uploadBackupToCloud as uploadCloudBackup,
  type AutoBackupHold,
} from '../../settings/cloud';

/** The player's engine, installed once when the script loads. */
export { initPlayerService } from '../../player';

/** The state of an interrupted restore from the server: 2 means one is waiting to be finished. */
export { readRestoreState } from '../../settings/cloud';

/**
 * Finishes an interrupted restore from the server: "reloaded" when the page reloads, else the
 * start goes on ("failed" when the copies could not be finished).
 */
export { resumeCloudRestore } from '../../settings/cloud';

/** Marks the library content that came with a new catalogue as read. */
export async function markBibliotecaRead(): Promise<void> {
  await markAllBibliotecaRead();
}

/** Marks the topics and links that came with a new catalogue as read. */
export async function markEnlacesRead(): Promise<void> {
  await markAllEnlacesRead();
}

/** Asks the server whether the user is an administrator, and keeps the answer. */
export async function refreshAdminFlag(): Promise<void> {
  useNotifications.getState().setAdmin(await checkIsAdmin());
}

/** Refreshes the unread counters of the library and the links. */
export async function refreshNotifications(): Promise<void> {
  await useNotifications.getState().refreshAll();
}

/** How many sessions other facilitators sent that wait to be taken in. */
export async function pendingReceivedSessions(): Promise<number> {
  await useNotifications.getState().refreshSesionesPendientes();
  return useNotifications.getState().sesionesPendientes;
}

/**
 * Settles an upload whose reply was lost (in this run or before the program ended): the server's
 * status tells whether it stored that backup, which is then this data folder's.
 */
export async function settlePendingUpload(): Promise<void> {
  await settlePendingCloudUpload();
}

/** Whether the automatic server backup is due. */
export async function needsAutoCloudBackup(): Promise<boolean> {
  return needsAutoCloudBackupAt();
}

/**
 * Why the automatic backup may not replace what the server holds (a backup this data folder did
 * not send or restore, or a status that could not be read), or null when it may.
 */
export async function autoBackupHold(): Promise<AutoBackupHold | null> {
  return autoBackupHoldOf();
}

/** Uploads a backup of the database and the settings to the server. */
export async function uploadBackupToCloud(): Promise<void> {
  await uploadCloudBackup();
}
