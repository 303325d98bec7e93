// The database operations: the catalogue download (after its warning), the duplicate repair and
// the import of the older product's database.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { downloadDatabase } from '../../account/downloadDatabase';
import { useNotifications } from '../../content/notificationsStore';
import { fixFiltroduplicados } from '../../music/musicQueries';
import { clearMusicCache } from '../../music/musicScreenState';
import { clearSessionsCache } from '../../sessions/keptState';
import { createManualBackup } from '../backups';
import { LegacyImportFlow } from '../legacyImport/LegacyImportFlow';
import { markContentReadAfterDownload } from './markContentRead';
import { SettingsCard, cardButton } from './SettingsCard';
import { SyncWarnModal } from './SyncWarnModal';

export interface DatabaseCardProps {
  /** Shows a line in the local backups' status and reloads their list. */
  onBackupMade: (status: string) => void;
}

function Item(props: { icon: string; label: string; desc: string; disabled: boolean; onClick: () => void; status?: string; testId: string }) {
  return (
    <div className="flex items-start gap-[12px]">
      <button type="button" data-testid={props.testId} className={`${cardButton} flex items-center gap-[6px]`} disabled={props.disabled} onClick={props.onClick}>
        <i className={`ti ${props.icon}`} aria-hidden="true" />
        {props.label}
      </button>
      <div className="min-w-0 flex-1 text-[12px]">
        <div className="text-text-muted">{props.desc}</div>
        {props.status !== undefined ? <div data-testid={`${props.testId}-status`}>{props.status}</div> : null}
      </div>
    </div>
  );
}

export function DatabaseCard({ onBackupMade }: DatabaseCardProps) {
  const { t } = useTranslation();
  const [syncStatus, setSyncStatus] = useState('');
  const [syncBusy, setSyncBusy] = useState(false);
  const [warnOpen, setWarnOpen] = useState(false);
  const [warnBusy, setWarnBusy] = useState(false);
  const [fixStatus, setFixStatus] = useState('');
  const [fixBusy, setFixBusy] = useState(false);
  const [importOpen, setImportOpen] = useState(false);

  const backupFirst = async () => {
    setWarnBusy(true);
    try {
      await createManualBackup();
      onBackupMade(t('desktop.settings.backups.created', 'Backup creado'));
      setWarnOpen(false);
    } catch (e) {
      console.error('[SettingsScreen] backup pre-sync falló:', e);
      onBackupMade(t('desktop.settings.backups.error_create', 'Error al crear el backup'));
    } finally {
      setWarnBusy(false);
    }
  };

  const runDownload = async () => {
    setWarnOpen(false);
    setSyncBusy(true);
    setSyncStatus('');
    try {
      const result = await downloadDatabase((line) => setSyncStatus(line));
      if (result.success) {
        setSyncStatus(t('desktop.settings.sync.db_updated', '✓ Base de datos actualizada'));
        clearMusicCache();
        clearSessionsCache();
        await markContentReadAfterDownload();
        try {
          await useNotifications.getState().refreshAll();
        } catch (e) {
          console.error('[SettingsScreen] refreshAll tras sync falló:', e);
        }
      } else {
        setSyncStatus(result.error || t('desktop.settings.sync.unknown_error', 'Error desconocido'));
      }
    } catch (e) {
      console.error('[SettingsScreen] Error en downloadDatabase:', e);
      setSyncStatus(t('desktop.settings.sync.sync_error', 'Error al sincronizar'));
    } finally {
      setSyncBusy(false);
    }
  };

  const runFix = async () => {
    setFixBusy(true);
    setFixStatus('');
    try {
      const count = await fixFiltroduplicados();
      setFixStatus(t('desktop.settings.sync.fixed_count', '{{n}} registros corregidos', { n: count }));
    } catch (e) {
      console.error('[SettingsScreen] Error en fixFiltroduplicados:', e);
      setFixStatus(t('desktop.settings.sync.fix_error', 'Error al corregir duplicados'));
    } finally {
      setFixBusy(false);
    }
  };

  return (
    <SettingsCard title={t('desktop.settings.sync.title', 'Sincronización')} testId="settings-database">
      <div className="flex flex-col gap-[12px]">
        <Item
          testId="db-sync"
          icon="ti-cloud-download"
          label={t('desktop.settings.sync.dbSync', 'Sincronizar base de datos')}
          desc={t('desktop.settings.sync.dbSyncDesc', 'Descarga la base de datos del servidor')}
          disabled={syncBusy}
          onClick={() => setWarnOpen(true)}
          status={syncStatus}
        />
        <Item
          testId="db-fixdup"
          icon="ti-wand"
          label={t('desktop.settings.sync.fixDup', 'Corregir duplicados')}
          desc={t('desktop.settings.sync.fixDupDesc', 'Limpia registros duplicados de la base local')}
          disabled={fixBusy}
          onClick={() => void runFix()}
          status={fixStatus}
        />
        <Item
          testId="db-import"
          icon="ti-file-import"
          label={t('desktop.settings.sync.import', 'Importar desde Kirelda Música')}
          desc={t('desktop.settings.sync.importDesc', 'Importa desde una BD del programa original')}
          disabled={importOpen}
          onClick={() => setImportOpen(true)}
        />
      </div>
      <SyncWarnModal
        open={warnOpen}
        busy={warnBusy}
        onCancel={() => setWarnOpen(false)}
        onContinue={() => void runDownload()}
        onBackupFirst={() => void backupFirst()}
      />
      <LegacyImportFlow start={importOpen} onDone={() => setImportOpen(false)} />
    </SettingsCard>
  );
}
