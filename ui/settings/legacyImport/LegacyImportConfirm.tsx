// The question before the import of the older product's database.
import { SettingsDialog, dialogButton, primaryButton } from '../screen/SettingsDialog';

export interface LegacyImportConfirmProps {
  open: boolean;
  busy: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

export function LegacyImportConfirm({ open, busy, onConfirm, onClose }: LegacyImportConfirmProps) {
  return (
    <SettingsDialog open={open} label="Sincronizar desde Kirelda Música" testId="legacy-confirm" onOverlay={busy ? undefined : onClose}>
      <div className="flex items-center gap-[10px]">
        <i className="ti ti-alert-triangle text-[22px] text-[#E2A04B]" aria-hidden="true" />
        <h2 id="legacy-confirm-title" className="text-[15px] font-semibold">
          Sincronizar desde Kirelda Música
        </h2>
      </div>
      <p className="mt-[12px] text-[13px]">
        Se reemplazará la base de datos local con los datos del archivo seleccionado. Este proceso
        importa 12 tablas y no se puede cancelar una vez iniciado.
      </p>
      <div className="mt-[16px] flex justify-end gap-[8px]">
        <button type="button" className={dialogButton} disabled={busy} onClick={onClose}>
          Cancelar
        </button>
        <button type="button" className={primaryButton} disabled={busy} onClick={onConfirm}>
          {busy ? 'Sincronizando...' : 'Continuar'}
        </button>
      </div>
    </SettingsDialog>
  );
}
