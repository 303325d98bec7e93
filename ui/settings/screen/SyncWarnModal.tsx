// The warning before a database download: what the download replaces, and a way to make a copy
// first.
import { useTranslation } from 'react-i18next';
import { syncWarnItems } from './formatting';
import { SettingsDialog, dialogButton, primaryButton } from './SettingsDialog';

export interface SyncWarnModalProps {
  open: boolean;
  busy: boolean;
  onCancel: () => void;
  onContinue: () => void;
  onBackupFirst: () => void;
}

export function SyncWarnModal({ open, busy, onCancel, onContinue, onBackupFirst }: SyncWarnModalProps) {
  const { t } = useTranslation();
  return (
    <SettingsDialog open={open} label={t('desktop.settings.sync.warn_title', 'Sincronización: vas a reemplazar tus datos')} testId="sync-warn" onOverlay={busy ? undefined : onCancel}>
      <div className="flex items-center gap-[10px]">
        <i className="ti ti-alert-triangle text-[22px] text-[#E2A04B]" aria-hidden="true" />
        <h2 id="sync-warn-title" className="text-[15px] font-semibold">
          {t('desktop.settings.sync.warn_title', 'Sincronización: vas a reemplazar tus datos')}
        </h2>
      </div>
      <p className="mt-[12px] text-[13px]">
        {t(
          'desktop.settings.sync.warn_intro',
          'La sincronización descarga la base del servidor y reemplaza tu base local. Vas a perder:',
        )}
      </p>
      <ul className="mt-[8px] flex list-none flex-col gap-[6px] p-0 text-[13px]">
        {syncWarnItems.map((item) => (
          <li key={item.key} className="flex items-center gap-[8px]">
            <i className={`ti ${item.icon} text-primary`} aria-hidden="true" />
            {t(item.key, item.text)}
          </li>
        ))}
      </ul>
      <p className="mt-[10px] text-[12px] text-text-muted">
        {t('desktop.settings.sync.warn_hint', 'Hacé un backup antes para no perderlos.')}
      </p>
      <div className="mt-[16px] flex justify-end gap-[8px]">
        <button type="button" className={dialogButton} disabled={busy} onClick={onCancel}>
          {t('desktop.settings.sync.warn_cancel', 'Cancelar')}
        </button>
        <button type="button" className={dialogButton} disabled={busy} onClick={onContinue}>
          {t('desktop.settings.sync.warn_continue', 'Continuar de todos modos')}
        </button>
        <button type="button" className={primaryButton} disabled={busy} onClick={onBackupFirst}>
          {t('desktop.settings.sync.warn_backup_first', 'Hacer backup primero')}
        </button>
      </div>
    </SettingsDialog>
  );
}
