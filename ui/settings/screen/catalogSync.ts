// The catalogue download as the settings screen starts it, with its follow-up: the caches of the
// screens cleared, the new content marked read and the counters refreshed. It runs to its end
// whether or not the screen stays shown; its end is told by a toast wherever the user is, and by
// the status line when the screen is shown.
import { runCatalogDownload } from '../../account/catalogDownload';
import type { DownloadResult } from '../../account/downloadDatabase';
import { useNotifications } from '../../content/notificationsStore';
import { translate } from '../../i18n/translate';
import { clearMusicCache } from '../../music/musicScreenState';
import { clearSessionsCache } from '../../sessions/keptState';
import { showToast } from '../../shell/toast';
import { markContentReadAfterDownload } from './markContentRead';

async function followUp(result: DownloadResult): Promise<string> {
  try {
    if (!result.success) {
      const text = result.error || translate('desktop.settings.sync.unknown_error', 'Error desconocido');
      showToast(text, 'error');
      return text;
    }
    clearMusicCache();
    clearSessionsCache();
    // The catalogue is in place whatever the marks do: a failed mark is only logged.
    await markContentReadAfterDownload();
    try {
      await useNotifications.getState().refreshAll();
    } catch (e) {
      console.error('[SettingsScreen] refreshAll tras sync falló:', e);
    }
    const text = translate('desktop.settings.sync.db_updated', '✓ Base de datos actualizada');
    showToast(text, 'info');
    return text;
  } catch (e) {
    console.error('[SettingsScreen] Error en downloadDatabase:', e);
    const text = translate('desktop.settings.sync.sync_error', 'Error al sincronizar');
    showToast(text, 'error');
    return text;
  }
}

/** Starts the download from the settings screen; while one runs, nothing more starts. */
export async function syncCatalogFromSettings(): Promise<void> {
  await runCatalogDownload({ finish: followUp });
}
