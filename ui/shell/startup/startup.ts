// The start-up sequence: from what the application data folder holds it decides whether the
// user must log in, whether the catalogue must be downloaded first, or whether the screens can
// open at once. No step throws: at worst every path ends in the phase "app".
import { getAuthValue, getToken } from '../../account/authStore';
import { runCatalogDownload } from '../../account/catalogDownload';
import { isServerReachable } from '../../account/serverApi';
import { runLocalMigrations } from '../../db';
import { setLanguageByName, translate } from '../../i18n';
import { exists } from '../../platform/fs';
import { appDataDir, join } from '../../platform/path';
import { createAutoBackup, createHeldAutoBackup } from '../../settings/backups';
import { useHeldBackupNotice } from '../heldBackupNotice';
import { showToast, showToastUntilNext } from '../toast';
import * as hooks from './startupHooks';

export type AppPhase = 'loading' | 'login' | 'syncing' | 'app';

/** What the sequence changes in the application component. */
export interface StartupControls {
  setPhase(phase: AppPhase): void;
  setSyncProgress(line: string): void;
  setSyncError(error: string | null): void;
  setUserName(name: string | null): void;
  openReceivedSessions(count: number): void;
}

export async function runStartup(controls: StartupControls): Promise<void> {
  if ((await hooks.readRestoreState().catch(() => null)) === 2) {
    const outcome = await hooks.resumeCloudRestore().catch(() => 'failed' as const);
    if (outcome === 'reloaded') return;
    // The copies could not be finished: the start goes on with the files in place, the marker and
    // the unpacked files stay for the next start, and the user is told.
    if (outcome === 'failed') {
      showToast(
        translate(
          'desktop.settings.cloud.resume_failed',
          'No se pudo terminar de restaurar el respaldo de la nube; se reintentará en el próximo inicio.',
        ),
        'error',
      );
    }
  }
  let token: string | null = null;
  try {
    token = await getToken();
  } catch (error) {
    // Without a readable login store the user logs in again.
    console.error('[App] No se pudo leer el token:', error);
  }
  if (!token) {
    controls.setPhase('login');
    return;
  }
  try {
    await loadUserData(controls);
    await ensureDatabase(controls);
  } catch (error) {
    console.error('[App] Error en arranque con token:', error);
    controls.setPhase('app');
  }
}

export async function loadUserData(controls: StartupControls): Promise<void> {
  try {
    const text = await getAuthValue('userData');
    if (!text) return;
    const user = JSON.parse(text) as { name?: unknown; idioma?: unknown };
    controls.setUserName(typeof user.name === 'string' ? user.name : null);
    if (typeof user.idioma === 'string' && user.idioma) await setLanguageByName(user.idioma);
  } catch {
    // Missing or damaged user data: no name, the language stays as it is.
  }
}

export async function ensureDatabase(controls: StartupControls): Promise<void> {
  let present: boolean;
  try {
    present = await exists(await join(await appDataDir(), 'app.db'));
  } catch {
    controls.setPhase('app');
    return;
  }
  if (!present) {
    await startCatalogDownload(controls);
    return;
  }
  try {
    await runLocalMigrations();
  } catch (error) {
    console.error('[App] runLocalMigrations al arrancar falló:', error);
  }
  controls.setPhase('app');
}

export async function startCatalogDownload(controls: StartupControls): Promise<void> {
  controls.setPhase('syncing');
  controls.setSyncError(null);
  const result = await runCatalogDownload({ onProgress: (line) => controls.setSyncProgress(line) });
  if (result.success) {
    await markCatalogRead();
    controls.setPhase('app');
    return;
  }
  // A token that the server refused for good is gone: the user logs in again instead of trying a
  // download that cannot succeed.
  const token = await getToken().catch(() => null);
  if (!token) {
    controls.setPhase('login');
    return;
  }
  controls.setSyncError(result.error || translate('desktop.settings.sync.unknown_error', 'Error desconocido'));
}

/** The retry button of the syncing phase: the catalogue download once more. */
export function retrySync(controls: StartupControls): Promise<void> {
  return startCatalogDownload(controls);
}

export async function markCatalogRead(): Promise<void> {
  try {
    await hooks.markBibliotecaRead();
    await hooks.markEnlacesRead();
  } catch (error) {
    console.warn('[App] markCatalogRead falló:', error);
  }
}

export async function handleLoginSuccess(controls: StartupControls): Promise<void> {
  try {
    await loadUserData(controls);
    await ensureDatabase(controls);
  } catch (error) {
    console.error('[App] Error en arranque con token:', error);
    controls.setPhase('app');
  }
}

/**
 * The three tasks of the first entry into "app". They start together; none waits for another
 * and none can change the phase.
 */
export function startAfterStartTasks(controls: StartupControls): Promise<void[]> {
  const admin = (async () => {
    try {
      await hooks.refreshAdminFlag();
    } catch (error) {
      console.warn('[App] detección de admin falló:', error);
    }
    try {
      await hooks.refreshNotifications();
    } catch (error) {
      console.warn('[App] refreshAll de notificaciones falló:', error);
    }
  })();
  const received = (async () => {
    try {
      const count = await hooks.pendingReceivedSessions();
      if (count > 0) controls.openReceivedSessions(count);
    } catch (error) {
      console.warn('[App] chequeo de sesiones compartidas falló:', error);
    }
  })();
  const backup = autoCloudBackup();
  return Promise.all([admin, received, backup]);
}

async function autoCloudBackup(): Promise<void> {
  const needInternet = () =>
    showToast(
      translate('desktop.settings.cloud.auto_need_internet', 'Necesita internet para que sus datos estén protegidos'),
      'error',
    );
  try {
    // An upload whose reply was lost may have been stored: this folder's date first, then whether
    // a backup is due and whose the server's is.
    await hooks.settlePendingUpload();
    if (!(await hooks.needsAutoCloudBackup())) return;
    if (await isServerReachable()) {
      const hold = await hooks.autoBackupHold();
      // A held start comes again at every start until the user acts: its local copy replaces
      // only an earlier automatic copy, never one made by hand or before a restore.
      if (hold?.reason === 'server-has-foreign-backup') {
        // Another computer's backup, maybe its newest data: it is not replaced. This computer's
        // data goes to a local copy, and the user is told how to restore that backup or replace
        // it, and whether the copy could be made.
        console.info(
          '[App] auto-resguardo: el servidor tiene un respaldo que esta carpeta de datos no envió ni restauró; no se envía, copia local (se puede restaurar o reemplazar desde Ajustes)',
        );
        const copy = await createHeldAutoBackup().catch(() => null);
        useHeldBackupNotice.getState().show(hold.status.fecha_backup ?? '', copy === null ? 'failed' : 'made');
        return;
      }
      if (hold?.reason === 'status-unknown') {
        console.warn('[App] auto-resguardo: estado del respaldo en la nube desconocido; no se envía, copia local');
        await createHeldAutoBackup().catch(() => null);
        needInternet();
        return;
      }
      showToastUntilNext(
        translate('desktop.settings.cloud.auto_running', 'Realizando resguardo automático de los datos en la nube'),
        'info',
      );
      try {
        await hooks.uploadBackupToCloud();
        showToast(translate('desktop.settings.cloud.auto_ok', 'Respaldado OK'), 'info');
      } catch (error) {
        console.warn('[App] auto-resguardo: upload falló, copia local:', error);
        await createAutoBackup().catch(() => undefined);
        needInternet();
      }
    } else {
      await createAutoBackup().catch(() => undefined);
      needInternet();
    }
  } catch (error) {
    console.warn('[App] auto-resguardo falló (no bloquea el arranque):', error);
  }
}
