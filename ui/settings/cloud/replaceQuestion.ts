// The question before a backup sent by hand replaces the server's: a backup that this data folder
// did not send or restore came from another computer and may hold its newest data, so the user is
// asked first, with its date. Every button that sends a backup asks it.
import { translate } from '../../i18n';
import { ask } from '../../platform/dialog';
import { formatDateTime } from '../../i18n/dateTime';
import {
  getCloudBackupStatus,
  isForeignCloudBackup,
  readLastCloudBackupAt,
  type CloudBackupStatus,
} from './cloudBackup';

/** The server's backup when it is one that this data folder did not send or restore; else null. */
export async function foreignBackupOnServer(): Promise<CloudBackupStatus | null> {
  const status = await getCloudBackupStatus().catch(() => null);
  if (!status) return null;
  const last = await readLastCloudBackupAt().catch(() => null);
  return isForeignCloudBackup(status, last) ? status : null;
}

/**
 * Whether a backup sent now may replace the server's: true when the server holds none, or this
 * data folder's own, or the user said yes to the question; false when the user said no.
 */
export async function mayReplaceCloudBackup(): Promise<boolean> {
  const foreign = await foreignBackupOnServer();
  if (!foreign) return true;
  const date = formatDateTime(foreign.fecha_backup);
  const question = date
    ? translate(
        'desktop.settings.cloud.replace_confirm_message',
        'La nube tiene un respaldo del {{date}} que no se hizo en esta computadora. Si respaldás ahora, se reemplaza por los datos de esta computadora y ese respaldo se pierde. ¿Continuar?',
        { date },
      )
    : translate(
        'desktop.settings.cloud.replace_confirm_no_date',
        'La nube tiene un respaldo que no se hizo en esta computadora. Si respaldás ahora, se reemplaza por los datos de esta computadora y ese respaldo se pierde. ¿Continuar?',
      );
  return ask(question, {
    title: translate('desktop.settings.cloud.replace_confirm_title', 'Reemplazar el respaldo de la nube'),
    kind: 'warning',
  }).catch(() => false);
}
