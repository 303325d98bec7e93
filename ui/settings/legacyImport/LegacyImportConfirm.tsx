// The question before the import of the older product's database.
import { useTranslation } from 'react-i18next';
import { SettingsDialog, dialogButton, primaryButton } from '../screen/SettingsDialog';

export interface LegacyImportConfirmProps {
  open: boolean;
  busy: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

export function LegacyImportConfirm({ open, busy, onConfirm, onClose }: LegacyImportConfirmProps) {
  const { t } = useTranslation();
  const title = t('desktop.settings.sync.confirmTitle', 'Sincronizar desde Kirelda Música');
  return (
    <SettingsDialog open={open} label={title} testId="legacy-confirm" onOverlay={busy ? undefined : onClose}>
      <div className="flex items-center gap-[10px]">
        <i className="ti ti-alert-triangle text-[22px] text-[#E2A04B]" aria-hidden="true" />
        <h2 id="legacy-confirm-title" className="text-[15px] font-semibold">
          {title}
        </h2>
      </div>
      <p className="mt-[12px] text-[13px]">
        {t(
          'desktop.settings.sync.confirmMessage',
          'Se reemplazará la base de datos local con los datos del archivo seleccionado. Este proceso importa 12 tablas y no se puede cancelar una vez iniciado.',
        )}
      </p>
      <div className="mt-[16px] flex justify-end gap-[8px]">
        <button type="button" className={dialogButton} disabled={busy} onClick={onClose}>
          {t('desktop.settings.legacy.cancel', 'Cancelar')}
        </button>
        <button type="button" className={primaryButton} disabled={busy} onClick={onConfirm}>
          {busy ? t('desktop.settings.legacy.syncing', 'Sincronizando...') : t('desktop.settings.legacy.continue', 'Continuar')}
        </button>
      </div>
    </SettingsDialog>
  );
}
