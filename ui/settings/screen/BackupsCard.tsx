// Local copies of the database and the server backup: making, listing, restoring and deleting
// copies, uploading to the server and restoring from it.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ask } from '../../platform/dialog';
import {
  createManualBackup,
  deleteBackup,
  openBackupsFolder,
  restoreFromBackup,
  type BackupEntry,
  type BackupKind,
} from '../backups';
import { getCloudBackupStatus, restoreBackupFromCloud, uploadBackupToCloud, type CloudStatusView } from '../cloud';
import { CloudRestoreModal } from './CloudRestoreModal';
import { cloudStatusDetail, formatBackupSize, formatDateTime, uploadedDetail } from './formatting';
import { SettingsCard, cardButton } from './SettingsCard';

export interface BackupsCardProps {
  backups: BackupEntry[];
  loading: boolean;
  localStatus: string;
  setLocalStatus: (text: string) => void;
  reloadBackups: () => Promise<void>;
  cloudStatus: CloudStatusView;
  reloadCloudStatus: () => Promise<void>;
}

const kindLabels: Record<BackupKind, [string, string]> = {
  auto: ['desktop.settings.backups.kind.auto', 'Automático'],
  manual: ['desktop.settings.backups.kind.manual', 'Manual'],
  'pre-restore': ['desktop.settings.backups.kind.pre_restore', 'Pre-restauración'],
  legacy: ['desktop.settings.backups.kind.legacy', 'Antiguo'],
};

export function BackupsCard(props: BackupsCardProps) {
  const { backups, loading, localStatus, setLocalStatus, reloadBackups, cloudStatus, reloadCloudStatus } = props;
  const { t } = useTranslation();
  const [rowBusy, setRowBusy] = useState<string | null>(null);
  const [cloudBusy, setCloudBusy] = useState(false);
  const [cloudMessage, setCloudMessage] = useState('');
  const [restoreOpen, setRestoreOpen] = useState(false);

  const createNow = async () => {
    setLocalStatus(t('desktop.settings.backups.creating', 'Creando backup...'));
    try {
      await createManualBackup();
      setLocalStatus(t('desktop.settings.backups.created', 'Backup creado'));
      await reloadBackups();
    } catch (e) {
      console.error('[SettingsScreen] createManualBackup falló:', e);
      setLocalStatus(t('desktop.settings.backups.error_create', 'Error al crear el backup'));
    }
  };

  const restoreRow = async (entry: BackupEntry) => {
    const yes = await ask(
      t(
        'desktop.settings.backups.restore_confirm_message',
        'Esto va a reemplazar TODOS tus datos actuales con este backup. La app se va a recargar. Se va a crear un backup automático antes de restaurar (red de seguridad). ¿Continuar?',
      ),
      { title: t('desktop.settings.backups.restore_confirm_title', 'Restaurar backup'), kind: 'warning' },
    ).catch(() => false);
    if (!yes) return;
    setRowBusy(entry.path);
    try {
      await restoreFromBackup(entry.path);
    } catch (e) {
      console.error('[SettingsScreen] restoreFromBackup falló:', e);
      setLocalStatus(t('desktop.settings.backups.error_restore', 'Error al restaurar el backup'));
      setRowBusy(null);
    }
  };

  const deleteRow = async (entry: BackupEntry) => {
    const yes = await ask(
      t(
        'desktop.settings.backups.delete_confirm_message',
        'Esto va a eliminar permanentemente este backup. No se puede deshacer. ¿Continuar?',
      ),
      { title: t('desktop.settings.backups.delete_confirm_title', 'Borrar backup'), kind: 'warning' },
    ).catch(() => false);
    if (!yes) return;
    setRowBusy(entry.path);
    try {
      await deleteBackup(entry.path);
      setLocalStatus(t('desktop.settings.backups.deleted', 'Backup borrado'));
      await reloadBackups();
    } catch (e) {
      console.error('[SettingsScreen] deleteBackup falló:', e);
      setLocalStatus(t('desktop.settings.backups.error_delete', 'Error al borrar el backup'));
    } finally {
      setRowBusy(null);
    }
  };

  const upload = async () => {
    setCloudBusy(true);
    setCloudMessage(t('desktop.settings.cloud.uploading', 'Respaldando en la nube...'));
    try {
      const data = await uploadBackupToCloud();
      setCloudMessage(`${t('desktop.settings.cloud.uploaded', 'Respaldado en la nube ✓')} ${uploadedDetail(data)}`);
      await reloadCloudStatus();
    } catch (e) {
      console.error('[SettingsScreen] uploadBackupToCloud falló:', e);
      setCloudMessage(t('desktop.settings.cloud.error_upload', 'Error al respaldar en la nube'));
    } finally {
      setCloudBusy(false);
    }
  };

  const restoreCloud = async () => {
    setCloudBusy(true);
    setCloudMessage('');
    try {
      const status = await getCloudBackupStatus();
      if (!status?.has_backup) {
        setCloudMessage(t('desktop.settings.cloud.none', 'No hay respaldo en la nube.'));
        setRestoreOpen(false);
        return;
      }
      await restoreBackupFromCloud();
    } catch (e) {
      console.error('[SettingsScreen] restoreBackupFromCloud falló:', e);
      setCloudMessage(t('desktop.settings.cloud.error_restore', 'Error al restaurar desde la nube'));
      setRestoreOpen(false);
    } finally {
      setCloudBusy(false);
    }
  };

  const detail = typeof cloudStatus === 'object' ? cloudStatusDetail(cloudStatus) : null;
  const statusLine =
    cloudStatus === 'loading'
      ? t('common.cargando', 'Cargando...')
      : cloudStatus === 'failed'
        ? t('desktop.settings.cloud.status_error', 'No se pudo consultar el respaldo en la nube')
        : detail !== null
          ? `${t('desktop.settings.cloud.last', 'Último respaldo en la nube:')} ${detail}`
          : t('desktop.settings.cloud.empty', 'Sin respaldo en la nube.');
  return (
    <SettingsCard title={t('desktop.settings.backups.title', 'Backups')} testId="settings-backups">
      <div className="flex flex-col gap-[8px] text-[12px]">
        <div className="flex gap-[8px]">
          <button type="button" data-testid="backup-create" className={cardButton} onClick={() => void createNow()}>
            {t('desktop.settings.backups.create_now', 'Crear backup ahora')}
          </button>
          <button
            type="button"
            className={cardButton}
            onClick={() => void openBackupsFolder().catch((e) => console.error('[SettingsScreen] openBackupsFolder falló:', e))}
          >
            {t('desktop.settings.backups.open_folder', 'Abrir carpeta de backups')}
          </button>
        </div>
        <div className="text-text-muted">
          {t('desktop.settings.backups.description', 'Copias de seguridad de tus datos guardadas en esta computadora.')}
        </div>
        <div data-testid="backup-status">{localStatus}</div>

        <div className="mt-[8px] flex gap-[8px]">
          <button type="button" data-testid="cloud-backup" className={cardButton} disabled={cloudBusy} onClick={() => void upload()}>
            {t('desktop.settings.cloud.backup', 'Respaldar en la nube')}
          </button>
          <button type="button" data-testid="cloud-restore-open" className={cardButton} disabled={cloudBusy} onClick={() => setRestoreOpen(true)}>
            {t('desktop.settings.cloud.restore', 'Restaurar desde la nube')}
          </button>
        </div>
        <div className="text-text-muted">
          {t(
            'desktop.settings.cloud.description',
            'Guarda una copia de tu base de datos y tu configuración en el servidor. Podés recuperarla en cualquier computadora donde inicies sesión.',
          )}
        </div>
        <div data-testid="cloud-status">{statusLine}</div>
        <div data-testid="cloud-message" className="font-bold text-primary">
          {cloudMessage}
        </div>

        <div className="mt-[8px] flex flex-col gap-[6px]" data-testid="backup-list">
          {loading ? (
            <div>{t('common.cargando', 'Cargando...')}</div>
          ) : backups.length === 0 ? (
            <div>{t('desktop.settings.backups.empty', 'Todavía no hay backups.')}</div>
          ) : (
            backups.map((entry) => {
              const [key, label] = kindLabels[entry.kind];
              return (
                <div key={entry.path} data-testid="backup-row" className="flex items-center gap-[8px]">
                  <span className="rounded-[5px] bg-primary-dim px-[6px] py-[2px] text-[11px]">{t(key, label)}</span>
                  <span className="flex-1">{formatDateTime(entry.createdAt)}</span>
                  <span>{formatBackupSize(entry.sizeBytes)}</span>
                  <button type="button" className={cardButton} disabled={rowBusy !== null} onClick={() => void restoreRow(entry)}>
                    {t('desktop.settings.backups.restore', 'Restaurar')}
                  </button>
                  <button
                    type="button"
                    className={`${cardButton} text-[#E5484D]!`}
                    disabled={rowBusy !== null}
                    onClick={() => void deleteRow(entry)}
                  >
                    {t('desktop.settings.backups.delete', 'Borrar')}
                  </button>
                </div>
              );
            })
          )}
        </div>
      </div>
      <CloudRestoreModal
        open={restoreOpen}
        busy={cloudBusy}
        onCancel={() => setRestoreOpen(false)}
        onConfirm={() => void restoreCloud()}
      />
    </SettingsCard>
  );
}
