// The progress and the outcome of the import of the older product's database.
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
  return (
    <SettingsDialog open={open} label="Sincronizando desde Kirelda Música" testId="legacy-progress">
      {phase === 'progress' ? (
        <>
          <div className="flex items-center gap-[10px]">
            <i className="ti ti-loader-2 animate-spin text-[22px] text-primary" style={{ animationDuration: '1s' }} aria-hidden="true" />
            <h2 id="legacy-progress-title" className="text-[15px] font-semibold">
              Sincronizando desde Kirelda Música...
            </h2>
          </div>
          <p className="mt-[12px] text-[13px]">Importando tabla: {tableName}</p>
          <p className="mb-[8px] text-[12px] text-text-muted">
            {current} de {total}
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
              {phase === 'success' ? 'Sincronización completada' : 'Sincronización con errores'}
            </h2>
          </div>
          <p data-testid="legacy-progress-text" className="mt-[12px] text-[13px]">
            {phase === 'success'
              ? `Se importaron ${importedCount} tablas correctamente.`
              : `Se importaron ${importedCount} de ${total} tablas. ${errorCount} tablas con error.`}
          </p>
          <div className="mt-[16px] flex justify-end">
            <button type="button" className={primaryButton} onClick={onAccept}>
              Aceptar
            </button>
          </div>
        </>
      )}
    </SettingsDialog>
  );
}
