// The progress and the outcome of the import of the older product's database.
import { useTranslation } from 'react-i18next';
import { SettingsDialog, primaryButton } from '../screen/SettingsDialog';
import { ProgressBar } from './ProgressBar';

export type LegacyImportPhase = 'progress' | 'success' | 'error';

export interface LegacyImportProgressProps {
  open: boolean;
  phase: LegacyImportPhase;
  current: number;
  total: number;
  tableName: string;
  importedCount: number;
  errorCount: number;
  onAccept: () => void;
}

export function LegacyImportProgress(props: LegacyImportProgressProps) {
  const { open, phase, current, total, tableName, importedCount, errorCount, onAccept } = props;
  const { t } = useTranslation();
  return (
    <SettingsDialog open={open} label={t('desktop.settings.legacy.progress_label', 'Sincronizando desde Kirelda Música')} testId="legacy-progress">
      {phase === 'progress' ? (
        <>
          <div className="flex items-center gap-[10px]">
            <i className="ti ti-loader-2 animate-spin text-[22px] text-primary" style={{ animationDuration: '1s' }} aria-hidden="true" />
            <h2 id="legacy-progress-title" className="text-[15px] font-semibold">
              {t('desktop.settings.legacy.progress_title', 'Sincronizando desde Kirelda Música...')}
            </h2>
          </div>
          <p className="mt-[12px] text-[13px]">
            {t('desktop.settings.legacy.importing_table', 'Importando tabla: {{name}}', { name: tableName })}
          </p>
          <p className="mb-[8px] text-[12px] text-text-muted">
            {t('desktop.settings.legacy.position', '{{current}} de {{total}}', { current, total })}
          </p>
          <ProgressBar value={total > 0 ? (current / total) * 100 : 0} />
        </>
      ) : (
        <>
          <div className="flex items-center gap-[10px]">
            <i
              className={`ti ${phase === 'success' ? 'ti-circle-check text-[#1DB954]' : 'ti-alert-circle text-[#E5484D]'} text-[22px]`}
              aria-hidden="true"
            />
            <h2 id="legacy-progress-title" className="text-[15px] font-semibold">
              {phase === 'success'
                ? t('desktop.settings.legacy.done_title', 'Sincronización completada')
                : t('desktop.settings.legacy.error_title', 'Sincronización con errores')}
            </h2>
          </div>
          <p data-testid="legacy-progress-text" className="mt-[12px] text-[13px]">
            {phase === 'success'
              ? t('desktop.settings.legacy.done_text', 'Se importaron {{imported}} tablas correctamente.', { imported: importedCount })
              : t('desktop.settings.legacy.error_text', 'Se importaron {{imported}} de {{total}} tablas. {{errors}} tablas con error.', {
                  imported: importedCount,
                  total,
                  errors: errorCount,
                })}
          </p>
          <div className="mt-[16px] flex justify-end">
            <button type="button" className={primaryButton} onClick={onAccept}>
              {t('desktop.settings.legacy.accept', 'Aceptar')}
            </button>
          </div>
        </>
      )}
    </SettingsDialog>
  );
}
