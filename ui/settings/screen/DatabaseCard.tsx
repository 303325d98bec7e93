// The database operations: the catalogue download (after its warning), the duplicate repair and
// the import of the older product's database. The download is the program's one download: its
// busy state and status line outlive the screen, so a screen shown again during a download keeps
// its button disabled and shows the download's progress.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { clearEndedCatalogDownloadStatus, useCatalogDownload } from '../../account/catalogDownload';
import { useDatabaseReplacement } from '../../db/replacement';
import { fixFiltroduplicados } from '../../music/musicQueries';
import { createManualBackup } from '../backups';
import { syncCatalogFromSettings } from './catalogSync';
import { LegacyImportFlow } from '../legacyImport/LegacyImportFlow';
import { SettingsCard, cardButton } from './SettingsCard';
import { SyncWarnModal } from './SyncWarnModal';

export interface DatabaseCardProps {
  /** Shows a line in the local backups' status and reloads their list. */
  onBackupMade: (status: string) => void;
}

function Item(props: {
  icon: string;
  label: string;
  desc: string;
  disabled: boolean;
  /** Why the button is disabled, as its tooltip. */
  reason?: string;
  onClick: () => void;
  status?: string;
  testId: string;
}) {
  return (
    <div className="flex items-start gap-[12px]">
      <button
        type="button"
        data-testid={props.testId}
        className={`${cardButton} flex items-center gap-[6px]`}
        disabled={props.disabled}
        title={props.reason}
        onClick={props.onClick}
      >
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
  const syncBusy = useCatalogDownload((state) => state.running);
  const syncStatus = useCatalogDownload((state) => state.status);
  // A restore or an import replacing "app.db": the download waits for it.
  const replacing = useDatabaseReplacement((state) => state.replacing);
  const [warnOpen, setWarnOpen] = useState(false);
  const [warnBusy, setWarnBusy] = useState(false);
  const [fixStatus, setFixStatus] = useState('');
  const [fixBusy, setFixBusy] = useState(false);
  const [importOpen, setImportOpen] = useState(false);

  // The screen's lines are loaded anew each time it is shown; a running download keeps its own.
  useEffect(() => clearEndedCatalogDownloadStatus(), []);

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

  const runDownload = () => {
    setWarnOpen(false);
    void syncCatalogFromSettings();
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
          disabled={syncBusy || replacing}
          reason={
            replacing && !syncBusy
              ? t('desktop.settings.sync.busy_restore', 'No disponible mientras se restaura o se importa la base de datos.')
              : undefined
          }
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
          disabled={importOpen || syncBusy || replacing}
          reason={
            syncBusy
              ? t('desktop.settings.sync.busy_download', 'No disponible mientras se descarga la base de datos del catálogo.')
              : undefined
          }
          onClick={() => setImportOpen(true)}
        />
      </div>
      <SyncWarnModal
        open={warnOpen}
        busy={warnBusy}
        onCancel={() => setWarnOpen(false)}
        onContinue={runDownload}
        onBackupFirst={() => void backupFirst()}
      />
      <LegacyImportFlow start={importOpen} onDone={() => setImportOpen(false)} />
    </SettingsCard>
  );
}
