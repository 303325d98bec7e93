// Local copies of the database and the server backup: making, listing, restoring and deleting
// copies, uploading to the server and restoring from it. The list tells the copies of another
// data folder sharing the backups folder apart, the server line tells a backup that this computer
// did not send or restore, and both ask before replacing this computer's data with such a backup
// (or such a backup with this computer's data). While the catalogue download runs, no restore
// starts.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useCatalogDownload } from '../../account/catalogDownload';
import { useDatabaseReplacement } from '../../db/replacement';
import { useHeldBackupNotice } from '../../shell/heldBackupNotice';
import { ask } from '../../platform/dialog';
import {
  createManualBackup,
  deleteBackup,
  openBackupsFolder,
  restoreFromBackup,
  type BackupEntry,
  type BackupKind,
  type BackupOrigin,
} from '../backups';
import {
  getCloudBackupStatus,
  isForeignCloudBackup,
  mayReplaceCloudBackup,
  readLastCloudBackupAt,
  restoreBackupFromCloud,
  uploadBackupToCloud,
  type CloudStatusView,
  type CloudUploadResult,
} from '../cloud';
import { CloudRestoreModal } from './CloudRestoreModal';
import { formatDateTime } from '../../i18n/dateTime';
import { cloudStatusDetail, formatBackupSize, uploadedDetail } from './formatting';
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

const originLabels: Record<Exclude<BackupOrigin, 'own'>, { key: string; label: string; tipKey: string; tip: string }> = {
  other: {
    key: 'desktop.settings.backups.origin.foreign',
    label: 'Otra instalación',
    tipKey: 'desktop.settings.backups.origin.foreign_tip',
    tip: 'Esta copia la hizo otra instalación del programa que comparte esta carpeta (otro usuario de esta computadora u otra computadora). Los backups automáticos de esta instalación no la borran.',
  },
  unknown: {
    key: 'desktop.settings.backups.origin.unknown',
    label: 'Origen desconocido',
    tipKey: 'desktop.settings.backups.origin.unknown_tip',
    tip: 'Esta copia es de una versión anterior del programa y puede ser de otra instalación que comparte esta carpeta. Los backups automáticos de esta instalación no la borran.',
  },
};

export function BackupsCard(props: BackupsCardProps) {
  const { backups, loading, localStatus, setLocalStatus, reloadBackups, cloudStatus, reloadCloudStatus } = props;
  const { t } = useTranslation();
  const [rowBusy, setRowBusy] = useState<string | null>(null);
  const [cloudBusy, setCloudBusy] = useState(false);
  const [cloudMessage, setCloudMessage] = useState('');
  // The backup just sent, whose date and size the message shows.
  const [uploaded, setUploaded] = useState<CloudUploadResult | null>(null);
  const [restoreOpen, setRestoreOpen] = useState(false);
  // This computer's `lastCloudBackupAt`; undefined until read.
  const [ownCloudDate, setOwnCloudDate] = useState<string | null | undefined>(undefined);
  // This run's held start could not make its local copy: no copy holds this computer's data.
  const heldWithoutCopy = useHeldBackupNotice((state) => state.localCopy === 'failed');
  const downloadRunning = useCatalogDownload((state) => state.running);
  const replacing = useDatabaseReplacement((state) => state.replacing);
  const downloadReason = downloadRunning
    ? t('desktop.settings.sync.busy_download', 'No disponible mientras se descarga la base de datos del catálogo.')
    : undefined;

  // Read again with every status: reading the status may have settled an upload whose reply was
  // lost, and so changed this computer's date.
  useEffect(() => {
    let live = true;
    readLastCloudBackupAt().then(
      (last) => live && setOwnCloudDate(last),
      () => live && setOwnCloudDate(null),
    );
    return () => {
      live = false;
    };
  }, [cloudStatus]);

  const createNow = async () => {
    setLocalStatus(t('desktop.settings.backups.creating', 'Creando backup...'));
    try {
      await createManualBackup();
      useHeldBackupNotice.getState().copiedByHand();
      setLocalStatus(t('desktop.settings.backups.created', 'Backup creado'));
      await reloadBackups();
    } catch (e) {
      console.error('[SettingsScreen] createManualBackup falló:', e);
      setLocalStatus(t('desktop.settings.backups.error_create', 'Error al crear el backup'));
    }
  };

  const restoreQuestion = (origin: BackupOrigin): string => {
    if (origin === 'other') {
      return t(
        'desktop.settings.backups.restore_confirm_foreign',
        'Esta copia la hizo otra instalación del programa (otro usuario de esta computadora u otra computadora que comparte la carpeta), no esta: restaurarla va a reemplazar TODOS tus datos actuales con los de esa instalación. La app se va a recargar. Se va a crear un backup automático antes de restaurar (red de seguridad). ¿Continuar?',
      );
    }
    if (origin === 'unknown') {
      return t(
        'desktop.settings.backups.restore_confirm_unknown',
        'Esta copia es de una versión anterior del programa y puede ser de otra instalación que comparte la carpeta (otro usuario de esta computadora u otra computadora): restaurarla va a reemplazar TODOS tus datos actuales con los suyos. La app se va a recargar. Se va a crear un backup automático antes de restaurar (red de seguridad). ¿Continuar?',
      );
    }
    return t(
      'desktop.settings.backups.restore_confirm_message',
      'Esto va a reemplazar TODOS tus datos actuales con este backup. La app se va a recargar. Se va a crear un backup automático antes de restaurar (red de seguridad). ¿Continuar?',
    );
  };

  const restoreRow = async (entry: BackupEntry) => {
    const yes = await ask(restoreQuestion(entry.origin), {
      title: t('desktop.settings.backups.restore_confirm_title', 'Restaurar backup'),
      kind: 'warning',
    }).catch(() => false);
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
    setUploaded(null);
    setCloudMessage('');
    try {
      // A backup that another computer sent may hold its newest data: replacing it is asked first.
      if (!(await mayReplaceCloudBackup())) return;
      setCloudMessage(t('desktop.settings.cloud.uploading', 'Respaldando en la nube...'));
      const data = await uploadBackupToCloud();
      setOwnCloudDate(data?.fecha_backup ?? null);
      setUploaded(data ?? null);
      setCloudMessage(t('desktop.settings.cloud.uploaded', 'Respaldado en la nube ✓'));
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
    setUploaded(null);
    setCloudMessage('');
    try {
      const status = await getCloudBackupStatus();
      if (!status?.has_backup) {
        setCloudMessage(t('desktop.settings.cloud.none', 'No hay respaldo en la nube.'));
        setRestoreOpen(false);
        return;
      }
      await restoreBackupFromCloud(status);
    } catch (e) {
      console.error('[SettingsScreen] restoreBackupFromCloud falló:', e);
      setCloudMessage(t('desktop.settings.cloud.error_restore', 'Error al restaurar desde la nube'));
      setRestoreOpen(false);
    } finally {
      setCloudBusy(false);
    }
  };

  const detail = typeof cloudStatus === 'object' ? cloudStatusDetail(cloudStatus) : null;
  const foreignOnServer =
    typeof cloudStatus === 'object' && ownCloudDate !== undefined && isForeignCloudBackup(cloudStatus, ownCloudDate);
  // A backup just sent: its date and (when not 0) its size in brackets after the message.
  const messageLine = uploaded !== null ? `${cloudMessage} ${uploadedDetail(uploaded)}` : cloudMessage;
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
        {heldWithoutCopy ? (
          <div data-testid="backup-held-no-copy" className="text-[#E2A04B]">
            {t(
              'desktop.settings.cloud.held_no_copy',
              'Al iniciar no se pudo hacer una copia local: los datos de esta computadora no quedaron respaldados. Creá un backup ahora.',
            )}
          </div>
        ) : null}

        <div className="mt-[8px] flex gap-[8px]">
          <button type="button" data-testid="cloud-backup" className={cardButton} disabled={cloudBusy} onClick={() => void upload()}>
            {t('desktop.settings.cloud.backup', 'Respaldar en la nube')}
          </button>
          <button
            type="button"
            data-testid="cloud-restore-open"
            className={cardButton}
            disabled={cloudBusy || downloadRunning || replacing}
            title={downloadReason}
            onClick={() => setRestoreOpen(true)}
          >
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
        {foreignOnServer ? (
          <div data-testid="cloud-foreign" className="text-[#E2A04B]">
            {t(
              'desktop.settings.cloud.foreign',
              'Este respaldo no se hizo en esta computadora: el respaldo automático no lo reemplaza. Restauralo para usar sus datos aquí, o respaldá esta computadora para reemplazarlo.',
            )}
          </div>
        ) : null}
        <div data-testid="cloud-message" className="font-bold text-primary">
          {messageLine}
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
                  {entry.origin !== 'own' ? (
                    <span
                      data-testid="backup-origin"
                      title={t(originLabels[entry.origin].tipKey, originLabels[entry.origin].tip)}
                      className="rounded-[5px] border-[0.5px] border-solid border-border-md px-[6px] py-[2px] text-[11px] text-text-muted"
                    >
                      {t(originLabels[entry.origin].key, originLabels[entry.origin].label)}
                    </span>
                  ) : null}
                  <span>{formatBackupSize(entry.sizeBytes)}</span>
                  <button
                    type="button"
                    className={cardButton}
                    disabled={rowBusy !== null || downloadRunning || replacing}
                    title={downloadReason}
                    onClick={() => void restoreRow(entry)}
                  >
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
