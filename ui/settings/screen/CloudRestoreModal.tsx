// The confirmation of a restore from the server backup.
import { useTranslation } from 'react-i18next';
import { SettingsDialog, dialogButton, primaryButton } from './SettingsDialog';

export interface CloudRestoreModalProps {
  open: boolean;
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

const prefix = 'desktop.settings.cloud.restore_modal.';

export function CloudRestoreModal({ open, busy, onCancel, onConfirm }: CloudRestoreModalProps) {
  const { t } = useTranslation();
  return (
    <SettingsDialog open={open} label={t(`${prefix}title`, 'Restaurar desde la nube')} testId="cloud-restore" onOverlay={busy ? undefined : onCancel}>
      <div className="flex items-center gap-[10px]">
        <i className="ti ti-alert-triangle text-[22px] text-[#E2A04B]" aria-hidden="true" />
        <h2 id="cloud-restore-title" className="text-[15px] font-semibold">
          {t(`${prefix}title`, 'Restaurar desde la nube')}
        </h2>
      </div>
      <p className="mt-[12px] text-[13px]">
        {t(
          `${prefix}intro`,
          'Vas a reemplazar todos tus datos actuales por el último respaldo de la nube. Esto sobrescribe:',
        )}
      </p>
      <ul className="mt-[8px] flex list-none flex-col gap-[6px] p-0 text-[13px]">
        <li className="flex items-center gap-[8px]">
          <i className="ti ti-database text-primary" aria-hidden="true" />
          {t(`${prefix}item_db`, 'La base de datos completa (Mis Carpetas, iTunes, sesiones)')}
        </li>
        <li className="flex items-center gap-[8px]">
          <i className="ti ti-settings text-primary" aria-hidden="true" />
          {t(`${prefix}item_config`, 'La configuración (idioma, Videoteca, preferencias)')}
        </li>
      </ul>
      <p className="mt-[10px] text-[12px] text-text-muted">
        {t(`${prefix}note`, 'Se crea una copia de seguridad de tus datos actuales antes de restaurar.')}
      </p>
      <div className="mt-[16px] flex justify-end gap-[8px]">
        <button type="button" className={dialogButton} disabled={busy} onClick={onCancel}>
          {t(`${prefix}cancel`, 'Cancelar')}
        </button>
        <button type="button" className={primaryButton} disabled={busy} onClick={onConfirm}>
          {busy ? t(`${prefix}restoring`, 'Restaurando...') : t(`${prefix}confirm`, 'Restaurar')}
        </button>
      </div>
    </SettingsDialog>
  );
}
